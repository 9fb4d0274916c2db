#pragma once
// Another client's active grab of the keyboard. A screen locker holds it
// while the screen is locked, and takes every key for a letter of the
// user's password (Enter for the end of it); a program holds it while its
// menu is open (GTK 3 and Qt 5 do; Swing, which draws its menus inside its
// own window, does not), a window manager while its own menu shows. The
// server gives every key event, XTest's too, to the client that holds the
// grab, wherever the input focus is.
//
// X tells nobody that a grab is held, but answers a client that asks for
// one AlreadyGrabbed where another client holds it, before it looks at
// anything else. Asked for on a window of the engine's own that is never
// mapped, the grab is answered GrabNotViewable where nobody holds it: the
// engine never takes it, not even for a moment, which would send the
// focused window a FocusOut and a FocusIn (NotifyGrab, then NotifyUngrab)
// that its program may act on. The question is one request with no round
// trip of its own: it rides in the reads of the keys down that every
// keystroke makes (keymap_read_ahead.hpp, keymap_look.hpp).
#include <X11/Xlib.h>

#include <bitset>

#include "desktop/x11/grab_holder.hpp"

namespace qv::desktop::x11 {

// What a look at the keyboard found: the keys down, and whether another
// client held the keyboard grabbed.
struct KeyboardSeen {
  std::bitset<256> down;
  bool grabbed = false;
};

// The window of `dpy` that the question names: made on the connection's
// first question, never mapped. Callers hold the DisplayLock.
Window grab_question_window(Display* dpy);

// Whether another client holds the keyboard grabbed, asked on its own: one
// round trip, for a key that goes out alone (a key held down across calls).
// Callers hold the DisplayLock, but no server grab.
bool keyboard_grabbed_elsewhere(Display* dpy);

// Who holds the grab (grab_holder.hpp), once a question found it held, on
// the screen of the window that keys go to: with `above` where the focused
// window saw the grab begin on a window above it (keyboard_grab_side.hpp),
// which makes it another's, whatever shows. Takes the DisplayLock; a few
// round trips.
GrabHolder keyboard_grab();

}  // namespace qv::desktop::x11
