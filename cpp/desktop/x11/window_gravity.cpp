#include "desktop/x11/window_gravity.hpp"

#include <X11/Xutil.h>

namespace qv::desktop::x11 {
namespace {

// How far in from the frame's near side the point of a request lies along
// one axis: the reference point, on the window's own outer border, stays on
// the frame's matching one (none for the near side, the middle, the far
// side), or the window itself stays (Static).
long axis_offset(int side, int frame_start, int frame_length, int client_start, int client_length, int border) {
  const long spare = static_cast<long>(frame_length) - client_length - 2L * border;
  switch (side) {
    case 1: return spare / 2;
    case 2: return spare;
    case 3: return static_cast<long>(client_start) - frame_start - border;
    default: return 0;
  }
}

// The side of each axis that a gravity names: 0 near, 1 middle, 2 far, 3 the window's own place.
struct Sides {
  int horizontal, vertical;
};

Sides sides_of(long gravity) {
  switch (gravity) {
    case NorthGravity: return {1, 0};
    case NorthEastGravity: return {2, 0};
    case WestGravity: return {0, 1};
    case CenterGravity: return {1, 1};
    case EastGravity: return {2, 1};
    case SouthWestGravity: return {0, 2};
    case SouthGravity: return {1, 2};
    case SouthEastGravity: return {2, 2};
    case StaticGravity: return {3, 3};
    default: return {0, 0};
  }
}

}  // namespace

long window_gravity(Display* dpy, Window w) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(dpy, w, &hints, &supplied) || !(hints.flags & PWinGravity)) return kNorthWestGravity;
  return hints.win_gravity >= NorthWestGravity && hints.win_gravity <= StaticGravity ? hints.win_gravity
                                                                                    : kNorthWestGravity;
}

GravityPoint gravity_point(long gravity, const WindowGeometry& g, int border, int x, int y) {
  const Sides s = sides_of(gravity);
  return {gravity,
          x + axis_offset(s.horizontal, g.outer.left, g.outer.width, g.client.left, g.client.width, border),
          y + axis_offset(s.vertical, g.outer.top, g.outer.height, g.client.top, g.client.height, border)};
}

}  // namespace qv::desktop::x11
