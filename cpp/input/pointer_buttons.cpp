#include "input/pointer_buttons.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/pointer_map.hpp"
#include "input/xtest_device.hpp"

namespace qv::input {

namespace {

// How long the server may hold a button event back before it is reported as
// not delivered. A window manager that takes clicks through a synchronous
// grab (to focus the window clicked) freezes the pointer until it lets the
// event go, which takes it a while when it is busy (reloading its keyboard
// after a keymap change, say).
constexpr double kDeliverySeconds = 5.0;

std::string buttons_down_text(unsigned state) {
  std::string list;
  int count = 0;
  for (int b = 1; b <= 5; ++b) {
    if (!(state & button_mask(b))) continue;
    if (count++) list += ", ";
    list += std::to_string(b);
  }
  if (count == 0) return "no button down";
  return (count == 1 ? "button " : "buttons ") + list + " down";
}

// The physical button for `button` on the map as it is now; raises when
// the map makes it from none.
int physical_for(int button, bool down) {
  const PointerMap map = current_pointer_map();
  const int physical = physical_button(map, button);
  if (physical == 0) {
    throw core::Unsupported("the pointer map (" + pointer_map_text(map) + ") makes pointer button " +
                            std::to_string(button) + " from no physical button: nothing was " +
                            (down ? "pressed" : "released"));
  }
  return physical;
}

}  // namespace

PointerState pointer_state() {
  desktop::x11::DisplayLock lock;
  Window root_return = 0, child = 0;
  int wx = 0, wy = 0;
  PointerState state;
  // On another screen of the display the answer is false, and still gives
  // the buttons and the place on that screen.
  XQueryPointer(lock.display(), lock.root(), &root_return, &child, &state.x, &state.y, &wx, &wy,
                &state.buttons);
  return state;
}

// Waits until the server's pointer shows `button` down (or up): the event
// has then gone through, past any grab that held it, and a key or click sent
// after it comes after it.
void HeldButtons::wait_delivered(int button, bool down) const {
  const unsigned bit = button_mask(button);
  if (bit == 0) return;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kDeliverySeconds));
  for (;;) {
    const unsigned state = pointer_state().buttons;
    if (((state & bit) != 0) == down) return;
    stop_if_ending();
    if (std::chrono::steady_clock::now() >= deadline) {
      throw core::Error(
          "the " + std::string(down ? "press" : "release") + " of pointer button " +
          std::to_string(button) + " was not delivered within " +
          std::to_string(static_cast<int>(kDeliverySeconds)) + " s (the pointer shows " +
          buttons_down_text(state) +
          "): another program's grab (the window manager's) holds the pointer" +
          (down ? ", so the click may arrive late or not at all; the button is released again"
                : ", or another device holds the button down"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
  // Not waited for: a grab that held a press back holds its release too, and
  // the error that ended the scope is already on its way.
  while (!held_.empty()) {
    const int physical = held_.back().physical;
    held_.pop_back();
    try {
      (void)xtest::button(physical, false);
    } catch (...) {
      // The display went away: the button stays noted, and goes up before
      // the process ends (xtest_device.hpp).
    }
  }
}

void HeldButtons::press(int button) {
  const int physical = physical_for(button, true);
  if (!hold_) hold_.emplace();
  if (!xtest::button(physical, true)) {
    throw core::Unsupported("the pointer map (" + pointer_map_text(current_pointer_map()) +
                            ") makes pointer button " + std::to_string(button) +
                            " from physical button " + std::to_string(physical) +
                            ", which XTest's pointer does not have: nothing was pressed");
  }
  held_.push_back({button, physical});
  wait_delivered(button, true);
}

void HeldButtons::release(int button) {
  // The server changes no entry of the map while its button is down, and no
  // two entries make one button: the map still makes `button` from the
  // physical button its press used.
  const int physical = physical_for(button, false);
  std::erase_if(held_, [button](const Held& h) { return h.button == button; });
  if (!xtest::button(physical, false)) {
    throw core::Unsupported("XTest's pointer has no physical button " + std::to_string(physical) +
                            " to release for pointer button " + std::to_string(button));
  }
  wait_delivered(button, false);
}

void HeldButtons::keep() { held_.clear(); }

}  // namespace qv::input
