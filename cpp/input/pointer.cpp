#include "input/pointer.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "input/xtest_device.hpp"

namespace qv::input {

namespace {

constexpr double kStepSeconds = 0.01;
constexpr double kPixelsPerSecond = 2000;  // gliding pace at speed 1

// The gliding path: points every kStepSeconds along the straight line.
// A speed of 0 or less jumps.
void glide(int x, int y, double speed, const core::InterruptCheck& check) {
  if (std::isnan(speed)) throw core::InvalidArgument("the move speed is not a number");
  if (speed <= 0 || std::isinf(speed)) {
    xtest::motion(x, y);
    return;
  }
  const auto [x0, y0] = cursor_pos();
  const double distance = std::hypot(x - x0, y - y0);
  const double seconds = std::clamp(distance / kPixelsPerSecond, 0.1, 1.0) / speed;
  const int steps = std::max(1, static_cast<int>(seconds / kStepSeconds));
  for (int i = 1; i < steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    xtest::motion(static_cast<int>(std::lround(x0 + (x - x0) * f)),
                  static_cast<int>(std::lround(y0 + (y - y0) * f)));
    core::interruptible_sleep(kStepSeconds, check);
  }
  xtest::motion(x, y);
}

// Where the pointer is and which buttons the server holds down; core::Error
// when the pointer is on another screen.
struct PointerState {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
};
PointerState query_pointer() {
  desktop::x11::DisplayLock lock;
  Window root_return = 0, child = 0;
  int wx = 0, wy = 0;
  PointerState state;
  if (!XQueryPointer(lock.display(), lock.root(), &root_return, &child, &state.x, &state.y, &wx, &wy,
                     &state.buttons)) {
    throw core::Error("the pointer is on another screen");
  }
  return state;
}

// How long the server may hold a button event back before the click is
// reported as not delivered. A window manager that takes clicks through a
// synchronous grab (to focus the window clicked) freezes the pointer until
// it lets the event go, which takes it a while when it is busy (reloading
// its keyboard after a keymap change, say).
constexpr double kDeliverySeconds = 5.0;

// The state bit of a button that the server reports while it is down; 0 for
// the buttons it reports none for (the side buttons).
unsigned button_mask(int button) {
  return button >= kLeft && button <= kWheelDown ? Button1Mask << (button - 1) : 0;
}

// Waits until the server's pointer shows the button down (or up): the event
// has then gone through, past any grab that held it, and a key or click sent
// after it comes after it. Raises when it has not within kDeliverySeconds.
void wait_delivered(int button, bool down) {
  const unsigned bit = button_mask(button);
  if (bit == 0) return;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kDeliverySeconds));
  while (((query_pointer().buttons & bit) != 0) != down) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw core::Error("the " + std::string(down ? "press" : "release") + " of pointer button " +
                        std::to_string(button) + " was not delivered within " +
                        std::to_string(static_cast<int>(kDeliverySeconds)) +
                        " s: another program's grab (the window manager's) holds the pointer, so "
                        "the click may arrive late or not at all");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// One button event, returning once the server has delivered it.
void send_button(int button, bool down) {
  xtest::button(button, down);
  xtest::sync();
  wait_delivered(button, down);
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
  const PointerState state = query_pointer();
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

void button_event(int button, bool down) { send_button(button, down); }

void click_here(int button) {
  send_button(button, true);
  send_button(button, false);
}

void click_at(int button, int x, int y) {
  xtest::motion(x, y);
  click_here(button);
}

void double_click_here(int button) {
  for (int i = 0; i < 2; ++i) click_here(button);
}

void drag(int button, int x1, int y1, int x2, int y2, double speed,
          const core::InterruptCheck& check) {
  xtest::motion(x1, y1);
  xtest::button(button, true);
  // The button comes up again however the move ends.
  struct Release {
    int button;
    ~Release() {
      try {
        send_button(button, false);
      } catch (...) {
      }
    }
  } release{button};
  xtest::sync();
  wait_delivered(button, true);
  glide(x2, y2, speed, check);
}

void wheel(int notches, bool down, double interval_s, const core::InterruptCheck& check) {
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
        return static_cast<int>(std::lround(static_cast<double>(v) * size / 65535.0));
      };
      xtest::motion(pixel(dx, w), pixel(dy, h));
    } else {
      const auto [x, y] = cursor_pos();
      xtest::motion(x + dx, y + dy);
    }
  }
  const struct {
    unsigned flag;
    int button;
    bool down;
  } buttons[] = {{kLeftDown, kLeft, true},    {kLeftUp, kLeft, false},
                 {kRightDown, kRight, true},  {kRightUp, kRight, false},
                 {kMiddleDown, kMiddle, true}, {kMiddleUp, kMiddle, false}};
  xtest::sync();
  for (const auto& b : buttons) {
    if (flags & b.flag) send_button(b.button, b.down);
  }
  if ((flags & kXDown) || (flags & kXUp)) {
    // data names the side button: 1 or 2.
    const int button = data == 2 ? 9 : 8;
    if (flags & kXDown) send_button(button, true);
    if (flags & kXUp) send_button(button, false);
  } else if (flags & (kWheel | kHWheel)) {
    const int notches = std::abs(data) / 120;
    const int b = (flags & kHWheel) ? (data > 0 ? 7 : 6) : (data > 0 ? kWheelUp : kWheelDown);
    for (int i = 0; i < notches; ++i) click_here(b);
  }
}

std::pair<int, int> inner_point(const desktop::Rect& r, std::optional<int> x, std::optional<int> y,
                                double ratio_x, double ratio_y) {
  auto one = [](int start, int size, std::optional<int> offset, double ratio) {
    if (!offset) return start + static_cast<int>(size * ratio);
    return *offset >= 0 ? start + *offset : start + size + *offset;
  };
  return {one(r.left, r.width, x, ratio_x), one(r.top, r.height, y, ratio_y)};
}

}  // namespace qv::input
