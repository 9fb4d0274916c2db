#include "input/pointer/pointer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/display_reach.hpp"
#include "desktop/x11/screens.hpp"
#include "input/keys/xtest_device.hpp"
#include "input/pointer/pointer_buttons.hpp"
#include "input/pointer/pointer_grabbed.hpp"
#include "input/pointer/pointer_turn.hpp"
#include "input/records/held_input.hpp"

namespace qv::input {

namespace {

constexpr double kStepSeconds = 0.01;
constexpr double kPixelsPerSecond = 2000;  // gliding pace at speed 1

void check_speed(double speed) {
  if (std::isnan(speed)) throw core::InvalidArgument("the move speed is not a number");
}

// The gliding path from (x0, y0): `step` to points every kStepSeconds along
// the straight line, the last one (x, y). A speed of 0 or less jumps.
void glide(int x0, int y0, int x, int y, double speed, const core::InterruptCheck& check,
           const std::function<void(int, int)>& step) {
  check_speed(speed);
  if (speed <= 0 || std::isinf(speed)) {
    step(x, y);
    return;
  }
  const double distance = std::hypot(x - x0, y - y0);
  const double seconds = std::clamp(distance / kPixelsPerSecond, 0.1, 1.0) / speed;
  const int steps = std::max(1, static_cast<int>(seconds / kStepSeconds));
  for (int i = 1; i < steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    step(static_cast<int>(std::lround(x0 + (x - x0) * f)),
         static_cast<int>(std::lround(y0 + (y - y0) * f)));
    core::interruptible_sleep(kStepSeconds, check);
  }
  step(x, y);
}

desktop::Rect pointer_screen_rect() {
  return desktop::x11::screen_rect(desktop::x11::pointer_screen());
}

void require_on_screen(int x, int y) {
  const desktop::Rect screen = pointer_screen_rect();
  if (!on_screen(x, y, screen)) throw_off_screen(x, y, screen, "");
  desktop::x11::require_pointer_reach(x, y);
}

void move_where_the_pointer_is(int x, int y, bool smooth, double speed,
                               const core::InterruptCheck& check) {
  if (smooth) {
    const auto [x0, y0] = cursor_pos();
    glide(x0, y0, x, y, speed, check, xtest::motion);
  } else {
    xtest::motion(x, y);
  }
  xtest::sync();
}

}  // namespace

int button_named(std::string_view name) {
  if (name == "left") return kLeft;
  if (name == "right") return kRight;
  if (name == "middle") return kMiddle;
  throw core::InvalidArgument("unknown mouse button \"" + std::string(name) +
                              "\": it can be \"left\", \"right\" or \"middle\"");
}

std::pair<int, int> cursor_pos() {
  const PointerState state = pointer_state();
  return {state.x, state.y};
}

bool on_screen(int x, int y, const desktop::Rect& screen) { return desktop::holds(screen, x, y); }

void throw_off_screen(int x, int y, const desktop::Rect& screen, const std::string& subject) {
  throw core::InvalidArgument((subject.empty() ? "" : subject + ": ") + "the point (" +
                              std::to_string(x) + ", " + std::to_string(y) +
                              ") lies off " + (subject.empty() ? "the" : "its") + " screen (" +
                              std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                              "), and the pointer goes to no other pixel in its place");
}

// A move goes out in the scripts' turn at the pointer: another script's
// click in the middle of its delivery, or its button held, would otherwise
// be carried off (pointer_turn.hpp).
void move_to(int x, int y, bool smooth, double speed, const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  PointerTurn turn;
  turn.take([&] { require_on_screen(x, y); }, check);
  move_where_the_pointer_is(x, y, smooth, speed, check);
}

void move_to_on_screen(int screen, int x, int y, bool smooth, double speed,
                       const core::InterruptCheck& check, PointerTurn* held) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  PointerTurn own;
  PointerTurn& turn = held ? *held : own;
  int on = 0;
  turn.take([&] { on = desktop::x11::pointer_screen(); }, check);
  if (screen == on) {
    move_where_the_pointer_is(x, y, smooth, speed, check);
    return;
  }
  check_speed(speed);
  xtest::warp(screen, x, y);
  xtest::sync();
}

