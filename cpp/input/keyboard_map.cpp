#include "input/keyboard_map.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <unordered_set>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/window_manager_sync.hpp"

namespace qv::input {

namespace {

// How long an application may take to read the keys already sent before
// lent keycodes are given new keysyms regardless.
constexpr double kReaderTimeoutSeconds = 10.0;
// How long the window manager may take to reload its keyboard after the
// lent keycodes are given back.
constexpr double kWindowManagerTimeoutSeconds = 2.0;

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

struct XkbDescDeleter {
  void operator()(XkbDescPtr xkb) const {
    if (xkb) XkbFreeKeyboard(xkb, 0, True);
  }
};

// Our connection reads no events, so the mapping notices our own changes
// bring (the core ones and the keyboard extension's) would only pile up in
// its queue.
void drop_mapping_notices(Display* dpy) {
  XEvent ev;
  while (XCheckTypedEvent(dpy, MappingNotify, &ev)) XRefreshKeyboardMapping(&ev.xmapping);
  int opcode = 0, xkb_event = 0, xkb_error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(dpy, &opcode, &xkb_event, &xkb_error, &major, &minor)) {
    while (XCheckTypedEvent(dpy, xkb_event, &ev)) {
    }
  }
}

}  // namespace

std::mutex& spare_keys_mutex() {
  static std::mutex m;
  return m;
}

std::vector<KeySym> upcoming(const std::vector<KeySym>& lacking, size_t from, size_t capacity) {
  std::vector<KeySym> out;
  std::unordered_set<KeySym> seen;
  for (size_t i = from; i < lacking.size() && out.size() < capacity; ++i) {
    if (lacking[i] != 0 && seen.insert(lacking[i]).second) out.push_back(lacking[i]);
  }
  return out;
}

KeyboardMap KeyboardMap::fetch(Display* dpy) {
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(dpy, &min_code, &max_code);
  int per = 0;
  std::unique_ptr<::KeySym, XFreeDeleter> syms(
      XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per));
  KeyboardMap map;
  map.per_code_ = per;
  if (!syms) return map;
  for (int code = min_code; code <= max_code; ++code) {
    const ::KeySym* row = syms.get() + static_cast<size_t>(code - min_code) * per;
    bool empty = true;
    for (int k = 0; k < per; ++k) empty = empty && row[k] == NoSymbol;
    if (empty) {
      map.spare_.push_back(static_cast<unsigned>(code));
      continue;
    }
    for (int level = 0; level < std::min(per, 2); ++level) {
      // A one-level key lists its keysym once; Xlib reads the missing
      // second level as the same keysym.
      ::KeySym ks = row[level];
      if (level == 1 && ks == NoSymbol) continue;
      if (ks == NoSymbol) continue;
      map.places_.try_emplace(static_cast<KeySym>(ks), KeyPlace{static_cast<unsigned>(code), level});
    }
  }
  return map;
}

std::optional<KeyPlace> KeyboardMap::find(KeySym ks) const {
  auto it = places_.find(ks);
  if (it == places_.end()) return std::nullopt;
  return it->second;
}

SpareKeys::SpareKeys(const KeyboardMap& map, double settle_s, std::unordered_set<KeySym> alone,
                     KeyReader* reader)
    : settle_s_(settle_s), alone_(std::move(alone)), reader_(reader), free_(map.spare_keycodes()) {
  // Handed out from the top (the back): the low spare codes are the
  // likeliest to be given real keys by a keyboard layout loaded meanwhile.
  keycodes_ = free_.size();
}

SpareKeys::~SpareKeys() {
  if (used_.empty()) return;
  try {
    wait_settled();
    clear_all();
    // Clicks that follow the call are not held back while the window manager
    // reloads its keyboard.
    window_manager_caught_up(kWindowManagerTimeoutSeconds);
  } catch (...) {
    // The display went away: nothing is left to restore.
  }
}

std::optional<KeyPlace> SpareKeys::lent(KeySym ks) const {
  auto it = lent_.find(ks);
  if (it == lent_.end()) return std::nullopt;
  return it->second;
}

void SpareKeys::wait_settled() const {
  if (reader_ != nullptr && reader_->caught_up(kReaderTimeoutSeconds)) return;
  const auto ready = last_use_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(settle_s_));
  const auto now = std::chrono::steady_clock::now();
  if (ready > now) std::this_thread::sleep_for(ready - now);
}

void SpareKeys::clear_all() {
  std::vector<Change> changes;
  for (unsigned code : used_) changes.push_back({code, {}});
  write(changes);
  free_.insert(free_.end(), used_.begin(), used_.end());
  used_.clear();
  lent_.clear();
}

