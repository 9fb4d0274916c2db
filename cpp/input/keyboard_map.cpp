#include "input/keyboard_map.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <unordered_set>

#include "core/errors.hpp"
#include "desktop/x11_display.hpp"

namespace qv::input {

namespace {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

// Gives one keycode the keysym (on both levels, so no Shift is needed to
// reach it), or clears it with 0.
void set_keycode(Display* dpy, unsigned keycode, KeySym ks) {
  ::KeySym syms[2] = {ks, ks};
  XChangeKeyboardMapping(dpy, static_cast<int>(keycode), 2, syms, 1);
}

// Our connection reads no events, so the mapping notices our own changes
// bring would only pile up in its queue.
void drop_mapping_notices(Display* dpy) {
  XEvent ev;
  while (XCheckTypedEvent(dpy, MappingNotify, &ev)) XRefreshKeyboardMapping(&ev.xmapping);
}

}  // namespace

std::mutex& spare_keys_mutex() {
  static std::mutex m;
  return m;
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

SpareKeys::SpareKeys(const KeyboardMap& map, double settle_s)
    : settle_s_(settle_s), free_(map.spare_keycodes()) {
  // Handed out from the top: the low spare codes are the likeliest to be
  // given real keys by a keyboard layout loaded meanwhile.
  std::reverse(free_.begin(), free_.end());
}

SpareKeys::~SpareKeys() {
  if (lent_.empty()) return;
  try {
    wait_settled();
    clear_all();
  } catch (...) {
    // The display went away: nothing is left to restore.
  }
}

std::optional<unsigned> SpareKeys::lent(KeySym ks) const {
  auto it = lent_.find(ks);
  if (it == lent_.end()) return std::nullopt;
  return it->second;
}

void SpareKeys::wait_settled() const {
  const auto ready = last_use_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(settle_s_));
  const auto now = std::chrono::steady_clock::now();
  if (ready > now) std::this_thread::sleep_for(ready - now);
}

void SpareKeys::clear_all() {
  desktop::x11::DisplayLock lock;
  for (const auto& [ks, code] : lent_) {
    set_keycode(lock.display(), code, 0);
    free_.push_back(code);
  }
  lent_.clear();
  XSync(lock.display(), False);
  drop_mapping_notices(lock.display());
}

void SpareKeys::lend(const std::vector<KeySym>& wanted) {
  if (capacity() == 0) throw core::Error("the keyboard has no spare keycode to type a character it lacks");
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
  if (free_.empty()) {
    wait_settled();
    clear_all();
    todo = not_lent();
  }
  desktop::x11::DisplayLock lock;
  for (KeySym ks : todo) {
    if (free_.empty()) break;
    const unsigned code = free_.back();
    free_.pop_back();
    set_keycode(lock.display(), code, ks);
    lent_.emplace(ks, code);
  }
  XSync(lock.display(), False);
  drop_mapping_notices(lock.display());
}

}  // namespace qv::input