void button_event(int button, bool down, const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  HeldButtons held(check);
  if (down) {
    held.press(button);
    held.keep();
  } else {
    held.release(button);
  }
}

void click_here(int button, const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  require_free_pointer(std::nullopt, check);
  HeldButtons held(check);
  held.click(button, std::nullopt, 1);
}

void click_at(int button, int x, int y, const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  // One turn for the look at a grab and the click.
  PointerTurn turn;
  turn.take([&] { require_on_screen(x, y); }, check);
  require_free_pointer(std::pair{x, y}, check);
  HeldButtons held(check);
  held.click(button, std::pair{x, y}, 1);
}

namespace {

void press_clicks(int button, PointAt at, int clicks, double hold_s, double gap_s,
                  const core::InterruptCheck& check, const PressAim& aim = {}) {
  HeldButtons held(check, aim);
  if (clicks < 2 || (hold_s <= 0 && gap_s <= 0)) {
    held.click(button, at, clicks);
    return;
  }
  for (int i = 0; i < clicks; ++i) {
    // The second where the first left the pointer: one moved meanwhile raises.
    const PointAt here = i == 0 ? at : std::nullopt;
    if (i > 0 && gap_s > 0) core::interruptible_sleep(gap_s, check);
    if (hold_s <= 0) {
      held.click(button, here, 1);
      continue;
    }
    held.press_at(button, here);
    core::interruptible_sleep(hold_s, held.wait_check(check));
    held.release_held(button);
  }
}

}  // namespace

void double_click_at(int button, PointAt at, double hold_s, double gap_s,
                     const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  PointerTurn turn;
  if (at) turn.take([&] { require_on_screen(at->first, at->second); }, check);
  require_free_pointer(at, check);
  press_clicks(button, at, 2, hold_s, gap_s, check);
}

void clicks_at(int button, PointAt at, int clicks, double hold_s, double gap_s,
               const core::InterruptCheck& check, const PressAim& aim) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  press_clicks(button, at, clicks, hold_s, gap_s, check, aim);
}

void drag(int button, int x1, int y1, int x2, int y2, double speed,
          const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  // Both ends are checked before anything is pressed.
  check_speed(speed);
  require_on_screen(x1, y1);
  require_on_screen(x2, y2);
  HeldButtons held(check);
  held.press_at(button, std::pair{x1, y1});
  glide(x1, y1, x2, y2, speed, held.wait_check(check),
        [&held](int x, int y) { held.move_held(x, y); });
  held.release_held(button);
}

namespace {

void turn_wheel(int button, int notches, double interval_s, const core::InterruptCheck& check,
                PointAt at) {
  desktop::x11::require_pointer_reach_here();
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  if (notches <= 0) return;
  require_free_pointer(at, check);
  // Every notch where the first turned: a pointer moved meanwhile raises.
  HeldButtons held(check);
  if (interval_s <= 0) {
    held.click(button, at, notches);
    return;
  }
  for (int i = 0; i < notches; ++i) {
    if (i > 0) core::interruptible_sleep(interval_s, check);
    held.click(button, i == 0 ? at : std::nullopt, 1);
  }
}

}  // namespace

void wheel(int notches, bool down, double interval_s, const core::InterruptCheck& check,
           PointAt at) {
  turn_wheel(down ? kWheelDown : kWheelUp, notches, interval_s, check, at);
}

void wheel_sideways(int notches, bool right, const core::InterruptCheck& check, PointAt at) {
  turn_wheel(right ? kWheelRight : kWheelLeft, notches, 0, check, at);
}