void SpareKeys::write(const std::vector<Change>& changes) {
  if (changes.empty()) return;
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  if (changes.size() == 1) {
    // The core request for a single keycode is announced once; the keyboard
    // extension's once for the core keyboard and once more for each device
    // that follows it.
    const Change& c = changes[0];
    ::KeySym syms[2] = {NoSymbol, NoSymbol};
    if (!c.syms.empty()) syms[0] = syms[1] = c.syms[0];
    if (c.syms.size() == 2) syms[1] = c.syms[1];
    XChangeKeyboardMapping(dpy, static_cast<int>(c.keycode), 2, syms, 1);
    XSync(dpy, False);
    drop_mapping_notices(dpy);
    return;
  }
  // One request for every keycode changed: each request is one change of
  // the keymap, which every client, the window manager included, reloads
  // the keyboard for (a window manager holds the clicks it grabs meanwhile).
  // The core request would cover the keys between ours as well and have the
  // server work their key types out anew from plain keysym lists; the
  // keyboard extension's request carries them exactly as they are.
  std::unique_ptr<XkbDescRec, XkbDescDeleter> xkb(
      XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
  if (!xkb || !xkb->map) {
    throw core::Unsupported("the keyboard map cannot be read through the X keyboard extension");
  }
  XkbMapChangesRec sent{};
  unsigned first = ~0u, last = 0;
  for (const Change& c : changes) {
    const auto code = static_cast<int>(c.keycode);
    Status st = Success;
    if (c.syms.empty()) {
      st = XkbChangeTypesOfKey(xkb.get(), code, 0, XkbGroup1Mask, nullptr, &sent);
    } else {
      // One keysym serves both levels: it is typed with Shift held too.
      int type = c.syms.size() == 2 ? XkbTwoLevelIndex : XkbOneLevelIndex;
      st = XkbChangeTypesOfKey(xkb.get(), code, 1, XkbGroup1Mask, &type, &sent);
      ::KeySym* syms = st == Success ? XkbKeySymsPtr(xkb.get(), code) : nullptr;
      if (syms == nullptr) st = BadAlloc;
      for (size_t level = 0; syms != nullptr && level < c.syms.size(); ++level) {
        syms[level] = static_cast<::KeySym>(c.syms[level]);
      }
    }
    if (st != Success) throw core::Error("a spare keycode cannot be given its keysyms");
    first = std::min(first, c.keycode);
    last = std::max(last, c.keycode);
  }
  sent.changed |= XkbKeySymsMask;
  sent.first_key_sym = static_cast<KeyCode>(first);
  sent.num_key_syms = static_cast<unsigned char>(last - first + 1);
  XkbChangeMap(dpy, xkb.get(), &sent);
  XSync(dpy, False);
  drop_mapping_notices(dpy);
}

void SpareKeys::lend(const std::vector<KeySym>& wanted) {
  if (keycodes_ == 0) {
    throw core::Error("the keyboard has no spare keycode to type a character it lacks");
  }
  auto not_lent = [&] {
    std::vector<KeySym> todo;
    std::unordered_set<KeySym> seen;
    for (KeySym ks : wanted) {
      if (lent_.count(ks) || !seen.insert(ks).second) continue;
      todo.push_back(ks);
    }
    return todo;
  };
  std::vector<KeySym> todo = not_lent();
  if (todo.empty()) return;
  std::vector<unsigned> recycled;
  if (free_.empty()) {
    // Every keycode is taken back and given its new keysyms in the same
    // change; those left over are cleared in it.
    wait_settled();
    recycled = used_;
    free_ = used_;
    used_.clear();
    lent_.clear();
    todo = not_lent();
  }
  std::vector<Change> changes;
  std::vector<KeySym> pending;  // one keysym waiting for a partner
  auto take = [&](std::vector<KeySym> syms) {
    const unsigned code = free_.back();
    free_.pop_back();
    used_.push_back(code);
    for (size_t level = 0; level < syms.size(); ++level) {
      lent_.emplace(syms[level], KeyPlace{code, static_cast<int>(level)});
    }
    changes.push_back({code, std::move(syms)});
  };
  for (KeySym ks : todo) {
    if (free_.empty()) break;
    if (alone_.count(ks)) {
      take({ks});
    } else if (pending.empty()) {
      pending.push_back(ks);
    } else {
      take({pending[0], ks});
      pending.clear();
    }
  }
  if (!pending.empty() && !free_.empty()) take({pending[0]});
  for (unsigned code : free_) {
    if (std::find(recycled.begin(), recycled.end(), code) != recycled.end()) {
      changes.push_back({code, {}});
    }
  }
  write(changes);
  // The keys come right after the new keysyms: an application that has not
  // yet read the change of its keymap (Chromium) would find no keysym on
  // the keycode and drop the character.
  if (reader_ != nullptr) reader_->caught_up(kReaderTimeoutSeconds);
}

}  // namespace qv::input
