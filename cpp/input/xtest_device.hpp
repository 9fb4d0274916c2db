#pragma once
// Real input through the XTest extension on the engine's display connection:
// the server treats these events as coming from the keyboard and the mouse.
// Every function takes the display lock for itself and flushes, so that
// callers can sleep between events without holding it.
//
// The server keeps a key or button that XTest pressed down after the client
// that pressed it has gone, for every program and the user's own devices.
// So every key and button that the process presses here and has not released
// yet, in a call or left down on purpose between calls, is released before
// the process ends: at its exit, and on SIGTERM, SIGINT or SIGHUP left to
// their default action (core::UndoBeforeEnd). From then on nothing more goes
// down (core::Interrupted). Only SIGKILL, or a crash, leaves them down.
#include <vector>

namespace qv::input::xtest {

// Raise core::Unsupported when the display has no XTest extension, and
// core::Interrupted for a press once the process is ending.
void key(unsigned keycode, bool down);
// A physical button; false when XTest's pointer has no such button (the
// server refused it and nothing happened). Waits for the server's answer.
[[nodiscard]] bool button(int button, bool down);
void motion(int x, int y);  // screen coordinates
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
