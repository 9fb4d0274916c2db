#include "input/pointer/pointer_buttons.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/pointer/others_buttons.hpp"
#include "input/pointer/pointer_map.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace {

using Kind = xtest::PointerInput::Kind;

// How long the server may hold a button event back before it is reported as
// not delivered. A window manager that takes clicks through a synchronous
// grab (to focus the window clicked) freezes the pointer until it lets the
// event go, which takes it a while when it is busy (reloading its keyboard
// after a keymap change, say).
constexpr double kDeliverySeconds = 5.0;
// How long the looks at a delivery come closer together.
constexpr double kSoonSeconds = 0.02;

std::string buttons_down_text(unsigned state) {
  return (state & kButtonBits) == 0 ? "no button down" : buttons_named(state) + " down";
}

// A window manager lets a click through within a millisecond or two: the
// looks come closer together at first.
void pause_between_looks(const core::Deadline& deadline) {
  const bool soon = deadline.remaining_seconds() > kDeliverySeconds - kSoonSeconds;
  std::this_thread::sleep_for(soon ? std::chrono::microseconds(200) : std::chrono::milliseconds(2));
}

}  // namespace

std::string buttons_named(unsigned bits) {
  std::string list;
  int count = 0;
  for (int b = 1; b <= 5; ++b) {
    if (!(bits & button_mask(b))) continue;
    if (count++) list += " and ";
    list += std::to_string(b);
  }
  return (count == 1 ? "button " : "buttons ") + list;
}

PointerState pointer_state(unsigned long root) {
  desktop::x11::DisplayLock lock;
  Window root_return = 0, child = 0;
  int wx = 0, wy = 0;
  PointerState state;
  // On another screen of the display the answer is false, and still gives
  // the buttons and the place on that screen.
  XQueryPointer(lock.display(), root != 0 ? root : lock.root(), &root_return, &child, &state.x, &state.y, &wx, &wy,
                &state.buttons);
  state.root = root_return;
  state.child = child;
  return state;
}

HeldButtons::HeldButtons(core::InterruptCheck check, PressAim aim)
    : check_(std::move(check)), aim_(aim) {}

// Looks at the pointer until `done` holds for it, and answers it then: an
// event has then gone through, past any grab that held it, and a key or
// click sent after it comes after it. core::Error after kDeliverySeconds,
// saying which event of `button` (its press or its release) did not come.
PointerState HeldButtons::wait_for(const std::function<bool(const PointerState&)>& done, int button,
                                   bool press) const {
  const core::Deadline deadline(kDeliverySeconds);
  for (;;) {
    const PointerState state = pointer_state(root_);
    if (done(state)) return state;
    stop_if_ending();
    if (check_) check_();
    if (deadline.expired()) throw_undelivered(button, press, state.buttons);
    pause_between_looks(deadline);
  }
}

void HeldButtons::throw_undelivered(int button, bool press, unsigned buttons) const {
  throw core::Error(
      "the " + std::string(press ? "press" : "release") + " of pointer button " +
      std::to_string(button) + " was not delivered within " +
      std::to_string(static_cast<int>(kDeliverySeconds)) + " s (the pointer shows " +
      buttons_down_text(buttons) +
      "): another program's grab (the window manager's) holds the pointer" +
      (press ? ", so the click may arrive late or not at all; the button is released again"
             : ", or another device holds the button down"));
}

// Until the server's pointer shows `button` down (or up).
void HeldButtons::wait_delivered(int button, bool down) const {
  const unsigned bit = button_mask(button);
  if (bit == 0) return;
  (void)wait_for([&](const PointerState& s) { return ((s.buttons & bit) != 0) == down; }, button,
                 down);
}

void HeldButtons::stop_if_ending() const {
  if (hold_ && hold_->ending()) throw core::Interrupted();
}

core::InterruptCheck HeldButtons::wait_check(core::InterruptCheck check) const {
  return [this, check = std::move(check)] {
    stop_if_ending();
    if (check) check();
  };
}

HeldButtons::~HeldButtons() {
  if (held_.empty()) return;
  // Not waited for: a grab that held a press back holds its release too, and
  // the error that ended the scope is already on its way. A drag stops where
  // the scope took the pointer last.
  std::vector<xtest::PointerInput> releases;
  if (!trail_.empty()) releases.push_back({Kind::move, trail_.back().first, trail_.back().second});
  for (auto h = held_.rbegin(); h != held_.rend(); ++h) {
    releases.push_back({Kind::up, 0, 0, static_cast<unsigned>(h->physical)});
  }
  held_.clear();
  try {
    (void)xtest::pointer_burst(releases);
  } catch (...) {
    // The display went away: the buttons stay noted, and go up before the
    // process ends (xtest_device.hpp).
  }
}

void HeldButtons::press(int button) {
  const int physical = physical_button_for(button, true);
  (void)wait_for_others_buttons(check_, &turn_);
  if (!hold_) hold_.emplace();
  if (!xtest::button(physical, true)) throw_xtest_lacks(button, physical);
  held_.push_back({button, physical});
  wait_delivered(button, true);
}

void HeldButtons::release(int button) {
  // The server changes no entry of the map while its button is down, and no
  // two entries make one button: the map still makes `button` from the
  // physical button its press used.
  const int physical = physical_button_for(button, false);
  std::erase_if(held_, [button](const Held& h) { return h.button == button; });
  if (!xtest::button(physical, false)) {
    throw core::Unsupported("XTest's pointer has no physical button " + std::to_string(physical) +
                            " to release for pointer button " + std::to_string(button));
  }
  wait_delivered(button, false);
}

void HeldButtons::keep() { held_.clear(); }

}  // namespace qv::input
