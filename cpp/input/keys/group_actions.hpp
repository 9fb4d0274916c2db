#pragma once
// What the layout binds to presses of keys, read from the keyboard's XKB
// actions rather than from the core modifier map, which XKB fills only
// partly: a key that shifts a level or a group by its action alone (AltGr as
// ISO_Level3_Shift under lv3:ralt_switch, Mode_switch) is in no core
// modifier row, and a Caps Lock bound to Control (caps:ctrl_modifier)
// keeps the keysym of a lock while it sets Control as long as it is down.
//
// Two things are read from the actions. What a key holds while it is down
// (the modifiers that it sets or latches, a group shift), which a keystroke
// sets aside where another client holds the key (others_modifiers.hpp). And
// a lock or latch of the layout group that a press of a modifier key makes
// while others are down, where the keys make a chord that switches layouts
// (Ctrl+Shift under grp:ctrl_shift_toggle, Alt+Shift, both Shift keys): the
// server takes a key press for its action at the level that the modifiers in
// effect select, whoever presses it, so a modifier set aside and pressed
// again beside its partner would switch the layout.
#include <X11/XKBlib.h>

#include <memory>

namespace qv::input {

class GroupActions {
 public:
  // Beyond the eight X modifiers in what a key holds: it shifts the layout
  // group while it is down (SetGroup, LatchGroup).
  static constexpr unsigned kGroupShift = 1u << 8;

  // The core keyboard's key types, keysyms and actions. The caller holds
  // the display lock. One round trip.
  static GroupActions fetch(Display* dpy);

  // What `keycode` holds while it is down, in any group or level: the X
  // modifiers (a mask) that its actions set or latch, and kGroupShift; 0
  // for a key that holds nothing, and for a lock (Caps Lock, Num Lock),
  // whose press and release turn its lock.
  unsigned held(unsigned keycode) const;
  // The first keysym of `keycode` in the first group (NoSymbol for none).
  ::KeySym keysym(unsigned keycode) const;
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
