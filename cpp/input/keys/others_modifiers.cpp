#include "input/keys/others_modifiers.hpp"

#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/xtestproto.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "core/errors.hpp"
#include "core/process_id.hpp"
#include "desktop/x11/keyboard_state_look.hpp"
#include "desktop/x11/keymap_look.hpp"
#include "desktop/x11/keymap_read_ahead.hpp"
#include "input/records/device_activity.hpp"
#include "input/keys/keyboard_grabbed.hpp"
#include "input/keys/layout_group.hpp"
#include "input/keys/own_key_events.hpp"
#include "input/keys/raw_key_watch.hpp"

namespace qv::input {

namespace {

// What the last stroke did, for its look. Guarded by the display lock.
struct Pending {
  ModifierKeys mods;
  std::bitset<256> ours, own, aside;
  std::vector<OthersKey> aside_keys;
  unsigned mask = 0;
  // The modifiers the key may go out with: the stroke's and those of the
  // keys the process holds.
  unsigned allowed = 0;
  // The read before the stroke found the keyboard grabbed by the focused
  // program itself.
  bool grab_passed = false;
};

// A key of one of the user's keyboards that strokes of the run let go and
// left up, and how often this process let it go since the watch began.
struct KeptKey {
  OthersKey key;
  unsigned our_releases = 0;
};

struct Kept {
  std::vector<KeptKey> keys;  // in the order they are pressed again
  std::optional<RawKeyWatch> watch;
};

struct Last {
  pid_t process = 0;
  desktop::x11::KeymapLook look;
  // The modifiers and group that the stroke's key went out with.
  desktop::x11::KeyboardStateLook at_key;
  desktop::x11::KeymapReadAhead ahead;
  Pending pending;
  Kept kept;
};

Last& last() {
  // Never destroyed: the look is registered with the connection while due.
  static auto* l = new Last();
  if (l->process != core::process_id()) {
    // A forked child's copy: the look is its parent's, on a connection the
    // child never reads.
    l->look.forget();
    l->at_key.forget();
    l->ahead.forget();
    l->kept = Kept{};
    l->process = core::process_id();
  }
  return *l;
}

unsigned mask_of(const ModifierKeys& mods, const std::vector<unsigned>& keycodes) {
  unsigned mask = 0;
  for (unsigned code : keycodes) mask |= mods.mask(code);
  return mask;
}

// Of `keys`, those that hold a modifier beyond `mask`.
std::bitset<256> beyond(const ModifierKeys& mods, const std::bitset<256>& keys, unsigned mask) {
  std::bitset<256> out;
  for (unsigned code = 0; code < keys.size(); ++code) {
    if (keys[code] && (mods.mask(code) & ~mask) != 0) out.set(code);
  }
  return out;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  return out;
}

std::string names_of(const ModifierKeys& mods, const std::bitset<256>& keys) {
  std::vector<std::string> names;
  for (unsigned code = 0; code < keys.size(); ++code) {
    if (keys[code]) names.push_back(mods.name(code));
  }
  return listed(names);
}

// The modifiers of a mask, for a key that went out under them where no key
// seen down tells which holds them: "Lock", "Mod5 and a layout group shift".
std::string modifier_names(unsigned mask) {
  static constexpr const char* kNames[] = {"Shift", "Lock", "Control", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
  std::vector<std::string> names;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if ((mask & (1u << bit)) != 0) names.emplace_back(kNames[bit]);
  }
  if ((mask & GroupActions::kGroupShift) != 0) names.emplace_back("a layout group shift");
  return listed(names);
}

// Where each key of `keys` is held: on the first of the user's keyboards
// that shows it down, else on the XTest keyboard. The user's keyboards are
// asked only when some key is held.
std::vector<OthersKey> holders_of(Display* dpy, const std::bitset<256>& keys) {
  std::vector<OthersKey> out;
  if (keys.none()) return out;
  const std::vector<KeyboardKeys> keyboards = user_keyboard_keys(dpy);
  for (unsigned code = 0; code < keys.size(); ++code) {
    if (!keys[code]) continue;
    OthersKey k{code, nullptr};
    for (const KeyboardKeys& kb : keyboards) {
      if (kb.keys[code]) {
        k.device = kb.device;
        break;
      }
    }
    out.push_back(k);
  }
  return out;
}

// An event of another's key, on the keyboard that holds it, so that the
// keyboard's own state stays as the person's hand leaves it; never noted as
// the process's.
void queue_others_key(Display* dpy, const OthersKey& k, bool down) {
  if (k.device == nullptr) {
    XTestFakeKeyEvent(dpy, k.keycode, down ? True : False, CurrentTime);
  } else {
    XTestFakeDeviceKeyEvent(dpy, k.device, k.keycode, down ? True : False, nullptr, 0, CurrentTime);
    OwnKeyEvents::note({static_cast<int>(k.device->device_id), k.keycode, down});
  }
}

// The keys down and the keyboard's grab, in one round trip.
std::optional<desktop::x11::KeyboardSeen> read_now(Display* dpy) {
  last().ahead.send(dpy);
  return last().ahead.take(dpy);
}

int device_id(const OthersKey& k) { return static_cast<int>(k.device->device_id); }

KeptKey* kept_entry(Kept& kept, const OthersKey& k) {
  for (KeptKey& e : kept.keys) {
    if (e.key.keycode == k.keycode && device_id(e.key) == device_id(k)) return &e;
  }
  return nullptr;
}

// Whether the person still holds a kept key: from the moment it was first
// let go for them, their own events on it go release, press, release ...,
// and the process sent none but releases.
bool person_holds(const RawKeyWatch::Counts& seen, const KeptKey& k) {
  return static_cast<long>(seen.releases) - k.our_releases <= static_cast<long>(seen.presses);
}

// Whether the keys of `aside` held on the user's keyboards can be left let
// go after the stroke: each is counted by the watch that sees the person's
// own events on them from a moment they held it. The watch is started by
// the run's first stroke that sets such a key aside, before anything is let
// go, and the keys that it finds still held are counted from then on; a
// key let go since the stroke's read, or one held only later in the run,
// is set aside for its stroke alone.
bool can_keep(Kept& kept, const std::vector<OthersKey>& aside) {
  std::vector<OthersKey> on_devices;
  std::vector<int> ids;
  for (const OthersKey& k : aside) {
    if (k.device == nullptr) continue;
    on_devices.push_back(k);
    if (std::find(ids.begin(), ids.end(), device_id(k)) == ids.end()) ids.push_back(device_id(k));
  }
  if (on_devices.empty()) return true;
  if (kept.watch) {
    return std::all_of(on_devices.begin(), on_devices.end(),
                       [&](const OthersKey& k) { return kept_entry(kept, k) != nullptr; });
  }
  kept.watch = RawKeyWatch::start(ids);
  if (!kept.watch) return false;
  for (const OthersKey& k : on_devices) {
    if (!kept.watch->down_at_start(k.keycode)) {
      kept = Kept{};
      return false;
    }
  }
  for (const OthersKey& k : on_devices) kept.keys.push_back(KeptKey{k});
  return true;
}

// `keys` in an order in which pressing each again, with the modifiers of
// `ours` and of those before it down, switches no layout group; none where
// every order would.
std::optional<std::vector<OthersKey>> order_without_group_switch(const ModifierKeys& mods,
                                                                 const std::bitset<256>& ours,
                                                                 std::vector<OthersKey> keys) {
  // More than a hand holds: as they come.
  constexpr size_t kMostOrdered = 6;
  if (keys.empty() || keys.size() > kMostOrdered) return keys;
  unsigned held = 0;
  for (unsigned code = 0; code < ours.size(); ++code) {
    if (ours[code]) held |= mods.mask(code);
  }
  const GroupActions& actions = mods.group_actions();
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  do {
    unsigned down = held;
    bool switches = false;
    for (size_t i : order) {
      switches = actions.switches(keys[i].keycode, down);
      if (switches) break;
      down |= mods.mask(keys[i].keycode);
    }
    if (!switches) {
      std::vector<OthersKey> out;
      for (size_t i : order) out.push_back(keys[i]);
      return out;
    }
  } while (std::next_permutation(order.begin(), order.end()));
  return std::nullopt;
}

// Settles the last stroke's look; whether it sent any key. Raises where a
// modifier pressed meanwhile went out with the stroke's key, and where
// another client had taken the keyboard grabbed, which the read before the
// stroke had not found: the stroke's key went to it.
bool settle(Display* dpy) {
  take_group_look(dpy);
  Last& l = last();
  const std::optional<desktop::x11::KeyboardStateSeen> at_key = l.at_key.take(dpy);
  if (!l.look.due(dpy)) {
    l.look.take(dpy);  // drops one of a closed connection
    return false;
  }
  const std::optional<desktop::x11::KeyboardSeen> seen = l.look.take(dpy);
  if (!seen) return false;
  const Pending& p = l.pending;
  const std::bitset<256>& at_grab = seen->down;
  bool sent = false;
  // Let go just before the grab: the stroke pressed it again.
  for (const OthersKey& k : p.aside_keys) {
    if (at_grab[k.keycode]) continue;
    queue_others_key(dpy, k, false);
    sent = true;
  }
  const std::bitset<256> pressed_there = p.mods.among(at_grab) & ~p.aside & ~p.ours;
  // The stroke let its own modifier go, and the person's hold with it: held
  // again where it was. A keyboard of the user's still shows it down, and
  // takes the press only once it has let it go.
  const std::bitset<256> own_there = pressed_there & p.own;
  for (const OthersKey& k : holders_of(dpy, own_there)) {
    if (k.device != nullptr) queue_others_key(dpy, k, false);
    queue_others_key(dpy, k, true);
    sent = true;
  }
  if (sent) XFlush(dpy);
  if (seen->grabbed && !p.grab_passed) require_keyboard_for_focus(true);
  std::bitset<256> under = beyond(p.mods, pressed_there & ~p.own, p.mask);
  // What the key went out with beyond what it may: named by the keys down
  // that hold it, pressed in the moment before the grab, else by itself.
  unsigned unasked = 0;
  unsigned latched = 0;
  if (at_key) {
    latched = at_key->latched_mods & ~p.allowed;
    unasked = at_key->held_mods & ~p.allowed;
    if (at_key->group != at_key->locked_group) unasked |= GroupActions::kGroupShift & ~p.allowed;
    if (at_key->latched_group != 0) latched |= GroupActions::kGroupShift & ~p.allowed;
  }
  if (unasked != 0) {
    const std::bitset<256> candidates = at_grab & ~p.aside & ~p.ours;
    for (unsigned code = 0; code < candidates.size(); ++code) {
      if (candidates[code] && (p.mods.mask(code) & unasked) != 0) under.set(code);
    }
  }
  if (under.any()) {
    throw WentOutUnder("another program pressed " + names_of(p.mods, under) +
                       " (a person through a VNC server, say) as a key was typed, and the key went out under it");
  }
  if (unasked != 0 && (unasked & ~latched) == 0) {
    // A tap under sticky keys, which no key down tells.
    throw WentOutUnder("another program latched " + modifier_names(unasked) +
                       " (a person's tap of it under sticky keys, say) as a key was typed, and the key went out "
                       "under it");
  }
  if (unasked != 0) {
    throw WentOutUnder("another program held " + modifier_names(unasked) +
                       " (a person through a VNC server, say) as a key was typed, and the key went out under it");
  }
  return sent;
}

}  // namespace

WentOutUnder::WentOutUnder(const std::string& cause)
    : core::Error(cause + ": nothing more was typed"), cause_(cause) {}

std::string WentOutUnder::after(size_t characters) const {
  return cause_ + ": " + characters_words(characters) + " had been typed before it, nothing more was";
}

SetAside::SetAside(Display* dpy, const ModifierKeys& mods, const std::bitset<256>& ours,
                   const std::vector<unsigned>& modifiers, bool latch, bool read_ahead, bool keep,
                   bool into_element)
    : mods_(mods), ours_(ours), mask_(mask_of(mods, modifiers)) {
  allowed_ = mask_;
  for (unsigned code = 0; code < ours.size(); ++code) {
    if (ours[code]) allowed_ |= mods.mask(code);
  }
  // Either read takes in the answer to the last stroke's look too.
  std::optional<desktop::x11::KeyboardSeen> seen;
  if (read_ahead) {
    seen = last().ahead.take(dpy);
  } else {
    last().ahead.drop(dpy);
  }
  if (!seen) seen = read_now(dpy);
  std::bitset<256> down = seen ? seen->down : keys_down(dpy);
  if (settle(dpy)) down = keys_down(dpy);
  if (seen && seen->grabbed) {
    require_keyboard_for_focus(false, into_element);
    grab_passed_ = true;
  }
  const std::bitset<256> others = mods.among(down & ~ours);
  if (latch) {
    const std::bitset<256> refused = beyond(mods, others, mask_);
    if (refused.any()) {
      throw core::Error("another program holds " + names_of(mods, refused) +
                        " down (a person through a VNC server, say), and under the keyboard's AccessX sticky "
                        "keys it cannot be let go for a keystroke, as it would latch onto the key: nothing "
                        "was typed under it");
    }
  } else {
    std::optional<std::vector<OthersKey>> ordered =
        order_without_group_switch(mods, ours, holders_of(dpy, others));
    if (!ordered) {
      throw LayoutChordHeld("another program holds " + names_of(mods, others) +
                            " down (a person through a VNC server, say), and on this keyboard they switch its "
                            "layout when pressed again after a keystroke");
    }
    aside_ = std::move(*ordered);
    aside_bits_ = others;
    keep_ = keep && can_keep(last().kept, aside_);
  }
  for (unsigned m : modifiers) {
    if (m < 256 && (ours[m] || (latch && others[m]))) continue;
    own_.push_back(m);
  }
}

size_t SetAside::bytes() const {
  return desktop::x11::KeymapLook::kBytes + group_lock_bytes() + desktop::x11::KeyboardStateLook::kBytes +
         2 * aside_.size() * sz_xXTestFakeInputReq;
}

void SetAside::before(Display* dpy) {
  last().look.queue(dpy);
  queue_group_lock(dpy);
  Kept& kept = last().kept;
  for (auto k = aside_.rbegin(); k != aside_.rend(); ++k) {
    queue_others_key(dpy, *k, false);
    if (k->device == nullptr) continue;
    if (KeptKey* entry = kept_entry(kept, *k)) ++entry->our_releases;
  }
}

void SetAside::at_key(Display* dpy) { last().at_key.queue(dpy); }

void SetAside::after(Display* dpy) {
  // The stroke's own chord (Ctrl+Shift+key under grp:ctrl_shift_toggle) may
  // have switched the layout: undone before the next look takes a group
  // other than the first for the person's choice.
  if (own_.size() > 1) queue_group_relock(dpy);
  Kept& kept = last().kept;
  std::vector<OthersKey> again;
  for (const OthersKey& k : aside_) {
    if (keep_ && k.device != nullptr) continue;
    queue_others_key(dpy, k, true);
    again.push_back(k);
    // Held again by the person within the run, and pressed again for them:
    // theirs as before. The watch is closed outside the grab.
    if (k.device != nullptr) {
      if (const KeptKey* e = kept_entry(kept, k)) kept.keys.erase(kept.keys.begin() + (e - kept.keys.data()));
    }
  }
  Pending& p = last().pending;
  p.mods = mods_;
  p.ours = ours_;
  p.own.reset();
  for (unsigned m : own_) {
    if (m < 256) p.own.set(m);
  }
  p.aside = aside_bits_;
  p.aside_keys = std::move(again);
  p.mask = mask_;
  p.allowed = allowed_;
  p.grab_passed = grab_passed_;
}

void read_keys_ahead(Display* dpy) { last().ahead.send(dpy); }

void settle_set_aside(Display* dpy) {
  last().ahead.drop(dpy);
  settle(dpy);
  give_back_set_aside(dpy);
}

void give_back_set_aside(Display* dpy) {
  Kept& kept = last().kept;
  if (kept.keys.empty()) {
    kept = Kept{};
    return;
  }
  kept.watch->refresh();
  std::vector<std::pair<const KeptKey*, unsigned>> again;  // with the releases seen
  for (const KeptKey& k : kept.keys) {
    const RawKeyWatch::Counts seen = kept.watch->counts(device_id(k.key), k.key.keycode);
    if (!person_holds(seen, k)) continue;
    queue_others_key(dpy, k.key, true);
    again.emplace_back(&k, seen.releases);
  }
  if (!again.empty()) {
    // A release of the person's in the moment before the press, which the
    // server dropped: the press would hold the key for them for good. (The
    // press itself is dropped where they hold the key on it already.)
    XSync(dpy, False);
    kept.watch->refresh();
    bool sent = false;
    for (const auto& [k, releases] : again) {
      if (kept.watch->counts(device_id(k->key), k->key.keycode).releases == releases) continue;
      queue_others_key(dpy, k->key, false);
      sent = true;
    }
    if (sent) XFlush(dpy);
  }
  kept = Kept{};
}

void refuse_others_modifiers(Display* dpy, const ModifierKeys& mods, const std::bitset<256>& ours,
                             unsigned own_mask, const std::string& under, bool into_element) {
  settle(dpy);
  const std::optional<desktop::x11::KeyboardSeen> seen = read_now(dpy);
  if (seen && seen->grabbed) require_keyboard_for_focus(false, into_element);
  const std::bitset<256> down = seen ? seen->down : keys_down(dpy);
  const std::bitset<256> refused = beyond(mods, mods.among(down & ~ours), own_mask);
  if (refused.any()) {
    throw core::Error("another program holds " + names_of(mods, refused) +
                      " down (a person through a VNC server, say), and under the keyboard's AccessX " + under +
                      " it cannot be let go for a keystroke and pressed again: nothing was typed under it");
  }
}

}  // namespace qv::input
