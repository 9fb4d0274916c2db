#pragma once
// Where X sends key events: the input focus, read as the window of a program
// rather than as the server's window id. A program puts the focus on its
// top-level window or on a child of it (Tk, Java), a window manager on its
// own windows when nothing is focused, and the server on PointerRoot or the
// root when the focused window went away; keys then go to the window under
// the pointer.
#include <X11/Xlib.h>

#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

// The focus window as the server answers it (None, PointerRoot or a window):
// one round trip. Callers hold the DisplayLock.
Window focus_window(Display* dpy);

// The top-level client window that key events reach while `focus` has the
// input focus: the window itself or its nearest ancestor that a window
// manager manages (WM_STATE), else its ancestor that is a child of the root
// (a window manager's own window, or a client without one). Under
// PointerRoot or the root, the same for the window under the pointer. 0 for
// None and for a window that has gone. Callers hold the DisplayLock.
WindowId key_window(Display* dpy, Window focus);

// Both, with the lock taken.
WindowId keyboard_window();

}  // namespace qv::desktop::x11
