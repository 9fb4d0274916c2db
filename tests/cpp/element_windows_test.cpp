// Window actions on elements: they reach the X window of a top-level element
// (an AT-SPI frame or a bare window) and answer false for anything without
// one. Run under scripts/desktop.
#include "desktop/elements/windows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/x11/windows.hpp"
#include "sample_app.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::eventually;
using qv::testing::SampleApp;
using qv::testing::SampleOptions;
using qv::testing::unique_title;

// Each state is undone before the next one is tried, so a failure points at one action. Closing
// comes last because it ends the app.
TEST(ElementWindows, AFrameIsDrivenThroughItsWindow) {
  SampleApp app({unique_title("window actions")});
  const Element frame = app.window();
  const WindowId id = native_window_handle(frame);
  ASSERT_NE(id, 0u);

  ASSERT_TRUE(set_active(frame, 3.0));
  // Read without polling: set_active may return true only once the window is active. The pairs
  // below rely on the same rule.
  EXPECT_EQ(x11::active_window(), id);

  ASSERT_TRUE(maximize(frame));
  EXPECT_TRUE(is_maximized(frame));
  ASSERT_TRUE(restore(frame));
  EXPECT_FALSE(is_maximized(frame));

  ASSERT_TRUE(minimize(frame));
  EXPECT_TRUE(is_minimized(frame));
  // The same restore ends both states, maximized above and minimized here.
  ASSERT_TRUE(restore(frame));
  EXPECT_FALSE(is_minimized(frame));

  ASSERT_TRUE(set_topmost(frame, true, 3.0));
  EXPECT_TRUE(is_topmost(frame));
  ASSERT_TRUE(set_topmost(frame, false, 3.0));
  EXPECT_FALSE(is_topmost(frame));

  ASSERT_TRUE(move(frame, 240, 180, 3.0));
  ASSERT_TRUE(resize(frame, 520, 430, 3.0));
  // Position and size are those of the outer rectangle, the one client_window reports with the
  // frame included. That is why 520 x 430 comes back unchanged.
  EXPECT_EQ(x11::client_window(id)->rect, (Rect{240, 180, 520, 430}));

  ASSERT_TRUE(hide(frame));
  // Asks X directly, so that hide and show are not checked through the element layer that carried
  // them out.
  EXPECT_FALSE(x11::is_viewable(id));
  ASSERT_TRUE(show(frame));
  EXPECT_TRUE(x11::is_viewable(id));

  // The app quits when asked to close its window.
  ASSERT_TRUE(close(frame));
  // A true from close means that the request was made; the app may need longer to quit, so this is
  // polled.
  EXPECT_TRUE(eventually([&] { return !x11::window_exists(id); }));
}

TEST(ElementWindows, ABareWindowIsDrivenToo) {
  auto dpy = qv::testing::open_test_display();
  qv::testing::TestWindow w(dpy.get(), {.title = unique_title("bare actions")});
  // Waits until the window is known as an element; the next line then builds one straight from the
  // id, without an optional.
  ASSERT_TRUE(eventually([&] { return element_from_window(w.id()).has_value(); }));
  const Element e = Element::from_window(w.id());
  ASSERT_TRUE(set_topmost(e, true, 3.0));
  EXPECT_TRUE(x11::is_above(w.id()));
  ASSERT_TRUE(move(e, 330, 220, 3.0));
  EXPECT_EQ(bounding_rectangle(e).left, 330);
  ASSERT_TRUE(close(e));
  // Closing is a request sent as a client message. The test owns this window and does not act on
  // the request, so it checks that the message arrived, not that the window vanished.
  EXPECT_TRUE(w.client_message().has_value());
}

TEST(ElementWindows, ElementsWithoutAWindowAnswerFalse) {
  SampleApp app({unique_title("no window")});
  const Element widget = app.widget("ok_button");
  ASSERT_EQ(native_window_handle(widget), 0u);
  const WindowId frame_id = native_window_handle(app.window());
  // Kept for comparison at the end, to show that no call was passed on to the window around the
  // button.
  const Rect frame_before = x11::client_window(frame_id)->rect;

  // The button reports handle 0, but the desktop reports the root window. Refusing only a zero
  // handle would let these actions through to the root window.
  for (const Element& e : {widget, Element::root()}) {
    SCOPED_TRACE(e.kind() == Element::Kind::Root ? "the desktop" : "a button");
    // The lambdas hold e by reference, which is valid because the table is rebuilt in each round
    // of the loop. A timeout of 0.0 leaves no time for waiting.
    const std::vector<std::pair<const char*, std::function<bool()>>> actions{
        {"set_active", [&] { return set_active(e, 0.0); }},
        {"show", [&] { return show(e); }},
        {"hide", [&] { return hide(e); }},
        {"maximize", [&] { return maximize(e); }},
        {"minimize", [&] { return minimize(e); }},
        {"restore", [&] { return restore(e); }},
        {"is_maximized", [&] { return is_maximized(e); }},
        {"is_minimized", [&] { return is_minimized(e); }},
        {"is_topmost", [&] { return is_topmost(e); }},
        {"set_topmost", [&] { return set_topmost(e, true, 0.0); }},
        {"move", [&] { return move(e, 5, 5, 0.0); }},
        {"resize", [&] { return resize(e, 50, 50, 0.0); }},
        {"close", [&] { return close(e); }},
    };
    for (const auto& [name, action] : actions) EXPECT_FALSE(action()) << name;
  }
  // Nothing reached the window that holds the button.
  EXPECT_TRUE(x11::window_exists(frame_id));
  // A move to 5, 5 or a resize to 50 x 50 that reached the frame would show up here.
  EXPECT_EQ(x11::client_window(frame_id)->rect, frame_before);
  EXPECT_FALSE(x11::is_maximized(frame_id));
}

}  // namespace
}  // namespace qv::desktop::elements
