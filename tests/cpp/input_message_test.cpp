// Message-mode input: synthetic events sent to one window, received by a
// plain Xlib window that listens for them (as Xlib and Tk programs do), and
// refused where no client listens.
#include "input_test_window.hpp"

#include <X11/keysym.h>

#include <thread>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"
#include "input/landing/message_input.hpp"
#include "input/pointer/pointer.hpp"

namespace qv::input {
namespace {

using qv::testing::InputWindow;

// Sends message-mode clicks, moves and key text to a window of the test's own and checks the
// events that come back on the test's connection. Tests that read events create the window first,
// so its old events are gone, then send, then collect with read_until and compare type, position,
// button and state. Two further tests check the failures: a window that selects no input, window
// 0, and an id whose window has been destroyed. The last test needs no display and checks the name
// lookups.
class MessageInput : public ::testing::Test {
 protected:
  qv::testing::DisplayPtr dpy = qv::testing::open_test_display();
};

TEST_F(MessageInput, ScreenPointsBecomeWindowPoints) {
  InputWindow win(dpy.get());
  EXPECT_EQ(window_point(win.id(), win.left + 12, win.top + 34), std::make_pair(12, 34));
  // Points left of or above the window come out negative; they are neither clamped to 0 nor
  // refused.
  EXPECT_EQ(window_point(win.id(), win.left - 5, win.top - 6), std::make_pair(-5, -6));
}

TEST_F(MessageInput, ClickTypesSendTheirButtonEventsWithoutMovingThePointer) {
  InputWindow win(dpy.get());
  // Parks the real pointer away from the points clicked below, so the check after the loop would
  // show any warp.
  move_to(5, 5, false, 0, {});
  const auto e = desktop::elements::Element::from_window(win.id());
  struct Case {
    ClickType type;
    int button;
    bool move_first;
    std::vector<int> events;
  };
  for (const Case& c : {Case{ClickType::Click, 1, false, {ButtonPress, ButtonRelease}},
                        Case{ClickType::Click, 3, true, {MotionNotify, ButtonPress, ButtonRelease}},
                        Case{ClickType::DoubleClick, 2, false,
                             {ButtonPress, ButtonRelease, ButtonPress, ButtonRelease}},
                        Case{ClickType::Down, 1, false, {ButtonPress}},
                        Case{ClickType::Up, 1, true, {MotionNotify, ButtonRelease}}}) {
    // Clears the events of the case before, since the whole list of types is compared.
    win.drain();
    message_click(e, win.id(), c.button, c.type, win.left + 40, win.top + 50, c.move_first, 0.01,
                  0.05, {});
    // With >= a surplus event still ends the wait, and then fails the comparison of types instead
    // of timing out.
    ASSERT_TRUE(win.read_until([&](const auto& evs) { return evs.size() >= c.events.size(); }));
    std::vector<int> types;
    for (const XEvent& ev : win.events) {
      types.push_back(ev.type);
      // The server sets send_event on what XSendEvent delivers, so a real button press would fail
      // here.
      EXPECT_TRUE(ev.xany.send_event);
      if (ev.type == ButtonPress || ev.type == ButtonRelease) {
        EXPECT_EQ(ev.xbutton.button, static_cast<unsigned>(c.button));
        // The same spot is carried twice: (40, 50) from the window's origin, and in the root
        // fields with left and top added.
        EXPECT_EQ(std::make_pair(ev.xbutton.x, ev.xbutton.y), std::make_pair(40, 50));
        EXPECT_EQ(std::make_pair(ev.xbutton.x_root, ev.xbutton.y_root),
                  std::make_pair(win.left + 40, win.top + 50));
      }
    }
    EXPECT_EQ(types, c.events) << "click type " << static_cast<int>(c.type);
  }
  EXPECT_EQ(cursor_pos(), std::make_pair(5, 5));
}

TEST_F(MessageInput, KeyTextBecomesKeyEventsWithTheHeldModifiersInTheirState) {
  InputWindow win(dpy.get());
  // Sent from another thread while the window reads, as an application
  // reads: the keycode lent to the CJK character keeps it only a moment.
  std::thread sender([&] {
    message_key_text(desktop::elements::Element::from_window(win.id()), win.id(),
                     "hI{Ctrl}s{Enter}中", 0, {});
  });
  const bool got = win.read_until(InputWindow::count_of(KeyPress, 5));
  // Joined before the ASSERT, which returns on failure: destroying a thread that is still joinable
  // would terminate the program.
  sender.join();
  ASSERT_TRUE(got);
  // Shift and Ctrl give no presses of their own; they show in the state of the others. The last
  // keysym is 0x01000000 plus the code point 0x4E2D.
  EXPECT_EQ(win.keysyms, (std::vector<KeySym>{XK_h, XK_I, XK_s, XK_Return, 0x01004E2D}));
  std::vector<unsigned> states;
  for (const XEvent& ev : win.of_type(KeyPress)) {
    EXPECT_TRUE(ev.xkey.send_event);
    states.push_back(ev.xkey.state);
  }
  // In order h, I, s, Enter and the CJK character: {Ctrl} holds for the s alone, so Enter is back
  // at 0.
  EXPECT_EQ(states, (std::vector<unsigned>{0, ShiftMask, ControlMask, 0, 0}));
  EXPECT_EQ(win.of_type(KeyRelease).size(), 5u);
}

TEST_F(MessageInput, NothingIsSentWhereNoClientListens) {
  InputWindow deaf(dpy.get(), false, 350, 350);
  // The calls that send one event or move report the refusal as false, while a whole click or text
  // throws core::Unsupported.
  EXPECT_FALSE(post_pointer(deaf.id(), PointerMessage::Down, 1, 10, 10));
  EXPECT_FALSE(post_key(deaf.id(), 0x41, true, 0));
  EXPECT_FALSE(message_move(deaf.id(), deaf.left + 10, deaf.top + 10));
  // A bare window has no accessible action to fall back on.
  const auto e = desktop::elements::Element::from_window(deaf.id());
  EXPECT_THROW(message_click(e, deaf.id(), 1, ClickType::Click, deaf.left + 10, deaf.top + 10,
                             false, 0.01, 0.05, {}),
               core::Unsupported);
  EXPECT_THROW(message_key_text(e, deaf.id(), "x", 0, {}), core::Unsupported);
}

TEST_F(MessageInput, ItRaisesForNoWindowAndForAWindowThatIsGone) {
  const auto root = desktop::elements::Element::root();
  EXPECT_THROW(window_point(0, 1, 1), core::NotFound);
  EXPECT_THROW(message_click(root, 0, 1, ClickType::Click, 1, 1, false, 0, 0, {}), core::NotFound);
  EXPECT_THROW(message_key_text(root, 0, "x", 0, {}), core::NotFound);
  // Keeps the id past the inner scope, which ends the window. A stale id gives ElementGone, while
  // id 0 above gives NotFound.
  Window gone = 0;
  {
    InputWindow win(dpy.get());
    gone = win.id();
  }
  EXPECT_THROW(window_point(gone, 1, 1), core::ElementGone);
  EXPECT_THROW(post_pointer(gone, PointerMessage::Move, 0, 1, 1), core::ElementGone);
}

TEST(MessageNames, AreCheckedWithAClearError) {
  EXPECT_EQ(click_type_named("dblclick"), ClickType::DoubleClick);
  EXPECT_EQ(pointer_message_named("hover"), PointerMessage::Hover);
  EXPECT_EQ(button_named("middle"), 2);
  // Names are matched with their case: "Click" and "Left" are refused.
  EXPECT_THROW(click_type_named("Click"), core::InvalidArgument);
  EXPECT_THROW(pointer_message_named("press"), core::InvalidArgument);
  EXPECT_THROW(button_named("Left"), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::input
