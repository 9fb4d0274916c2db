#pragma once
// Real input through the XTest extension on the engine's display connection:
// the server treats these events as coming from the keyboard and the mouse.
// Every function takes the display lock for itself and flushes, so that
// callers can sleep between events without holding it.
#include <vector>

namespace qv::input::xtest {

// Raise core::Unsupported when the display has no XTest extension.
void key(unsigned keycode, bool down);
// A physical button; false when XTest's pointer has no such button (the
// server refused it and nothing happened). Waits for the server's answer.
[[nodiscard]] bool button(int button, bool down);
void motion(int x, int y);  // screen coordinates
// To (x, y) of the display's screen `screen`: XTest moves the pointer only
// on the screen it is on, a warp takes it to another.
void warp(int screen, int x, int y);
// Waits until the server has handled every event sent so far.
void sync();

// Keys pressed for the length of a scope: whatever happens inside it, each
// is released when the scope ends, the last pressed first.
class HeldKeys {
 public:
  HeldKeys() = default;
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  void press(unsigned keycode);
  void release_all();

 private:
  std::vector<unsigned> held_;
};

}  // namespace qv::input::xtest
