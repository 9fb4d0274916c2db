#pragma once
// The gravity that a window asks the window manager to keep it by
// (WM_NORMAL_HINTS' win_gravity) and the place a request in that gravity
// names. A window manager keeps a window's place in the terms of its own
// gravity: openbox takes a request made in another gravity as given, keeps
// the place in that request's terms, and reads it later in the window's
// own (a restore puts a Static window off by its frame's sides, and the next
// request for the same corner looks done to it and moves nothing). So a
// request speaks the window's own gravity.
#include <X11/Xlib.h>

#include "desktop/x11/geometry.hpp"

namespace qv::desktop::x11 {

constexpr long kNorthWestGravity = NorthWestGravity;

// NorthWest where the window declares none, or a value that is no gravity.
// Callers hold the DisplayLock.
long window_gravity(Display* dpy, Window w);

struct GravityPoint {
  long gravity = kNorthWestGravity;
  long x = 0, y = 0;
};

// The point that a request in `gravity` names (ICCCM) for the window of
// geometry `g`, whose X border is `border` wide, to have the outer corner
// at (x, y), its frame's sides kept as they are. A window manager may
// reckon the middle gravities otherwise (openbox does), and one that took a
// border off reckons Static by the border it took off: the point is a
// first aim, exact for NorthWest and, where no border was taken off, for
// Static and the corners.
GravityPoint gravity_point(long gravity, const WindowGeometry& g, int border, int x, int y);

}  // namespace qv::desktop::x11
