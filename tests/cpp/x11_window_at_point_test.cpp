// What lies at a point of the screen, read while another client's windows
// come and go there.
// GoogleTest comes first: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include "desktop/x11/window_at_point.hpp"

#include <atomic>
#include <thread>

#include "x11_test_window.hpp"

namespace qv::desktop::x11 {
namespace {

using qv::testing::TestWindow;

TEST(X11WindowAtPoint, ATooltipDestroyedWhileItIsReadIsGoneNotAPopup) {
  // A toolkit destroys a tooltip it hides (Qt does): read between the
  // window's attributes and its type, the window must not count as a popup
  // of no known type, which covers the point for good.
  std::atomic<bool> stop{false};
  std::thread shower([&] {
    const auto own = qv::testing::open_test_display();
    while (!stop) {
      TestWindow tip(own.get(), {.title = "tip", .x = 600, .y = 500, .width = 80, .height = 40,
                                 .override_redirect = true,
                                 .window_type = "_NET_WM_WINDOW_TYPE_TOOLTIP"});
    }
  });
  int tooltips = 0, popups = 0;
  for (int i = 0; i < 4000; ++i) {
    if (const auto there = top_window(windows_at(0, 620, 520, 0).top)) {
      tooltips += there->tooltip;
      popups += there->popup && !there->tooltip;
    }
  }
  stop = true;
  shower.join();
  EXPECT_GT(tooltips, 0) << "the tooltip was never there to be read";
  EXPECT_EQ(popups, 0) << "a tooltip read as it went was taken for a popup " << popups << " times";
}

}  // namespace
}  // namespace qv::desktop::x11
