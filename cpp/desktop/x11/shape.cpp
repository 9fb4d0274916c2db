/*
 * Shapes overlay windows by replacing the bounding or input region of their outermost window, and
 * redirects a window so that its drawing can be read back. The shaping calls check the extension
 * first, then go through set_region. For show_ink, the pixels of one window become a list of
 * rectangles that is set as the bounding region of another.
 */
#include "desktop/x11/shape.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/drawable_pixels.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {
namespace {

// A 16-bit screen keeps 5 or 6 bits a channel: its background reads back a
// few steps away from the colour asked for. Anti-aliased edges that close to
// the background cannot be seen anyway.
constexpr int kBackgroundTolerance = 8;

void require_shapes(Display* dpy, bool input) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XShapeQueryExtension(dpy, &event_base, &error_base) ||
      !XShapeQueryVersion(dpy, &major, &minor)) {
    throw core::Unsupported("the X server has no window shapes");
  }
  // Input regions came with SHAPE 1.1.
  if (input && (major < 1 || (major == 1 && minor < 1))) {
    throw core::Unsupported("the X server has no input shapes");
  }
}

std::optional<Window> outermost(Display* dpy, WindowId id) {
  ErrorTrap trap(dpy);
  auto w = outermost_window(dpy, static_cast<Window>(id));
  if (trap.failed()) return std::nullopt;
  return w;
}

// ShapeSet replaces the earlier region instead of adding to it, so an empty list leaves nothing of
// the window in that region. YXBanded promises the server rectangles sorted by top, then left, in
// bands of equal top and height; a caller that passes others breaks that promise. A window that
// has gone makes this a silent no-op.
void set_region(Display* dpy, WindowId id, int kind, std::vector<XRectangle>& rects) {
  const auto w = outermost(dpy, id);
  if (!w) return;
  ErrorTrap trap(dpy);
  XShapeCombineRectangles(dpy, *w, kind, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, YXBanded);
  (void)trap.failed();
}

}  // namespace

void make_click_through(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  require_shapes(dpy, true);
  std::vector<XRectangle> none;
  set_region(dpy, id, ShapeInput, none);
}

bool draw_offscreen(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XCompositeQueryExtension(dpy, &event_base, &error_base) ||
      !XCompositeQueryVersion(dpy, &major, &minor)) {
    return false;
  }
  const auto w = outermost(dpy, id);
  if (!w) return false;
  // The trap covers the redirect alone, so a window destroyed after outermost() found it gives
  // false instead of an X error.
  ErrorTrap trap(dpy);
  XCompositeRedirectWindow(dpy, *w, CompositeRedirectAutomatic);
  return !trap.failed();
}

void show_nothing(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  require_shapes(dpy, false);
  std::vector<XRectangle> none;
  set_region(dpy, id, ShapeBounding, none);
}

int show_ink(WindowId target, WindowId drawn, Rgb background) {
  DisplayLock lock;
  Display* dpy = lock.display();
  require_shapes(dpy, false);
  const auto source = outermost(dpy, drawn);
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  {
    // An empty source is tested first, as it must not be dereferenced. The trap ends with this
    // block, before the pixels are read.
    ErrorTrap trap(dpy);
    if (!source ||
        !XGetGeometry(dpy, *source, &root, &x, &y, &width, &height, &border, &depth) ||
        trap.failed()) {
      throw core::ElementGone("the overlay's drawing has gone");
    }
  }
  // The area starts at (0, 0) of the source, so the rectangles are in its own coordinates and
  // serve the target unshifted only while both windows have the same layout.
  const core::Picture image =
      drawable_pixels(dpy, *source, {0, 0, static_cast<int>(width), static_cast<int>(height)});
  const std::vector<Rect> region = ink_region(image, background, kBackgroundTolerance);
  std::vector<XRectangle> rects;
  rects.reserve(region.size());
  for (const Rect& r : region) {
    rects.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                     static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)});
  }
  set_region(dpy, target, ShapeBounding, rects);
  // Counts what was asked for, even if the target had gone; 0 means that the region set was empty.
  return static_cast<int>(rects.size());
}

}  // namespace qv::desktop::x11
