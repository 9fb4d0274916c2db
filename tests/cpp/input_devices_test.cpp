// Real input through XTest, received by a plain Xlib window on the test's
// own connection: buttons, moves, drags, the wheel, keys and key text.
#include "input_test_window.hpp"
#include "pinged_window.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "input/typing/keyboard.hpp"
#include "input/keys/keyboard_map.hpp"
#include "input/pointer/pointer.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {
namespace {

using qv::testing::InputWindow;

class RealInput : public ::testing::Test {
 protected:
  // On the one connection of the test windows that answer pings: the engine
  // knows such a window by its id and process, which another connection of
  // this process could make again for a window that answers differently.
  void SetUp() override { win = std::make_unique<InputWindow>(qv::testing::pinged_display()); }

  // Types on another thread while the window reads, as an application
  // reads while a script types: lent keycodes are only good until the
  // typist has seen them read. The window reads as a program does, late
  // perhaps, answering the pings that come after the keys until the typist
  // is done.
  void type_while_reading(const std::string& text, size_t presses, double interval = 0) {
    win->answer_pings();
    std::exception_ptr failed;
    std::atomic<bool> typed{false};
    std::thread typist([&] {
      try {
        type_key_text(text, interval, {});
      } catch (...) {
        failed = std::current_exception();
      }
      typed = true;
    });
    // Shift presses of characters lent on a second level come on top.
    win->read_until(
        [&](const std::vector<XEvent>&) {
          size_t n = 0;
          for (KeySym ks : win->keysyms) n += ks != XK_Shift_L;
          return n >= presses && typed;
        },
        30);
    typist.join();
    if (failed) std::rethrow_exception(failed);
  }

  qv::testing::DisplayPtr dpy = qv::testing::open_test_display();
  std::unique_ptr<InputWindow> win;
};

TEST_F(RealInput, EachButtonClicksWhereThePointerWasMoved) {
  for (int button : {kLeft, kMiddle, kRight}) {
    win->drain();
    const int x = win->left + 50 + button * 10, y = win->top + 40;
    move_to(x, y, false, 1, {});
    EXPECT_EQ(cursor_pos(), std::make_pair(x, y));
    click_here(button, {});
    ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonRelease, 1)));
    const auto press = win->of_type(ButtonPress);
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].xbutton.button, static_cast<unsigned>(button));
    EXPECT_EQ(press[0].xbutton.x, 50 + button * 10);
    EXPECT_EQ(press[0].xbutton.y, 40);
    EXPECT_FALSE(press[0].xbutton.send_event);
  }
}

TEST_F(RealInput, ButtonCodesOfTheKeyTablePressAndReleaseButtons) {
  move_to(win->left + 30, win->top + 30, false, 1, {});
  for (auto [vk, button] : {std::pair{0x01, 1}, std::pair{0x02, 3}, std::pair{0x04, 2}}) {
    win->drain();
    press_key(vk, {});
    ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonPress, 1)));
    EXPECT_TRUE(win->of_type(ButtonRelease).empty());
    release_key(vk, {});
    ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonRelease, 1)));
    EXPECT_EQ(win->of_type(ButtonPress)[0].xbutton.button, static_cast<unsigned>(button));
    EXPECT_EQ(win->of_type(ButtonRelease)[0].xbutton.button, static_cast<unsigned>(button));
  }
}

TEST_F(RealInput, TheWheelTurnsButtonsFourAndFive) {
  move_to(win->left + 100, win->top + 100, false, 1, {});
  wheel(3, true, 0, {});
  wheel(2, false, 0.01, {});
  wheel(0, true, 0, {});
  ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonRelease, 5)));
  std::vector<unsigned> buttons;
  for (const XEvent& e : win->of_type(ButtonPress)) buttons.push_back(e.xbutton.button);
  EXPECT_EQ(buttons, (std::vector<unsigned>{5, 5, 5, 4, 4}));
}

