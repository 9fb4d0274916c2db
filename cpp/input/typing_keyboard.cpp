#include "input/typing_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>

#include <cstdint>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/server_grab.hpp"

namespace qv::input {

namespace {

constexpr unsigned kLocks = LockMask | ShiftMask;
// Far more typing calls than ever hold one keyboard at once: each is a round
// trip with the server grabbed.
constexpr size_t kMostHolders = 64;
constexpr size_t kHeadItems = 2;
constexpr size_t kItemsPerHolder = 3;

struct Holder {
  Window window = 0;
  std::uint64_t token = 0;
};

// The record: the user's group and locks, then per holder its window and
// token (high and low halves).
struct Record {
  unsigned group = 0;
  unsigned locks = 0;
  std::vector<Holder> holders;
};

Atom record_atom(Display* dpy) { return desktop::x11::atom(dpy, "QV_TYPING_KEYBOARD"); }

// Any client can write the record: one that a typing call cannot have
// written (a group the keyboard cannot have, a torn holder, more holders
// than are read) is none, and the next typing call replaces it.
std::optional<Record> read_record(Display* dpy) {
  constexpr long kMostItems = kHeadItems + kItemsPerHolder * (kMostHolders + 1);
  const auto items = desktop::x11::long_property(dpy, DefaultRootWindow(dpy), record_atom(dpy),
                                                 XA_CARDINAL, kMostItems);
  if (items.size() < kHeadItems || (items.size() - kHeadItems) % kItemsPerHolder != 0 ||
      items.size() > kHeadItems + kItemsPerHolder * kMostHolders || items[0] >= XkbNumKbdGroups) {
    return std::nullopt;
  }
  Record r;
  r.group = static_cast<unsigned>(items[0]);
  r.locks = static_cast<unsigned>(items[1]) & kLocks;
  for (size_t at = kHeadItems; at < items.size(); at += kItemsPerHolder) {
    r.holders.push_back({static_cast<Window>(items[at]),
                         (std::uint64_t{items[at + 1] & 0xFFFFFFFFu} << 32) |
                             (items[at + 2] & 0xFFFFFFFFu)});
  }
  return r;
}

void write_record(Display* dpy, const std::optional<Record>& r) {
  const Window root = DefaultRootWindow(dpy);
  if (!r) {
    XDeleteProperty(dpy, root, record_atom(dpy));
    return;
  }
  std::vector<long> items{static_cast<long>(r->group), static_cast<long>(r->locks)};
  for (const Holder& h : r->holders) {
    items.push_back(static_cast<long>(h.window));
    items.push_back(static_cast<long>(h.token >> 32));
    items.push_back(static_cast<long>(h.token & 0xFFFFFFFFu));
  }
  XChangeProperty(dpy, root, record_atom(dpy), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}

std::vector<Holder> live_holders(Display* dpy, const std::optional<Record>& r, Window except) {
  std::vector<Holder> live;
  if (!r) return live;
  for (const Holder& h : r->holders) {
    if (h.window != except && Lender::alive(dpy, h.window, h.token)) live.push_back(h);
  }
  return live;
}

}  // namespace

TypingKeyboard::TypingKeyboard() {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  auto now = [dpy] {
    XkbStateRec s{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &s) != Success) return State{};
    return State{s.locked_group, s.locked_mods & kLocks};
  };
  if (!read_record(dpy) && now() == State{}) return;
  // From here on the keyboard may be changed: the process may not end before
  // it is given back.
  hold_.emplace();
  holder_.emplace(dpy);
  desktop::x11::ServerGrab grab(dpy);
  const std::optional<Record> record = read_record(dpy);
  const State current = now();
  const std::vector<Holder> others = live_holders(dpy, record, holder_->window());
  // Holders that have gone left the keyboard as they set it; while it is so
  // still, the state recorded is the user's.
  user_ = record && (!others.empty() || current == State{}) ? State{record->group, record->locks}
                                                             : current;
  Record mine{user_.group, user_.locks, others};
  // Room for ours, so that the record stays readable: the oldest leaves it.
  if (mine.holders.size() >= kMostHolders) {
    mine.holders.erase(mine.holders.begin(), mine.holders.end() - (kMostHolders - 1));
  }
  mine.holders.push_back({holder_->window(), holder_->token()});
  write_record(dpy, mine);
  XkbLockGroup(dpy, XkbUseCoreKbd, 0);
  XkbLockModifiers(dpy, XkbUseCoreKbd, kLocks, 0);
  XSync(dpy, False);
}

TypingKeyboard::~TypingKeyboard() {
  if (!holder_) return;
  try {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    desktop::x11::ServerGrab grab(dpy);
    const std::optional<Record> record = read_record(dpy);
    const std::vector<Holder> others = live_holders(dpy, record, holder_->window());
    const State user = record ? State{record->group, record->locks} : user_;
    if (others.empty()) {
      XkbLockGroup(dpy, XkbUseCoreKbd, user.group);
      XkbLockModifiers(dpy, XkbUseCoreKbd, kLocks, user.locks);
      write_record(dpy, std::nullopt);
    } else {
      write_record(dpy, Record{user.group, user.locks, others});
    }
    XSync(dpy, False);
  } catch (...) {
    // The display went away, and the keyboard's state with it.
  }
  holder_.reset();
}

void TypingKeyboard::stop_if_ending() const {
  if (hold_ && hold_->ending()) throw core::Interrupted();
}

}  // namespace qv::input
