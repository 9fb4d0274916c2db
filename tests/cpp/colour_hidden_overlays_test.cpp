/*
 * Checks against a live X display that HiddenOverlays empties the bounding shape of overlays
 * overlapping an area and puts the shape back when it is destroyed. The fixture supplies the
 * connection and the window options, and shape_of asks the server for the shape before, during and
 * after the object's life.
 */
#include "x11_test_window.hpp"  // gtest before the X11 headers

#include <X11/extensions/shape.h>

#include <vector>

#include "colour/hidden_overlays.hpp"

namespace qv::colour {
namespace {

using qv::testing::TestWindow;
using qv::testing::WindowOptions;

// Both fields are needed: a window without a shape of its own still reports a rectangle, so only
// the flag tells it from a shaped one.
struct Shape {
  bool shaped = false;
  std::vector<XRectangle> rects;
};

Shape shape_of(Display* dpy, Window w) {
  Shape s;
  Bool bounding = False, clip = False;
  int bx, by, cx, cy;
  unsigned int bw, bh, cw, ch;
  XShapeQueryExtents(dpy, w, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
  s.shaped = bounding;
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
  // The rectangles are copied before Xlib's array is freed; a count of 0 copies nothing.
  s.rects.assign(r, r + count);
  if (r) XFree(r);
  return s;
}

// XRectangle is a C struct without an equality operator, so the fields are compared one by one, in
// list order.
bool same(const std::vector<XRectangle>& a, const std::vector<XRectangle>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
        a[i].height != b[i].height) {
      return false;
    }
  }
  return true;
}

class HiddenOverlaysTest : public ::testing::Test {
 protected:
  qv::testing::DisplayPtr dpy = qv::testing::open_test_display();
  // Override-redirect keeps the window manager from moving or framing the window, so it stays at
  // the position the overlap depends on.
  WindowOptions overlay() {
    WindowOptions o;
    o.override_redirect = true;
    o.x = 0, o.y = 0, o.width = 400, o.height = 30;
    return o;
  }
  // A failed assertion leaves just this helper, and the calling test runs on.
  void wait_viewable(Window w) {
    ASSERT_TRUE(qv::testing::eventually([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(dpy.get(), w, &a) && a.map_state == IsViewable;
    }));
  }
};

TEST_F(HiddenOverlaysTest, HidesOverlappingOverlaysAndGivesThemTheirShapeBack) {
  TestWindow plain(dpy.get(), overlay());
  WindowOptions o = overlay();
  o.x = 500;
  TestWindow shaped(dpy.get(), o);
  XRectangle letters[] = {{2, 3, 10, 12}, {20, 3, 8, 12}};
  XShapeCombineRectangles(dpy.get(), shaped.id(), ShapeBounding, 0, 0, letters, 2, ShapeSet,
                          Unsorted);
  XSync(dpy.get(), False);
  wait_viewable(plain.id());
  wait_viewable(shaped.id());
  const Shape before = shape_of(dpy.get(), shaped.id());
  ASSERT_TRUE(before.shaped);
  {
    // The area covers both windows, x 0 to 400 and 500 to 900. The block ends the object's life
    // before the shapes are read again.
    const HiddenOverlays hidden({plain.id(), shaped.id()}, desktop::Rect{0, 0, 1000, 100});
    EXPECT_TRUE(shape_of(dpy.get(), plain.id()).rects.empty());
    EXPECT_TRUE(shape_of(dpy.get(), shaped.id()).rects.empty());
  }
  EXPECT_FALSE(shape_of(dpy.get(), plain.id()).shaped);  // follows its size again
  const Shape after = shape_of(dpy.get(), shaped.id());
  EXPECT_TRUE(after.shaped);
  EXPECT_TRUE(same(after.rects, before.rects));
}

TEST_F(HiddenOverlaysTest, LeavesOverlaysAwayFromTheAreaAndWindowsThatAreGone) {
  TestWindow strip(dpy.get(), overlay());
  wait_viewable(strip.id());
  TestWindow gone(dpy.get(), overlay());
  const Window gone_id = gone.id();
  gone.destroy();
  XSync(dpy.get(), False);
  // The strip covers y 0 to 30 and the area begins at 500, so its shape must stay untouched. The
  // destroyed window's id must not disturb this.
  const HiddenOverlays hidden({strip.id(), gone_id}, desktop::Rect{0, 500, 100, 100});
  EXPECT_FALSE(shape_of(dpy.get(), strip.id()).shaped);
  EXPECT_FALSE(shape_of(dpy.get(), strip.id()).rects.empty());
}

}  // namespace
}  // namespace qv::colour
