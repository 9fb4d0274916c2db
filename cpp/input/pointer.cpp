/*
 * Turns pointer requests into XTest motions and button events. Presses go through a HeldButtons
 * object, which lets go of what it still holds when its scope ends, an exception from an
 * interrupted wait included, unless keep() was called. Single clicks, double clicks and wheel
 * notches are built on held_click, while drag runs glide between a press and a release.
 * Coordinates are screen pixels, except in the absolute form of mouse_event, which scales them
 * from a range of 0 to 65535.
 */
#include "input/pointer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "desktop/x11/geometry.hpp"
#include "input/pointer_buttons.hpp"
#include "input/xtest_device.hpp"

namespace qv::input {

namespace {

constexpr double kStepSeconds = 0.01;
constexpr double kPixelsPerSecond = 2000;  // gliding pace at speed 1

void check_speed(double speed) {
  // NaN compares false with everything, so it would slip past the `speed <= 0` test in glide and
  // end in a cast to int that has no defined result.
  if (std::isnan(speed)) throw core::InvalidArgument("the move speed is not a number");
}

// The gliding path: points every kStepSeconds along the straight line.
// A speed of 0 or less jumps.
void glide(int x, int y, double speed, const core::InterruptCheck& check) {
  check_speed(speed);
  if (speed <= 0 || std::isinf(speed)) {
    xtest::motion(x, y);
    return;
  }
  const auto [x0, y0] = cursor_pos();
  const double distance = std::hypot(x - x0, y - y0);
  // The limits apply before the division by speed: at speed 1 a glide lasts 0.1 to 1 s, at speed 2
  // half of that. 500 pixels at speed 1 take 0.25 s, in 25 steps.
  const double seconds = std::clamp(distance / kPixelsPerSecond, 0.1, 1.0) / speed;
  const int steps = std::max(1, static_cast<int>(seconds / kStepSeconds));
  // Each point is computed from the start, so rounding does not add up along the way. The loop
  // stops one step short, and the last motion lands on the exact target.
  for (int i = 1; i < steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    xtest::motion(static_cast<int>(std::lround(x0 + (x - x0) * f)),
                  static_cast<int>(std::lround(y0 + (y - y0) * f)));
    core::interruptible_sleep(kStepSeconds, check);
  }
  xtest::motion(x, y);
}

// Down and up where the pointer is, `hold_s` apart.
void held_click(int button, double hold_s, const core::InterruptCheck& check) {
  HeldButtons held;
  held.press(button);
  // Without a hold time `check` is not touched, which lets click_here pass an empty one.
  if (hold_s > 0) core::interruptible_sleep(hold_s, held.wait_check(check));
  held.release(button);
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

void move_to(int x, int y, bool smooth, double speed, const core::InterruptCheck& check) {
  if (smooth) {
    glide(x, y, speed, check);
  } else {
    xtest::motion(x, y);
  }
  xtest::sync();
}

void button_event(int button, bool down) {
  HeldButtons held;
  if (down) {
    held.press(button);
    // Without this the button would come up again as the call returns. The matching release
    // arrives in a later call, through a HeldButtons that never saw the press.
    held.keep();
  } else {
    held.release(button);
  }
}

void click_here(int button) { held_click(button, 0, {}); }

void click_at(int button, int x, int y) {
  xtest::motion(x, y);
  click_here(button);
}

void double_click_here(int button, double hold_s, double gap_s, const core::InterruptCheck& check) {
  held_click(button, hold_s, check);
  // No button is down during the gap, so the plain check is enough here.
  if (gap_s > 0) core::interruptible_sleep(gap_s, check);
  held_click(button, hold_s, check);
}

void drag(int button, int x1, int y1, int x2, int y2, double speed,
          const core::InterruptCheck& check) {
  check_speed(speed);  // before anything is pressed
  // glide starts from wherever the pointer is reported, so the motion to the start has to come
  // before it, and before the press.
  xtest::motion(x1, y1);
  HeldButtons held;
  held.press(button);
  glide(x2, y2, speed, held.wait_check(check));
  held.release(button);
}

void wheel(int notches, bool down, double interval_s, const core::InterruptCheck& check) {
  // A count of 0 or less does nothing; the direction comes from `down` alone. The pause falls
  // between notches, not after the last.
  for (int i = 0; i < notches; ++i) {
    if (i > 0 && interval_s > 0) core::interruptible_sleep(interval_s, check);
    click_here(down ? kWheelDown : kWheelUp);
  }
}

void mouse_event(unsigned flags, int dx, int dy, int data) {
  if (flags & kMove) {
    if (flags & kAbsolute) {
      const auto [w, h] = desktop::x11::screen_size();
      // The inverse of x * 65535 / width, rounded, so that a point that went
      // through the normalised form comes back to the same pixel.
      auto pixel = [](long v, long size) {
        // On a width of 1920, pixel 100 becomes 3413 in normalised form; 3413 * 1920 / 65535 is
        // 99.99, which rounds to 100 where truncating would give 99.
        return static_cast<int>(std::lround(static_cast<double>(v) * size / 65535.0));
      };
      xtest::motion(pixel(dx, w), pixel(dy, h));
    } else {
      const auto [x, y] = cursor_pos();
      xtest::motion(x + dx, y + dy);
    }
  }
  // Down stands before up for each button, so both flags in one call make a click. The motion
  // above has already been sent, so the buttons act at the new position.
  const struct {
    unsigned flag;
    int button;
    bool down;
  } buttons[] = {{kLeftDown, kLeft, true},    {kLeftUp, kLeft, false},
                 {kRightDown, kRight, true},  {kRightUp, kRight, false},
                 {kMiddleDown, kMiddle, true}, {kMiddleUp, kMiddle, false}};
  xtest::sync();
  // A button this call presses and does not release stays down, as asked;
  // but when the call fails, it leaves none of its presses behind.
  HeldButtons held;
  auto event = [&held](int button, bool down) {
    if (down) {
      held.press(button);
    } else {
      held.release(button);
    }
  };
  for (const auto& b : buttons) {
    if (flags & b.flag) event(b.button, b.down);
  }
  // `data` is either a side button or a wheel amount, so wheel flags are ignored when a side
  // button flag is set. A value other than 2 selects button 8.
  if ((flags & kXDown) || (flags & kXUp)) {
    // data names the side button: 1 or 2.
    const int button = data == 2 ? 9 : 8;
    if (flags & kXDown) event(button, true);
    if (flags & kXUp) event(button, false);
  } else if (flags & (kWheel | kHWheel)) {
    // Whole notches only: 300 gives 2, 100 gives none. The sign picks the direction, and the
    // horizontal flag wins where both are set.
    const int notches = std::abs(data) / 120;
    const int b = (flags & kHWheel) ? (data > 0 ? 7 : 6) : (data > 0 ? kWheelUp : kWheelDown);
    for (int i = 0; i < notches; ++i) click_here(b);
  }
  held.keep();
}

std::pair<int, int> inner_point(const desktop::Rect& r, std::optional<int> x, std::optional<int> y,
                                double ratio_x, double ratio_y) {
  // With a start of 100 and a size of 80, offset 5 gives 105, offset -1 gives 179, the last pixel
  // inside, and no offset with ratio 0.5 gives 140. Offsets are not clamped: 200 gives 300,
  // outside the rectangle.
  auto one = [](int start, int size, std::optional<int> offset, double ratio) {
    if (!offset) return start + static_cast<int>(size * ratio);
    return *offset >= 0 ? start + *offset : start + size + *offset;
  };
  return {one(r.left, r.width, x, ratio_x), one(r.top, r.height, y, ratio_y)};
}

}  // namespace qv::input
