#include "input/typing/typing_keyboard.hpp"

#include <X11/XKBlib.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/cross_process_lock.hpp"
#include "desktop/x11/display.hpp"
#include "input/records/device_activity.hpp"
#include "input/keys/layout_group.hpp"
#include "input/records/lender.hpp"
#include "input/records/record_seal.hpp"

namespace qv::input {

namespace {

constexpr unsigned kLocks = LockMask | ShiftMask;
// Far more typing calls than ever hold one keyboard at once: each is a round
// trip.
constexpr size_t kMostHolders = 64;
// The first item of a record, which tells this layout from older ones
// (which began with the user's group, or kept no latch) and from anything
// else.
constexpr unsigned long kMark = 0x51564B33;  // "QVK3"
constexpr size_t kHeadItems = 8;

using Latch = TypingKeyboard::Latch;

// The record: the mark, the user's group and locks, the group and locked
// modifiers that a holder left the keyboard with and the server time it did
// so, what the user had latched and a call took off, then the holders.
struct Record {
  unsigned group = 0;
  unsigned locks = 0;
  unsigned set_group = 0;
  unsigned set_mods = 0;
  std::uint32_t set_at = 0;
  Latch latch;
  std::vector<Holder> holders;
};

constexpr const char* kRecord = "QV_TYPING_KEYBOARD";

struct Keyboard {
  unsigned group = 0;
  unsigned mods = 0;  // every locked modifier
  Latch latch;
  TypingKeyboard::State typing_state() const { return {group, mods & kLocks}; }
};

Keyboard keyboard_now(Display* dpy) {
  XkbStateRec s{};
  if (XkbGetState(dpy, XkbUseCoreKbd, &s) != Success) return {};
  // The group latch is signed on the wire; Xlib hands it over unsigned.
  return {s.locked_group, s.locked_mods, {s.latched_mods, static_cast<std::int16_t>(s.latched_group)}};
}

// Latches `latch` onto the keyboard's, or takes it off with `off`. The
// server adds a group latch to the one there (a latch of 0 changes
// nothing), so a group's latch is taken off by latching its opposite; and a
// change of the latched modifiers breaks every latch pending, the group's
// too: the group is latched after them, and taken off before them.
void queue_latch(Display* dpy, const Latch& latch, bool off) {
  // Xlib sends the group as the request's signed 16 bits.
  const auto group = static_cast<unsigned>(off ? -latch.group : latch.group);
  if (off && latch.group != 0) XkbLatchGroup(dpy, XkbUseCoreKbd, group);
  if (latch.mods != 0) XkbLatchModifiers(dpy, XkbUseCoreKbd, latch.mods, off ? 0 : latch.mods);
  if (!off && latch.group != 0) XkbLatchGroup(dpy, XkbUseCoreKbd, group);
}

unsigned groups_of_keyboard(Display* dpy) {
  XkbDescPtr xkb = XkbAllocKeyboard();
  if (xkb == nullptr) return 1;
  unsigned groups = 1;
  if (XkbGetControls(dpy, XkbAllControlsMask, xkb) == Success && xkb->ctrls != nullptr) {
    groups = xkb->ctrls->num_groups;
  }
  XkbFreeKeyboard(xkb, 0, True);
  return groups;
}

// An item written from a signed number, as Xlib widens it with its sign.
long signed_item(unsigned long item) { return static_cast<std::int32_t>(item & 0xFFFFFFFFu); }

// A record's content as a typing call writes it, or none: one of another
// shape, a group the keyboard does not have, a latch the server cannot
// hold, no holder, a holder no typing call can have, more holders than are
// read.
std::optional<Record> record_of(Display* dpy, const std::vector<unsigned long>& items) {
  if (items.size() <= kHeadItems || (items.size() - kHeadItems) % kHolderItems != 0 ||
      items.size() > kHeadItems + kHolderItems * kMostHolders || items[0] != kMark ||
      items[1] >= groups_of_keyboard(dpy) || (items[2] & ~kLocks) != 0 || items[3] >= XkbNumKbdGroups ||
      items[4] > 0xFF || items[6] > 0xFF || !std::in_range<std::int16_t>(signed_item(items[7]))) {
    return std::nullopt;
  }
  Record r;
  r.group = static_cast<unsigned>(items[1]);
  r.locks = static_cast<unsigned>(items[2]);
  r.set_group = static_cast<unsigned>(items[3]);
  r.set_mods = static_cast<unsigned>(items[4]);
  r.set_at = static_cast<std::uint32_t>(items[5] & 0xFFFFFFFFu);  // Xlib widens items with their sign
  r.latch = {static_cast<unsigned>(items[6]), static_cast<int>(signed_item(items[7]))};
  for (size_t at = kHeadItems; at < items.size(); at += kHolderItems) {
    const Holder h = holder_at(items, at);
    if (!holder_shaped(dpy, h)) return std::nullopt;
    r.holders.push_back(h);
  }
  return r;
}

// The record of this records key as a typing call writes it, and the other
// keys' (record_seal.hpp): a record of this key of another shape or without
// its seal is none, which the next write drops.
struct Records {
  KeyRecord read;
  std::optional<Record> own;
};

Records read_records(Display* dpy) {
  constexpr size_t kMostItems = kHeadItems + kHolderItems * (kMostHolders + 1);
  Records r;
  r.read = read_key_record(dpy, kRecord, kMostItems);
  if (r.read.own) r.own = record_of(dpy, *r.read.own);
  return r;
}

void write_record(Display* dpy, const std::optional<Record>& r, const KeyRecord& read) {
  if (!r) {
    write_key_record(dpy, kRecord, std::nullopt, read);
    return;
  }
  std::vector<long> items{static_cast<long>(kMark),        static_cast<long>(r->group),
                          static_cast<long>(r->locks),     static_cast<long>(r->set_group),
                          static_cast<long>(r->set_mods),  static_cast<long>(r->set_at),
                          static_cast<long>(r->latch.mods), static_cast<long>(r->latch.group)};
  for (const Holder& h : r->holders) put_holder(items, h);
  write_key_record(dpy, kRecord, items, read);
}

std::vector<Holder> live_holders(Display* dpy, const std::optional<Record>& r, Window except) {
  std::vector<Holder> live;
  if (!r) return live;
  for (const Holder& h : r->holders) {
    if (h.window != except && Lender::alive(dpy, h)) live.push_back(h);
  }
  return live;
}

// The live holders that other records keys' parts name.
std::vector<Holder> another_keys_holders(Display* dpy, const KeyRecord& read) {
  std::vector<Holder> out;
  for (const std::vector<unsigned long>& theirs : read.others) {
    const std::vector<Holder> live = live_holders(dpy, record_of(dpy, theirs), None);
    out.insert(out.end(), live.begin(), live.end());
  }
  return out;
}

// Whether the keyboard is still as the record's last holder left it: the
// group and locked modifiers it set, nothing latched, and no key or click of
// the user's own devices since, which may have changed them and back (a
// user who chose the first group on purpose). Where the server cannot tell,
// it is not.
bool as_left(Display* dpy, const Record& r, const Keyboard& now) {
  if (now.group != r.set_group || now.mods != r.set_mods || now.latch.any()) return false;
  const std::optional<bool> touched = user_input_since(dpy, r.set_at);
  return touched.has_value() && !*touched;
}

}  // namespace

TypingKeyboard::TypingKeyboard(const core::InterruptCheck& check) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  forget_chosen_group();
  if (const Keyboard found = keyboard_now(dpy);
      !read_records(dpy).read.any() && found.typing_state() == State{} && !found.latch.any()) {
    return;
  }
  // From here on the keyboard may be changed: the process may not end before
  // it is given back.
  hold_.emplace();
  holder_.emplace(dpy);
  desktop::x11::CrossProcessLock turn(dpy, check);
  const Records records = read_records(dpy);
  const std::optional<Record>& record = records.own;
  const Keyboard current = keyboard_now(dpy);
  others_found_ = another_keys_holders(dpy, records.read);
  const std::vector<Holder> others = live_holders(dpy, record, holder_->window());
  // Holders that have gone left the keyboard as they set it; while it is so
  // still, the state recorded is the user's. Otherwise the record is dropped.
  // Where another key's call holds the keyboard, the state found is that
  // call's (the first group, no lock), which gives back nothing of the user's.
  const bool recorded = record && (!others.empty() || as_left(dpy, *record, current));
  user_ = recorded ? State{record->group, record->locks} : current.typing_state();
  // A latch that a call took off is the user's still; one there now came
  // since (nothing is latched where the keyboard is as a killed call left
  // it) and goes onto the same next key.
  latch_ = recorded ? record->latch + current.latch : current.latch;
  // What the locks below leave, recorded before they are sent: a process
  // killed between the two would otherwise leave the keyboard changed and
  // nothing that gives the user's back.
  const Keyboard set{0, current.mods & ~kLocks, {}};
  Record mine{user_.group, user_.locks, set.group, set.mods, server_time(dpy).value_or(0), latch_, others};
  // Room for ours, so that the record stays readable: the oldest leaves it.
  if (mine.holders.size() >= kMostHolders) {
    mine.holders.erase(mine.holders.begin(), mine.holders.end() - (kMostHolders - 1));
  }
  mine.holders.push_back(holder_->holder());
  write_record(dpy, mine, records.read);
  XkbLockGroup(dpy, XkbUseCoreKbd, 0);
  XkbLockModifiers(dpy, XkbUseCoreKbd, kLocks, 0);
  // The person's latch is taken off for the call and latched again as the
  // last call ends, for their own next key.
  queue_latch(dpy, current.latch, true);
  XSync(dpy, False);
}

