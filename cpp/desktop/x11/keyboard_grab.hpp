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
#include <optional>

#include "desktop/x11/window_at_point.hpp"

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

// Who holds the grab as the screen tells it, once a question found it held:
// the window on top of the screen of the focused window that may hold a
// grab (grab_top in pointer_grab.hpp: a notification that came over a menu
// holds none), and whether the program whose
// window has the keyboard focus holds it, as pointer_grab tells a program's
// grab of the pointer: its popup (its open menu) or that window itself (a
// menu drawn inside it) on top. A program that grabs the keyboard shows on
// top what it grabs it for, and so does a screen locker; a client that
// grabs it and shows nothing over the focused window passes for its
// program, since nothing tells them apart. But xscreensaver takes the
// keyboard before anything of it shows (it fades the screen out first, for
// a second or more, the focused window still on top): where it says on the
// root that it has locked or blanked the screen (its _SCREENSAVER_STATUS)
// while it runs, the grab is its own, unless a popup of the focused program
// lies on top. And a locker that shows nothing (xtrlock) grabs it on an
// input-only window of its own, which a window mapped after it covers: where
// the program's own grab would be told by anything but its open menu, a
// shown input-only override-redirect window of another process than that
// program's, the window manager's and ours is taken for the holder
// (`hidden`), wherever it lies (hidden_taker.hpp). Where the focused window
// saw the grab begin on a window above it, the grab is another's, whatever
// shows. Takes the DisplayLock; a few round trips.
struct KeyboardGrab {
  std::optional<TopWindow> top;
  std::optional<TopWindow> hidden;  // an input-only window of another program, under the top
  bool focused_program = false;
  bool top_menu = false;       // the top is typed as a menu or combo list (popup_windows.hpp)
  // The top is a popup of the window manager's own (session/window_manager.hpp):
  // its menu, which it grabs the keyboard for on the root.
  bool window_manager_menu = false;
  bool covers_screen = false;  // the top covers the whole screen: a screen locker, as a rule
  // The grab is held on a window above the focused one (the root, or its
  // frame), as the focused window saw it begin (keyboard_grab_side.hpp).
  bool above = false;
  // What locked the screen, in the words of a refusal: "xscreensaver has
  // locked the screen", or where no menu of the focused program lies on top,
  // what the session says locked it (session/screen_lock.hpp).
  const char* screen_saver = nullptr;
};
KeyboardGrab keyboard_grab();

}  // namespace qv::desktop::x11
