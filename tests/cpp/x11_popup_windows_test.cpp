// The popup windows of a process: the test makes its windows on its own
// connection, as a program shows its menus.
// GoogleTest comes first: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/x11/popup_windows.hpp"

#include <algorithm>
#include <vector>

#include "x11_test_window.hpp"

namespace qv::desktop::x11 {
namespace {

using qv::testing::DisplayPtr;
using qv::testing::eventually;
using qv::testing::TestWindow;

std::vector<WindowId> ids_of(const std::vector<PopupWindow>& popups) {
  std::vector<WindowId> out;
  for (const auto& p : popups) out.push_back(p.id);
  return out;
}

bool listed(WindowId id) {
  const auto ids = ids_of(popup_windows(::getpid()));
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class X11PopupWindows : public ::testing::Test {
 protected:
  DisplayPtr dpy = qv::testing::open_test_display();
};

TEST_F(X11PopupWindows, MenusOfTheProcessTopmostFirst) {
  // This connection gets the ids of the last test's, whose windows the
  // window manager may still be letting go of, acting on their ids. It
  // handles events in order: once it has taken this window, it is done with
  // those, and the menus below keep what they are given.
  TestWindow typed(dpy.get(), {.title = "managed menu", .x = 500, .y = 300, .width = 140,
                               .height = 80, .window_type = "_NET_WM_WINDOW_TYPE_MENU"});
  ASSERT_TRUE(eventually([&] { return listed(typed.id()); }))
      << "a managed window typed as a menu is a popup window";
  TestWindow lower(dpy.get(), {.title = "menu", .x = 200, .y = 150, .width = 120, .height = 90,
                               .override_redirect = true});
  TestWindow upper(dpy.get(), {.title = "submenu", .x = 330, .y = 170, .width = 100, .height = 60,
                               .override_redirect = true});
  TestWindow normal(dpy.get(), {.title = "main window", .x = 100, .y = 100});

  const std::vector<PopupWindow> popups = popup_windows(::getpid());
  const std::vector<WindowId> ids = ids_of(popups);
  const auto at = [&](WindowId id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  ASSERT_LT(at(upper.id()), static_cast<long>(ids.size()));
  ASSERT_LT(at(lower.id()), static_cast<long>(ids.size()));
  EXPECT_LT(at(upper.id()), at(lower.id())) << "the topmost comes first";
  EXPECT_EQ(at(normal.id()), static_cast<long>(ids.size())) << "a normal window is no popup";
  const PopupWindow& menu = popups[static_cast<size_t>(at(lower.id()))];
  EXPECT_EQ(menu.geometry.client, (Rect{200, 150, 120, 90}));
  EXPECT_EQ(menu.shadow, Margins{});

  const auto others = ids_of(popup_windows(::getppid()));
  EXPECT_EQ(std::find(others.begin(), others.end(), upper.id()), others.end())
      << "another process's popups are not ours";
  EXPECT_TRUE(popup_windows(0).empty());

  XUnmapWindow(dpy.get(), upper.id());
  XSync(dpy.get(), False);
  EXPECT_FALSE(listed(upper.id())) << "a menu that is not shown";
  upper.destroy();
  EXPECT_FALSE(listed(upper.id()));
}

}  // namespace
}  // namespace qv::desktop::x11
