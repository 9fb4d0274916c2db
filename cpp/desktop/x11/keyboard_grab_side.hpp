#pragma once
// Where another client's active grab of the keyboard is held, as the server
// tells the top-level window that has the focus when the grab begins. X
// names no grab's holder, but it sends that window a FocusOut (NotifyGrab)
// whose detail places the grab's window beside it: Ancestor or Virtual where
// the grab is held on a window above it (the root, or the window manager's
// frame), which no program holds for a menu of its own. xscreensaver takes
// the keyboard on the root some milliseconds before it says on the root that
// it locks, while nothing of it shows and the focused window still lies on
// top: just what the focused program's grab of its own window (a menu drawn
// inside it) looks like on the screen. Where keys follow the pointer
// (PointerRoot, where no window manager runs) the window under it is told
// only that the pointer's focus went, whatever window the grab is on; the
// root is told of every grab then, as the focus passes through it to the
// grab's window, and by the FocusIn's detail whether the grab is held on
// the root itself, which is watched too. Only the server's own events
// count: any client may send a window one.
//
// The events come to a connection of the watch's own, which selects them on
// the window from the first call that sends keys to it on, and on the roots
// from the process's first such call; a grab that began before that is told
// nothing of.
#include <X11/Xlib.h>

#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

// Watches the top-level window that key events reach while `focus` has the
// input focus (key_window in input_focus.hpp). Nothing is asked where the
// focus is the one watched already. Callers hold the DisplayLock.
void watch_keyboard_grabs(Display* dpy, Window focus);

// Whether the grab that the watched window `top` saw begin last, and not end,
// is held on a window above it, or a grab seen beginning on a root holds on.
// False where neither was seen. One round trip on the watch's connection.
bool keyboard_grabbed_above(WindowId top);

}  // namespace qv::desktop::x11
