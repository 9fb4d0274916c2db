#include "desktop/x11/geometry.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {
namespace {

// The frame window's own geometry, border included: what a window manager
// that does not declare its frame's sides leaves us.
std::optional<Rect> frame_window_rect(Display* dpy, Window frame) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy, frame, &root, &x, &y, &width, &height, &border, &depth)) {
    return std::nullopt;
  }
  const int b = static_cast<int>(border);
  return Rect{x, y, static_cast<int>(width) + 2 * b, static_cast<int>(height) + 2 * b};
}

}  // namespace

Rect screen_area(Display* dpy, Window root) {
  Window root_ret = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy, root, &root_ret, &x, &y, &w, &h, &border, &depth)) {
    throw core::Error("cannot read the screen's size");
  }
  return Rect{0, 0, static_cast<int>(w), static_cast<int>(h)};
}

ScreenSize screen_size() {
  DisplayLock lock;
  const Rect r = screen_area(lock.display(), lock.root());
  return ScreenSize{r.width, r.height};
}

std::optional<WindowGeometry> window_geometry(Display* dpy, Window w) {
  XWindowAttributes attrs{};
  if (w == 0 || !XGetWindowAttributes(dpy, w, &attrs)) return std::nullopt;
  return window_geometry(dpy, w, attrs);
}

std::optional<WindowGeometry> window_geometry(WindowId w) {
  DisplayLock lock;
  return window_geometry(lock.display(), static_cast<Window>(w));
}

std::optional<Margins> declared_sides(Display* dpy, Window w, const char* property) {
  const auto sides = bounded_cardinals(dpy, w, atom(dpy, property), 4, kMostWindowPixels);
  if (!sides) return std::nullopt;
  return Margins{static_cast<int>((*sides)[0]), static_cast<int>((*sides)[1]), static_cast<int>((*sides)[2]),
                 static_cast<int>((*sides)[3])};
}

std::optional<Rect> client_area(WindowId w) {
  DisplayLock lock;
  Display* dpy = lock.display();
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (w == 0 || !XGetGeometry(dpy, static_cast<Window>(w), &root, &x, &y, &width, &height, &border,
                              &depth) ||
      !XTranslateCoordinates(dpy, static_cast<Window>(w), root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Rect{x, y, static_cast<int>(width), static_cast<int>(height)};
}

Margins shadow_margins(WindowId w) {
  DisplayLock lock;
  return declared_sides(lock.display(), static_cast<Window>(w), "_GTK_FRAME_EXTENTS").value_or(Margins{});
}

std::optional<WindowGeometry> window_geometry(Display* dpy, Window w, const XWindowAttributes& attrs) {
  // The window's own x/y are relative to its parent, the frame under a
  // reparenting window manager: the corner comes from the view of its
  // screen's root (X translates no point between two screens).
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(dpy, w, attrs.root, 0, 0, &x, &y, &child)) return std::nullopt;

  WindowGeometry g;
  g.client = Rect{x, y, attrs.width, attrs.height};
  const int b = attrs.border_width;
  g.outer = Rect{x - b, y - b, attrs.width + 2 * b, attrs.height + 2 * b};
  // A window that is no child of the root sits in the window manager's
  // frame. A withdrawn window is back on the root and may still carry the
  // extents of its last frame, so they are believed only inside one.
  const auto place = tree_place(dpy, w);
  if (!place) return std::nullopt;
  if (place->parent == place->root || place->parent == 0) return g;
  // Sides that no frame could have (past what X carries, or written by
  // another client as -1) are none: the frame's own geometry then tells.
  if (const auto sides = declared_sides(dpy, w, "_NET_FRAME_EXTENTS")) {
    g.outer = Rect{g.outer.left - sides->left, g.outer.top - sides->top,
                   g.outer.width + sides->left + sides->right, g.outer.height + sides->top + sides->bottom};
  } else if (const auto frame = outermost_window(dpy, place->parent)) {
    if (auto r = frame_window_rect(dpy, *frame)) g.outer = *r;
  }
  return g;
}

namespace {

// A size that the window declares, when X could carry it.
bool sane_size(int v) { return v >= 0 && v <= kMostWindowPixels; }

}  // namespace

SizeSteps size_steps(Display* dpy, Window w) {
  SizeSteps s;
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(dpy, w, &hints, &supplied)) return s;
  // Any client may write the hints: a pair of which one side is past what X
  // carries counts as not declared.
  const bool has_min = (hints.flags & PMinSize) && sane_size(hints.min_width) && sane_size(hints.min_height);
  const bool has_base = (hints.flags & PBaseSize) && sane_size(hints.base_width) && sane_size(hints.base_height);
  if (has_min) {
    s.min_width = hints.min_width;
    s.min_height = hints.min_height;
  } else if (has_base) {
    s.min_width = hints.base_width;
    s.min_height = hints.base_height;
  }
  if (has_base) {
    s.base_width = hints.base_width;
    s.base_height = hints.base_height;
  } else {
    s.base_width = s.min_width;
    s.base_height = s.min_height;
  }
  if ((hints.flags & PMaxSize) && sane_size(hints.max_width) && sane_size(hints.max_height)) {
    s.max_width = hints.max_width;
    s.max_height = hints.max_height;
  }
  if ((hints.flags & PResizeInc) && sane_size(hints.width_inc) && sane_size(hints.height_inc)) {
    s.width_step = std::max(hints.width_inc, 1);
    s.height_step = std::max(hints.height_inc, 1);
  }
  return s;
}

namespace {

bool keeps_to_side(int asked, int got, int base, int step, int least, int most) {
  int wanted = std::max(asked, least);
  // A maximum below the minimum is no limit a window manager can keep to.
  if (most > 0 && most >= least) wanted = std::min(wanted, most);
  if (got == wanted) return true;
  return std::abs(got - wanted) < step && (got - base) % step == 0;
}

}  // namespace

bool keeps_to_steps(const SizeSteps& steps, int asked_width, int asked_height, int got_width,
                    int got_height) {
  return keeps_to_side(asked_width, got_width, steps.base_width, steps.width_step, steps.min_width,
                       steps.max_width) &&
         keeps_to_side(asked_height, got_height, steps.base_height, steps.height_step, steps.min_height,
                       steps.max_height);
}

}  // namespace qv::desktop::x11
