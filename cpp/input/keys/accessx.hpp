#pragma once
// The keyboard's AccessX controls that decide whether the server takes a key
// press at all: slow keys (a press counts only once the key has been held
// for a while), bounce keys (a press that comes soon after the same key's
// release is dropped) and sticky keys (a modifier pressed alone latches onto
// the next key, and one held while another key goes down can switch sticky
// keys off). Users with motor impairments turn them on; real input is
// pressed so that they take every key. Mouse keys make the keypad's keys
// move and click the pointer, on whatever keycode carries their keysyms.
#include <X11/Xlib.h>

#include <string>

namespace qv::input {

struct AccessX {
  int slow_keys_ms = 0;  // 0 when slow keys are off
  int bounce_ms = 0;     // 0 when bounce keys are off
  bool sticky_keys = false;
  bool mouse_keys = false;

  // Whether a press must wait for the server to take it (xtest_device.hpp).
  bool paced() const { return slow_keys_ms > 0 || bounce_ms > 0; }
};

// The core keyboard's controls; all off where the display has no keyboard
// extension. The caller holds the display lock.
AccessX read_accessx(Display* dpy);

// The settings that drop key presses, as a user sees them: "slow keys
// (300 ms)", "bounce keys (300 ms)", both, or "none".
std::string dropping_settings(const AccessX& ax);

}  // namespace qv::input