void mouse_event(unsigned flags, int dx, int dy, int data, const core::InterruptCheck& check) {
  let_go_of_strays(check, desktop::x11::LockUse::pointer);
  PointAt target;
  if (flags & kMove) {
    if (flags & kAbsolute) {
      const desktop::Rect screen = pointer_screen_rect();
      // The inverse of x * 65535 / width, rounded, so that a point that went
      // through the normalised form comes back to the same pixel; 65535 is
      // the last pixel, and a value outside 0..65535 lies off the screen.
      auto pixel = [](long v, long size) {
        const long p = std::lround(static_cast<double>(v) * size / 65535.0);
        return static_cast<int>(v >= 0 && v <= 65535 ? std::min(p, size - 1) : v < 0 ? -1 : size);
      };
      const int x = pixel(dx, screen.width), y = pixel(dy, screen.height);
      if (!on_screen(x, y, screen)) {
        throw_off_screen(x, y, screen,
                         "the absolute mouse_event point (" + std::to_string(dx) + ", " +
                             std::to_string(dy) + " of 0..65535)");
      }
      target = {x, y};
    } else {
      // X stops the pointer at the screen's edge, but takes a sum past 16
      // bits elsewhere.
      const auto [x, y] = cursor_pos();
      const desktop::Rect screen = pointer_screen_rect();
      target = {static_cast<int>(std::clamp<long>(long{x} + dx, 0, screen.width - 1)),
                static_cast<int>(std::clamp<long>(long{y} + dy, 0, screen.height - 1))};
    }
  }
  const struct {
    unsigned flag;
    int button;
    bool down;
  } buttons[] = {{kLeftDown, kLeft, true},    {kLeftUp, kLeft, false},
                 {kRightDown, kRight, true},  {kRightUp, kRight, false},
                 {kMiddleDown, kMiddle, true}, {kMiddleUp, kMiddle, false}};
  std::vector<std::pair<int, bool>> events;
  for (const auto& b : buttons) {
    if (flags & b.flag) events.emplace_back(b.button, b.down);
  }
  int wheel_button = 0, notches = 0;
  if ((flags & kXDown) || (flags & kXUp)) {
    // data names the side button: 1 or 2.
    const int button = data == 2 ? 9 : 8;
    if (flags & kXDown) events.emplace_back(button, true);
    if (flags & kXUp) events.emplace_back(button, false);
  } else if (flags & (kWheel | kHWheel)) {
    notches = std::abs(data) / 120;
    wheel_button = (flags & kHWheel) ? (data > 0 ? kWheelRight : kWheelLeft)
                                     : (data > 0 ? kWheelUp : kWheelDown);
  }
  // The move goes out with the press that follows it, in one write; on its
  // own before a release, or where nothing is pressed.
  const bool carried = events.empty() ? notches > 0 : events.front().second;
  if (target && !carried) {
    xtest::motion(target->first, target->second);
    xtest::sync();
  }
  PointAt place = carried ? target : std::nullopt;
  // A button this call presses and does not release stays down, as asked;
  // but when the call fails, it leaves none of its presses behind.
  HeldButtons held(check);
  for (size_t k = 0; k < events.size(); ++k) {
    const auto [button, down] = events[k];
    if (!down) {
      held.release_held(button);
    } else if (k + 1 < events.size() && events[k + 1] == std::pair{button, false}) {
      held.click(button, std::exchange(place, std::nullopt), 1);
      ++k;
    } else {
      held.press_at(button, std::exchange(place, std::nullopt));
    }
  }
  if (notches > 0) held.click(wheel_button, place, notches);
  held.keep();
}

std::pair<int, int> inner_point(const desktop::Rect& r, std::optional<int> x, std::optional<int> y,
                                double ratio_x, double ratio_y) {
  // A toolkit may report any number for an element it places nowhere: the
  // sums are taken wide and cut to what an int holds, off every screen.
  auto one = [](int start, int size, std::optional<int> offset, double ratio) {
    const double p = !offset     ? start + std::trunc(size * ratio)
                     : *offset >= 0 ? static_cast<double>(start) + *offset
                                    : static_cast<double>(start) + size + *offset;
    return static_cast<int>(std::clamp(p, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
  };
  return {one(r.left, r.width, x, ratio_x), one(r.top, r.height, y, ratio_y)};
}

}  // namespace qv::input