TEST_F(RealInput, DragHoldsTheButtonAlongTheWayAndReleasesAtTheEnd) {
  drag(kLeft, win->left + 20, win->top + 20, win->left + 300, win->top + 200, 1, {});
  ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonRelease, 1)));
  const auto press = win->of_type(ButtonPress);
  const auto release = win->of_type(ButtonRelease);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(std::make_pair(press[0].xbutton.x, press[0].xbutton.y), std::make_pair(20, 20));
  EXPECT_EQ(std::make_pair(release[0].xbutton.x, release[0].xbutton.y), std::make_pair(300, 200));
  int held_moves = 0;
  for (const XEvent& e : win->of_type(MotionNotify)) held_moves += (e.xmotion.state & Button1Mask) != 0;
  EXPECT_GT(held_moves, 3);
}

TEST_F(RealInput, DragReleasesTheButtonWhenInterrupted) {
  int calls = 0;
  auto stop_soon = [&] {
    if (++calls > 3) throw core::Interrupted();
  };
  EXPECT_THROW(drag(kLeft, win->left + 20, win->top + 20, win->left + 300, win->top + 200, 0.2,
                    stop_soon),
               core::Interrupted);
  ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonRelease, 1)));
  EXPECT_EQ(win->of_type(ButtonPress).size(), 1u);
}

struct AbsolutePoint {
  double fx, fy;
};

TEST_F(RealInput, AbsoluteMouseEventsLandOnThePixelTheyWereComputedFrom) {
  const auto [w, h] = qv::desktop::x11::screen_size();
  for (auto p : {AbsolutePoint{0, 0}, AbsolutePoint{0.5, 0.5}, AbsolutePoint{0.999, 0.999},
                 AbsolutePoint{0.123, 0.456}}) {
    const int x = static_cast<int>(w * p.fx), y = static_cast<int>(h * p.fy);
    mouse_event(kMove | kAbsolute, x * 65535 / w, y * 65535 / h, 0, {});
    EXPECT_EQ(cursor_pos(), std::make_pair(x, y)) << p.fx << "," << p.fy;
  }
}

TEST_F(RealInput, MouseEventWithoutMoveActsWhereThePointerIs) {
  move_to(win->left + 60, win->top + 70, false, 1, {});
  win->drain();
  mouse_event(kLeftDown | kLeftUp | kAbsolute, 0, 0, 0, {});
  mouse_event(kWheel, 0, 0, -240, {});
  ASSERT_TRUE(win->read_until(InputWindow::count_of(ButtonRelease, 3)));
  EXPECT_EQ(cursor_pos(), std::make_pair(win->left + 60, win->top + 70));
  std::vector<unsigned> buttons;
  for (const XEvent& e : win->of_type(ButtonPress)) buttons.push_back(e.xbutton.button);
  EXPECT_EQ(buttons, (std::vector<unsigned>{1, 5, 5}));
}

TEST_F(RealInput, KeyTextArrivesAsTheKeysymsWritten) {
  std::vector<unsigned> spare_before;
  {
    desktop::x11::DisplayLock lock;
    spare_before = KeyboardMap::fetch(lock.display()).spare_keycodes();
  }
  type_while_reading("aB{Ctrl}c{F5}{NUMPAD7}é中😀", 8);
  const std::vector<KeySym> want = {XK_a, XK_B, XK_c, XK_F5, XK_KP_7, XK_eacute, 0x01004E2D,
                                    0x0101F600};
  std::vector<KeySym> typed;
  std::vector<unsigned> states;
  const auto presses = win->of_type(KeyPress);
  for (size_t i = 0; i < presses.size(); ++i) {
    const KeySym ks = win->keysyms[i];
    if (ks == XK_Shift_L || ks == XK_Control_L) continue;
    typed.push_back(ks);
    states.push_back(presses[i].xkey.state & (ShiftMask | ControlMask));
  }
  EXPECT_EQ(typed, want);
  // Control only where it was written; Shift where the keysym sits on the
  // second level (B, and half the characters typed on lent keycodes).
  std::vector<unsigned> control;
  for (unsigned st : states) control.push_back(st & ControlMask);
  EXPECT_EQ(control, (std::vector<unsigned>{0, 0, ControlMask, 0, 0, 0, 0, 0}));
  EXPECT_EQ(states[0] & ShiftMask, 0u);
  EXPECT_EQ(states[1] & ShiftMask, static_cast<unsigned>(ShiftMask));

  // The keycodes lent to the characters are empty again.
  desktop::x11::DisplayLock lock;
  const KeyboardMap after = KeyboardMap::fetch(lock.display());
  for (KeySym ks : {KeySym{XK_eacute}, KeySym{0x01004E2D}, KeySym{0x0101F600}}) {
    EXPECT_FALSE(after.find(ks).has_value()) << std::hex << ks;
  }
  EXPECT_EQ(after.spare_keycodes(), spare_before);
}

