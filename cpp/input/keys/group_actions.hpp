#pragma once
// What the layout binds to a press of a modifier key while others are down:
// a lock or latch of the layout group where the keys make a chord that
// switches layouts (Ctrl+Shift under grp:ctrl_shift_toggle, Alt+Shift, both
// Shift keys). The server takes a key press for its action at the level
// that the modifiers in effect select, whoever presses it: a modifier that a
// keystroke sets aside and presses again beside its partner switches the
// layout (others_modifiers.hpp).
#include <X11/XKBlib.h>

#include <memory>

namespace qv::input {

class GroupActions {
 public:
  // The core keyboard's key types and actions. The caller holds the display
  // lock. One round trip.
  static GroupActions fetch(Display* dpy);

  // Whether a press of `keycode` in the first group, with the modifiers
  // `mods` in effect, locks or latches a group.
  bool switches(unsigned keycode, unsigned mods) const;

 private:
  struct Free {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
  };
  std::shared_ptr<XkbDescRec> xkb_;
};

}  // namespace qv::input
