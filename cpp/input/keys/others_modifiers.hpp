#pragma once
// The modifier keys that other clients hold down while this process types:
// a person holding Ctrl or Shift at a VNC viewer (x11vnc types their keys
// through XTest, on the keyboard this process shares; Xvnc on a keyboard
// device of its own), xdotool's keydown. The core keyboard adds them to every
// key that goes out, ours too, and a release of one by this process would end
// the person's hold for good. So a keystroke sets them aside: each is let go
// on the keyboard that holds it before the stroke's own modifiers go down,
// and pressed again on it after they have come up, in the stroke's own write
// with the server grabbed (xtest_device.hpp). To every program the person
// has held it throughout, and their release later ends the hold as it would
// have.
//
// What is held is read before the grab, which waits for nothing. A person
// who lets a key go or presses one in that moment is seen by a look at the
// keys queued first inside the grab, whose answer comes in with the next
// stroke's read, or at the end of the typing call (settle_set_aside): a key
// let go there, which the stroke pressed again, is let go once more; one of
// the stroke's own modifiers pressed there, which the stroke let go with its
// own, is pressed again; any other modifier pressed there went out with the
// stroke's key, and raises WentOutUnder naming it.
//
// The keys are not all that tells: a look at the keyboard's state queued
// right before the stroke's key, whose answer comes in with the same round
// trip, shows the modifiers and the group shift that the key went out with.
// One that the stroke did not ask for (nor the process holds) raises
// WentOutUnder as well, whatever key holds it: one the layout binds in a way
// the keys set aside do not cover (a Caps Lock held down sets Lock while it
// is).
//
// The same read and look ask whether another client holds the keyboard
// grabbed (x11/keyboard_grab.hpp), which would take the stroke's keys: a
// grab that the read finds stops the stroke with nothing sent, and one that
// only the look finds, taken in the moment between them, stops the typing
// call with the stroke counted as gone to it (keyboard_grabbed.hpp). The
// grab of the program whose window has the focus (its open menu) passes.
//
// A key let go or pressed on one of the user's own keyboards (Xvnc's, a
// USB one) makes that keyboard the one the core keyboard reports from, and
// X tells every client of a new keyboard each time (MappingNotify), which a
// window manager answers by grabbing its key bindings anew: set aside and
// pressed again for every stroke, four switches a character, a person's held
// Shift kept the window manager busy for seconds. So in a run of strokes
// that follow each other with no pause, such a key is let go once and left
// up until the run ends (give_back_set_aside), where it is pressed again if
// the person still holds it: their own presses and releases meanwhile, which
// the server drops where they change nothing, are counted on a connection
// of its own (raw_key_watch.hpp). A key the person presses again within the
// run is seen by the next stroke's read and set aside once more (even a
// release that the server drops switches the keyboard: so none is sent for
// a key that may be up already).
//
// A modifier pressed again is a key press, which the server takes for what
// the layout binds to it with the keys down then: pressed beside its partner
// in a chord that switches layouts (Ctrl+Shift under grp:ctrl_shift_toggle),
// it would switch the layout. So the keys set aside are pressed again in an
// order where no press does (group_actions.hpp); where every order would
// (both keys of such a chord held), the stroke is refused with
// LayoutChordHeld, nothing sent, until the person lets the chord go.
//
// Every function here is called with the display lock of `dpy`, the engine's
// connection, held.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "input/keys/modifier_keys.hpp"

namespace qv::input {

// Another client holds the keys of a chord that switches layouts: set aside
// and pressed again, they would switch it.
class LayoutChordHeld : public core::Error {
 public:
  using core::Error::Error;
};

// A keystroke's key went out under a modifier or a group shift that it did
// not ask for (above): the typing call stops there rather than answer done.
class WentOutUnder : public core::Error {
 public:
  // `cause`: what it went out under, "another program pressed Control_L
  // (...) as a key was typed, and the key went out under it".
  explicit WentOutUnder(const std::string& cause);
  // The text of a typing call that had typed `characters` before that key.
  std::string after(size_t characters) const;

