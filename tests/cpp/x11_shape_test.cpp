// Overlay shapes on the test desktop: windows made on the test's own
// connection, shaped through the engine's.
#include "desktop/x11/shape.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "x11_test_window.hpp"

#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

#include "core/errors.hpp"
#include "desktop/x11/windows.hpp"
#include "image/screen_capture.hpp"

namespace qv::desktop::x11 {
namespace {

using qv::testing::DisplayPtr;
using qv::testing::eventually;
using qv::testing::TestWindow;
using qv::testing::WindowOptions;

std::vector<Rect> region(Display* d, Window w, int kind) {
  int count = -1, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, w, kind, &count, &ordering);
  std::vector<Rect> out;
  for (int i = 0; i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return out;
}

// Colour of one screen pixel as 0xRRGGBB.
unsigned long screen_pixel(int x, int y) {
  const core::Picture image = image::grab_screen({x, y, 1, 1});
  return (static_cast<unsigned long>(image.pixels[2]) << 16) | (image.pixels[1] << 8) |
         image.pixels[0];
}

class X11Shape : public ::testing::Test {
 protected:
  DisplayPtr dpy = qv::testing::open_test_display();

  Window window_under(int x, int y) {
    Display* d = dpy.get();
    const Window root = DefaultRootWindow(d);
    XWarpPointer(d, None, root, 0, 0, 0, 0, x, y);
    XSync(d, False);
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
    return child;
  }
};

TEST_F(X11Shape, ClickThroughEmptiesTheOutermostWindowsInputShape) {
  TestWindow w(dpy.get(), {.x = 500, .y = 400, .width = 200, .height = 150, .override_redirect = true});
  ASSERT_TRUE(eventually([&] { return is_viewable(w.id()); }));
  ASSERT_EQ(window_under(600, 475), w.id());
  // A child stands for the toolkit's inner window: the wrapper takes the shape.
  Display* d = dpy.get();
  const Window child = XCreateSimpleWindow(d, w.id(), 0, 0, 200, 150, 0, 0, 0);
  XMapWindow(d, child);
  XSync(d, False);

  make_click_through(child);
  EXPECT_TRUE(region(d, w.id(), ShapeInput).empty());
  EXPECT_NE(window_under(600, 475), w.id()) << "the pointer still lands on the window";
  EXPECT_TRUE(is_viewable(w.id())) << "still shown";
}

TEST_F(X11Shape, ShowsOnlyTheInkOfItsOffscreenTwin) {
  Display* d = dpy.get();
  constexpr unsigned long kBelow = 0x2080c0, kFace = 0xd9d9d9, kInk = 0xff0000;
  TestWindow below(d, {.x = 300, .y = 300, .width = 300, .height = 200, .rgb = kBelow,
                       .override_redirect = true});
  // Off the screen, as the status line keeps its twin: drawn all the same.
  TestWindow twin(d, {.x = -4000, .y = 300, .width = 200, .height = 100, .rgb = kFace,
                      .override_redirect = true});
  ASSERT_TRUE(draw_offscreen(twin.id()));
  TestWindow overlay(d, {.x = 320, .y = 320, .width = 200, .height = 100, .rgb = kFace,
                         .override_redirect = true});
  ASSERT_TRUE(eventually([&] { return is_viewable(overlay.id()) && is_viewable(twin.id()); }));
  XClearWindow(d, twin.id());
  GC gc = XCreateGC(d, twin.id(), 0, nullptr);
  XSetForeground(d, gc, kInk);
  XFillRectangle(d, twin.id(), gc, 10, 20, 30, 5);
  XFillRectangle(d, twin.id(), gc, 100, 20, 4, 5);
  XFreeGC(d, gc);
  XSync(d, False);
  ASSERT_TRUE(eventually([&] { return screen_pixel(310, 310) == kBelow; })) << "the window below is not shown";

  EXPECT_EQ(show_ink(overlay.id(), twin.id(), {0xd9, 0xd9, 0xd9}), 2);
  EXPECT_EQ(region(d, overlay.id(), ShapeBounding),
            (std::vector<Rect>{{10, 20, 30, 5}, {100, 20, 4, 5}}));
  EXPECT_TRUE(eventually([&] { return screen_pixel(330, 330) == kBelow; }))
      << "the overlay's face still hides the window below";
  EXPECT_EQ(screen_pixel(335, 342), kFace) << "the inked part shows the overlay";

  show_nothing(overlay.id());
  EXPECT_TRUE(region(d, overlay.id(), ShapeBounding).empty());
  EXPECT_TRUE(eventually([&] { return screen_pixel(335, 342) == kBelow; }));
  EXPECT_TRUE(is_viewable(overlay.id())) << "still mapped";
}

// A compositing manager takes the drawing of every window of the screen into
// its own hands, which the server grants one client only: a twin drawn off
// the screen must leave it free to start, also when it starts afterwards.
TEST_F(X11Shape, ACompositingManagerCanStartWhileATwinIsDrawnOffTheScreen) {
  Display* d = dpy.get();
  TestWindow twin(d, {.x = -4000, .y = 300, .width = 200, .height = 100, .override_redirect = true});
  ASSERT_TRUE(draw_offscreen(twin.id()));
  ASSERT_TRUE(eventually([&] { return is_viewable(twin.id()); }));

  // The manager's connection is the test's own: its errors are caught here
  // rather than ending the test program.
  DisplayPtr manager = qv::testing::open_test_display();
  Display* m = manager.get();
  static int error_code;
  error_code = 0;
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
    error_code = e->error_code;
    return 0;
  });
  XCompositeRedirectSubwindows(m, DefaultRootWindow(m), CompositeRedirectManual);
  XSync(m, False);
  EXPECT_EQ(error_code, 0) << "the server refused the compositing manager the screen";
  XCompositeUnredirectSubwindows(m, DefaultRootWindow(m), CompositeRedirectManual);
  XSync(m, False);
  XSetErrorHandler(previous);
}

TEST_F(X11Shape, GoneWindows) {
  TestWindow w(dpy.get(), {.override_redirect = true});
  const WindowId alive = w.id();
  TestWindow gone_window(dpy.get(), {.override_redirect = true});
  const WindowId gone = gone_window.id();
  gone_window.destroy();
  EXPECT_NO_THROW(make_click_through(gone));
  EXPECT_NO_THROW(show_nothing(gone));
  EXPECT_FALSE(draw_offscreen(gone));
  EXPECT_THROW(show_ink(alive, gone, {}), core::ElementGone);
  EXPECT_NO_THROW(show_ink(gone, alive, {}));
}

}  // namespace
}  // namespace qv::desktop::x11
