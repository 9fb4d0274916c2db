#pragma once
// A window's own contents through XComposite: once the window is redirected
// to off-screen storage, the parts that other windows cover keep their
// pixels. The caller holds the DisplayLock.
#include <X11/Xlib.h>

#include "desktop/screen_capture.hpp"

namespace qv::desktop::x11 {

// Whether `window` still needs the repaint that follows its first
// redirection; redirects it (for the rest of the session) when it was not.
bool redirect_window(Display* dpy, Window window);

// The pixels of `area` (window coordinates, inside the window) of a
// redirected window; without the extension, what the window shows on screen.
Image grab_window_contents(Display* dpy, Window window, const Rect& area);

}  // namespace qv::desktop::x11