TEST_F(RealInput, MoreCharactersThanSpareKeycodesStillArriveInOrder) {
  size_t spare = 0;
  {
    desktop::x11::DisplayLock lock;
    spare = KeyboardMap::fetch(lock.display()).spare_keycodes().size();
  }
  ASSERT_GT(spare, 0u);
  // Two characters fit on a spare keycode; these need more than one batch.
  std::u32string text;
  for (size_t i = 0; i < 2 * spare + 10; ++i) text.push_back(static_cast<char32_t>(0x4E00 + i));
  text += U"一二";  // back to the first ones, lent anew
  type_while_reading(qv::core::encode_utf8(text), text.size());
  std::vector<KeySym> typed;
  for (KeySym ks : win->keysyms) {
    if (ks != XK_Shift_L) typed.push_back(ks);
  }
  ASSERT_EQ(typed.size(), text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(typed[i], 0x01000000u + text[i]) << "character " << i;
  }
}

TEST_F(RealInput, PrintScreenPressesThePrintKey) {
  // The test desktop's window manager binds Print; a grab of our own keeps
  // the key for this window; a grab's events go to the connection that grabs.
  ASSERT_EQ(XGrabKeyboard(win->display(), win->id(), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime),
            GrabSuccess);
  send_key(0x2A, {});
  const bool got = win->read_until(InputWindow::count_of(KeyPress, 1));
  XUngrabKeyboard(win->display(), CurrentTime);
  XSync(win->display(), False);
  ASSERT_TRUE(got);
  EXPECT_EQ(win->keysyms[0], KeySym{XK_Print});
}

// After a stroke fails or is interrupted, no key it pressed is down and no
// keycode keeps a lent keysym.
TEST_F(RealInput, AnInterruptedTypingLeavesNoKeyDownAndNoLentKeycode) {
  int calls = 0;
  auto stop_soon = [&] {
    if (++calls > 3) throw core::Interrupted();
  };
  EXPECT_THROW(type_key_text("{Ctrl}{Shift}中{Alt}文{Ctrl}字{Shift}x{Ctrl}y", 0.02, stop_soon),
               core::Interrupted);
  char keys[32];
  XQueryKeymap(dpy.get(), keys);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(keys[i], 0) << "keycodes " << i * 8 << ".." << i * 8 + 7;
  desktop::x11::DisplayLock lock;
  const KeyboardMap map = KeyboardMap::fetch(lock.display());
  EXPECT_FALSE(map.find(0x01004E2D).has_value());
  EXPECT_FALSE(map.find(0x01006587).has_value());
}

TEST_F(RealInput, AKeyTheKeyboardLacksCannotBeHeldDown) {
  // VK_KANA's keysym is on no key of a US keyboard; holding it would need a
  // keycode lent across calls.
  EXPECT_THROW(press_key(0x15, {}), core::Unsupported);
  EXPECT_THROW(press_key(0x07, {}), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::input
