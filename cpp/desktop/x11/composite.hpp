#pragma once
// A window's own contents through XComposite: once the window is redirected
// to off-screen storage, the parts that other windows cover keep their
// pixels. The caller holds the DisplayLock.
#include <X11/Xlib.h>

#include <optional>

#include "core/picture.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

// Redirects the window (for the rest of the session) unless this process
// did so before; answers whether it did now, so that the caller lets the
// application repaint into the new storage. False without the extension.
bool redirect_window(Display* dpy, Window window);

// The pixels of `area` (window coordinates, inside the window) of a window
// that redirect_window redirected. None without the extension, or when the
// window is not redirected after all (its id went to a new window since:
// the id is forgotten, and the next redirect_window redirects it).
std::optional<core::Picture> grab_redirected(Display* dpy, Window window, const Rect& area,
                                             const XWindowAttributes& attrs);

}  // namespace qv::desktop::x11