TypingKeyboard::~TypingKeyboard() {
  std::optional<unsigned> chosen;
  try {
    desktop::x11::DisplayLock lock;
    chosen = chosen_group();
  } catch (...) {
  }
  if (!holder_ && !chosen) return;
  try {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    desktop::x11::CrossProcessLock turn(dpy);
    // Each stroke locked the first group: another one now was chosen after
    // the last, and is the person's last choice.
    if (const unsigned now = keyboard_now(dpy).group; now != 0) chosen = now;
    Records records = read_records(dpy);
    std::optional<Record>& record = records.own;
    const std::vector<Holder> others = live_holders(dpy, record, holder_ ? holder_->window() : None);
    State user = record ? State{record->group, record->locks} : user_;
    const Latch latch = record ? record->latch : latch_;
    // The person's choice during the call, which it locked the first group
    // over, is what they want back.
    if (chosen) user.group = *chosen;
    if (record) record->group = user.group;
    if (!holder_) {
      // The call found the keyboard as it types and recorded nothing: the
      // person's group goes to the calls that type still, or back at once.
      if (!others.empty()) {
        write_record(dpy, record, records.read);
      } else {
        XkbLockGroup(dpy, XkbUseCoreKbd, user.group);
      }
      XSync(dpy, False);
      return;
    }
    if (!others.empty()) {
      record->holders = others;
      write_record(dpy, record, records.read);
    } else if (const std::vector<Holder> theirs = another_keys_holders(dpy, records.read);
               std::any_of(theirs.begin(), theirs.end(), [&](const Holder& h) {
                 return std::find(others_found_.begin(), others_found_.end(), h) == others_found_.end();
               })) {
      // A call of another key that began during this one found the keyboard
      // as this call set it: not under it, the record stays with this call's
      // holder, as a killed call's, and this key's next typing call gives
      // the user's state back while the keyboard is still as it is left.
      // One that held the keyboard when this call began is not waited for:
      // this call then found the keyboard as that one set it, which is what
      // it gives back; and any client can write a live window into another
      // key's part, which would otherwise keep the user's group switched
      // after every call.
      if (!record) {
        const Keyboard current = keyboard_now(dpy);
        record = Record{user.group, user.locks, current.group, current.mods, server_time(dpy).value_or(0), latch,
                        {}};
      }
      record->holders = {holder_->holder()};
      write_record(dpy, record, records.read);
    } else {
      XkbLockGroup(dpy, XkbUseCoreKbd, user.group);
      XkbLockModifiers(dpy, XkbUseCoreKbd, kLocks, user.locks);
      // Where another call types still, a latch would act on its next key:
      // only the last call to end gives it back.
      queue_latch(dpy, latch, false);
      write_record(dpy, std::nullopt, records.read);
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
