#pragma once
// The keys that hold a modifier while they are down (Shift, Control, Alt,
// the Win key, AltGr, a Caps Lock bound to Control) or shift the layout
// group (Mode_switch), by what the keyboard's XKB actions make of them
// (group_actions.hpp): the core modifier map leaves out a key that acts by
// its action alone, and names Caps Lock where it acts as Control. A key that
// another client holds down adds its modifier to every key this process
// types: the keystrokes set such keys aside (xtest_device.hpp).
//
// Lock keys (Caps Lock, Shift Lock, Num Lock, Scroll Lock) are left out: the
// server turns their lock at each press or release, so one let go and
// pressed again would change it; typing_keyboard.hpp deals with the locks.
#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "input/keys/group_actions.hpp"
#include "input/keys/virtual_keys.hpp"

namespace qv::input {

class ModifierKeys {
 public:
  // The caller holds the display lock. One round trip, read once for each
  // typing call: the keymap may have changed since the last one.
  static ModifierKeys fetch(Display* dpy);

  // The modifiers (an X modifier mask, and GroupActions::kGroupShift) that
  // `keycode` holds while down; 0 for any other key.
  unsigned mask(unsigned keycode) const { return keycode < mask_.size() ? mask_[keycode] : 0; }
  // How an error names the key: its keysym ("Control_L").
  std::string name(unsigned keycode) const;
  // The modifier keys among `keys`.
  std::bitset<256> among(const std::bitset<256>& keys) const;
  // What the layout binds to presses of the modifier keys
  // (group_actions.hpp), read with them.
  const GroupActions& group_actions() const { return actions_; }

 private:
  GroupActions actions_;
  std::array<std::uint16_t, 256> mask_{};
  std::array<KeySym, 256> keysym_{};
};

// The keys the core keyboard shows down (every keyboard's, XTest's too). The
// caller holds the display lock. One round trip.
std::bitset<256> keys_down(Display* dpy);

}  // namespace qv::input
