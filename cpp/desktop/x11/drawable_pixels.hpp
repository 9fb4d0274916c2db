#pragma once
// Pixels of a drawable as 8-bit BGR, through shared memory (XShm) when the
// server offers it to us and XGetImage otherwise. The caller holds the
// DisplayLock and passes an area that lies inside the drawable.
#include <X11/Xlib.h>

#include "core/picture.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

// A root window's pixels are read only where they are the screen's
// (display_reach.hpp: core::Unsupported otherwise).
// `visual` and `depth` describe the drawable's pixels when they are not the
// screen's default ones (a pixmap of a window with its own visual).
core::Picture drawable_pixels(Display* dpy, Drawable drawable, const Rect& area, Visual* visual = nullptr,
                             int depth = 0);

// The conversion of a ZPixmap XImage of a true-colour visual (16, 24 or
// 32 bits per pixel, either byte order) to packed BGR.
core::Picture ximage_to_bgr(const XImage& image);

}  // namespace qv::desktop::x11