 private:
  std::string cause_;
};

// A modifier key that another client holds down, and the keyboard that holds
// it: one of the user's, or (none) the XTest keyboard, which every XTest
// client shares with this process.
struct OthersKey {
  unsigned keycode = 0;
  XDevice* device = nullptr;
};

class SetAside {
 public:
  // For a stroke of `modifiers` (keycodes, in the order pressed), with no
  // grab: settles the look of the process's previous stroke, then takes the
  // keys down (with `read_ahead`, the read that read_keys_ahead sent for
  // this stroke; else a read of its own, one round trip) and, where another
  // client holds a modifier, which of the user's keyboards holds it (one
  // round trip each). Raises KeyboardGrabbed where another client holds the
  // keyboard grabbed, the program of the focused window apart, and
  // LayoutChordHeld where the keys set aside cannot be pressed again without
  // switching the layout. `ours`: the keys the process holds itself, pressed
  // or borrowed. With `latch` (sticky keys) a key let go alone would latch
  // onto the stroke's key: one beyond the stroke's modifiers raises
  // core::Error naming it, and one the stroke needs does its part and is
  // left alone. With `keep`, another stroke follows at once: the keys held
  // on the user's own keyboards stay let go after this one. With
  // `into_element`, the focused program's grab for a popup on top raises
  // OwnPopupGrab (keyboard_grabbed.hpp).
  SetAside(Display* dpy, const ModifierKeys& mods, const std::bitset<256>& ours,
           const std::vector<unsigned>& modifiers, bool latch, bool read_ahead, bool keep,
           bool into_element = false);

  // The stroke's modifiers that it presses itself: not those the process
  // holds already, nor (with `latch`) those another client does.
  const std::vector<unsigned>& own() const { return own_; }
  // What before() and after() queue, at most, in bytes.
  size_t bytes() const;
  // Inside the grab, first: the look, then the other clients' keys let go.
  void before(Display* dpy);
  // Inside the grab, once the stroke's own modifiers are down, right before
  // its key: the look at the modifiers and group the key goes out with.
  void at_key(Display* dpy);
  // Inside the grab, after the stroke's own modifiers are up: the other
  // clients' keys pressed again.
  void after(Display* dpy);

 private:
  const ModifierKeys& mods_;
  std::bitset<256> ours_;
  unsigned mask_ = 0;     // the stroke's modifiers
  unsigned allowed_ = 0;  // and those of the keys the process holds
  std::bitset<256> aside_bits_;
  std::vector<OthersKey> aside_;  // in the order they are pressed again
  std::vector<unsigned> own_;
  bool grab_passed_ = false;
  bool keep_ = false;
};

// Sends the read of the keys down that the next stroke takes (SetAside's
// `read_ahead`), where a round trip or a write goes out anyway before that
// stroke: its answer comes in with them instead of costing a round trip of
// its own. A modifier that a person presses after the read is seen by the
// stroke's look, as one pressed after a read of the stroke's own is; so the
// read is sent only where nothing is waited for between it and the stroke.
void read_keys_ahead(Display* dpy);

// After a typing call's last stroke: settles its look (one round trip where
// its answer has not come in yet), as above, and gives back what the run
// left let go.
void settle_set_aside(Display* dpy);

// Where a run of strokes ends before a pause or a wait: presses again the
// keys of the user's own keyboards that its strokes left let go, those the
// person still holds. A few round trips where any were left; else nothing.
void give_back_set_aside(Display* dpy);

// Raises core::Error naming the modifier keys that other clients hold down
// beyond `own_mask` (the modifiers a stroke holds itself), for a stroke that
// cannot set them aside: `under` says why ("slow keys (300 ms)"); and
// KeyboardGrabbed as SetAside does (`into_element` too). One round trip.
void refuse_others_modifiers(Display* dpy, const ModifierKeys& mods, const std::bitset<256>& ours,
                             unsigned own_mask, const std::string& under, bool into_element = false);

}  // namespace qv::input
