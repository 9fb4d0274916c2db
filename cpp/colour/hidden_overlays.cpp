/*
 * Makes overlay windows show nothing by giving them an empty bounding shape, and puts the former
 * shape back on destruction. The constructor climbs from each given window to its top-level one,
 * records that window's shape in hidden_ and empties it; the destructor walks the same records.
 * Both talk to the server under a display lock and an error trap, since a window may vanish
 * between two calls.
 */
#include "colour/hidden_overlays.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "desktop/x11/display.hpp"

namespace qv::colour {
namespace {

// What the windows beneath get to repaint what the overlay covered; the
// server paints the root's background at once.
constexpr auto kRepaintTime = std::chrono::milliseconds(150);

// The child of the root that holds `w`, or 0 when `w` is gone.
Window top_level(Display* dpy, Window root, Window w) {
  while (true) {
    Window root_ret = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, w, &root_ret, &parent, &children, &count)) return 0;
    // Only the parent matters here, but Xlib allocates the child list on each query and leaves
    // freeing it to the caller.
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

}  // namespace

HiddenOverlays::HiddenOverlays(const std::vector<unsigned long>& windows, const desktop::Rect& area) {
  if (windows.empty()) return;
  {
    // The lock and the trap end with this block, so neither is held during the wait below.
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(dpy, &event_base, &error_base)) return;
    desktop::x11::ErrorTrap trap(dpy);
    for (unsigned long id : windows) {
      const Window top = top_level(dpy, lock.root(), static_cast<Window>(id));
      XWindowAttributes attrs{};
      if (top == 0 || !XGetWindowAttributes(dpy, top, &attrs)) continue;
      const desktop::Rect at{attrs.x, attrs.y, attrs.width, attrs.height};
      if (attrs.map_state != IsViewable || desktop::intersect(at, area).width <= 0) continue;
      // Two given windows may share a top-level one. A second pass would read the shape already
      // emptied and record that as the one to restore.
      if (std::any_of(hidden_.begin(), hidden_.end(),
                      [&](const Hidden& h) { return h.window == top; })) {
        continue;
      }
      Hidden h;
      h.window = top;
      Bool bounding = False, clip = False;
      int bx = 0, by = 0, cx = 0, cy = 0;
      unsigned int bw = 0, bh = 0, cw = 0, ch = 0;
      // The call also succeeds for a window without a shape and reports its plain extents;
      // `bounding` tells the two apart.
      if (XShapeQueryExtents(dpy, top, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch) &&
          bounding) {
        int count = 0;
        XRectangle* rects = XShapeGetRectangles(dpy, top, ShapeBounding, &count, &h.ordering);
        h.shaped = true;
        // Sizes are unsigned in X but stored as short; the destructor's cast back restores them,
        // so 40000 is held as -25536 and returns as 40000.
        for (int i = 0; i < count; ++i) {
          h.rectangles.insert(h.rectangles.end(),
                              {rects[i].x, rects[i].y, static_cast<short>(rects[i].width),
                               static_cast<short>(rects[i].height)});
        }
        if (rects) XFree(rects);
      }
      // Zero rectangles set an empty region, whereas a mask of None, used in the destructor,
      // removes the shape altogether.
      XShapeCombineRectangles(dpy, top, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
      hidden_.push_back(std::move(h));
    }
    // A window that went away meanwhile hides nothing; nothing to report.
    (void)trap.failed();
  }
  if (!hidden_.empty()) std::this_thread::sleep_for(kRepaintTime);
}

HiddenOverlays::~HiddenOverlays() {
  if (hidden_.empty()) return;
  // An exception that left the destructor would end the program.
  try {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    desktop::x11::ErrorTrap trap(dpy);
    for (const Hidden& h : hidden_) {
      const auto w = static_cast<Window>(h.window);
      if (!h.shaped) {
        // Unshaped again, so that the window keeps following its own size.
        XShapeCombineMask(dpy, w, ShapeBounding, 0, 0, None, ShapeSet);
        continue;
      }
      std::vector<XRectangle> rects;
      // Each step takes a whole group of four; a shape recorded without rectangles is restored as
      // an empty one.
      for (std::size_t i = 0; i + 3 < h.rectangles.size(); i += 4) {
        rects.push_back(XRectangle{h.rectangles[i], h.rectangles[i + 1],
                                   static_cast<unsigned short>(h.rectangles[i + 2]),
                                   static_cast<unsigned short>(h.rectangles[i + 3])});
      }
      XShapeCombineRectangles(dpy, w, ShapeBounding, 0, 0, rects.data(),
                              static_cast<int>(rects.size()), ShapeSet, h.ordering);
    }
    (void)trap.failed();
  } catch (...) {
    // The display is gone: so are the overlays.
  }
}

}  // namespace qv::colour
