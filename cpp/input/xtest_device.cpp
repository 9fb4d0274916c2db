#include "input/xtest_device.hpp"

#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <bitset>
#include <optional>

#include "core/errors.hpp"
#include "core/termination_hold.hpp"
#include "desktop/x11/display.hpp"

namespace qv::input::xtest {

namespace {

// How long the release before the end waits for the shared connection
// before it sends on a connection of its own.
constexpr double kReleasePatienceSeconds = 1.0;

// What the process has pressed and not released, by keycode and by physical
// button (both fit a byte on the wire). Guarded by the display lock.
struct Pressed {
  pid_t process = 0;  // whose presses these are: a forked child's copy is the parent's
  std::bitset<256> keys, buttons;
  bool ending = false;  // released before the end: nothing more goes down
  std::optional<core::UndoBeforeEnd> undo;
};

Pressed& pressed_record() {
  // Never destroyed: it is needed until the very end of the process.
  static Pressed* pressed = new Pressed();
  return *pressed;
}

void release_everything();

// The caller holds the display lock.
Pressed& pressed() {
  Pressed& p = pressed_record();
  if (p.process != ::getpid()) {
    // Left to the parent, which releases them itself.
    p.keys.reset();
    p.buttons.reset();
    p.ending = false;
    p.undo.reset();
    p.process = ::getpid();
  }
  return p;
}

// Noted before a press goes out and after its release: a signal in between
// finds it noted, and releasing one that is up does nothing.
void note(std::bitset<256>& which, unsigned code, bool down) {
  if (code >= which.size()) return;
  Pressed& p = pressed();
  if (down && p.ending) throw core::Interrupted();
  which[code] = down;
  if (p.keys.any() || p.buttons.any()) {
    if (!p.undo) p.undo.emplace(release_everything);
  } else {
    p.undo.reset();
  }
}

void send_releases(Display* dpy, const Pressed& p) {
  for (unsigned code = 0; code < p.keys.size(); ++code) {
    if (p.keys[code]) XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  }
  for (unsigned b = 0; b < p.buttons.size(); ++b) {
    if (p.buttons[b]) XTestFakeButtonEvent(dpy, b, False, CurrentTime);
  }
  XSync(dpy, False);
}

// Runs once the process is ending, on whatever thread ends it.
void release_everything() {
  try {
    desktop::x11::DisplayLock lock(kReleasePatienceSeconds);
    Pressed& p = pressed();
    p.ending = true;
    send_releases(lock.display(), p);
    p.keys.reset();
    p.buttons.reset();
    return;
  } catch (...) {
  }
  // The shared connection is lost, or a thread that stopped at exit holds
  // it: the server takes XTest events from any client.
  try {
    desktop::x11::PrivateDisplay own;
    if (own.get() != nullptr) send_releases(own.get(), pressed_record());
  } catch (...) {
  }
}

// Checked once per connection; the answer cannot change while it lives.
Display* checked_display(const desktop::x11::DisplayLock& lock) {
  static Display* checked = nullptr;  // guarded by the display lock
  Display* dpy = lock.display();
  if (checked != dpy) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
      throw core::Unsupported("the X display has no XTest extension: no real input can be made");
    }
    checked = dpy;
  }
  return dpy;
}

}  // namespace

void key(unsigned keycode, bool down) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  if (down) note(pressed().keys, keycode, true);
  XTestFakeKeyEvent(dpy, keycode, down ? True : False, CurrentTime);
  XFlush(dpy);
  if (!down) note(pressed().keys, keycode, false);
}

bool button(int button, bool down) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  const auto code = static_cast<unsigned>(button);
  if (down) note(pressed().buttons, code, true);
  desktop::x11::ErrorTrap trap(dpy);
  XTestFakeButtonEvent(dpy, code, down ? True : False, CurrentTime);
  const bool failed = trap.failed();
  // A press the server refused left nothing down.
  if (!down || failed) note(pressed().buttons, code, false);
  if (!failed) return true;
  // A lost connection fails the trap too: that raises here, as its own error.
  desktop::x11::DisplayLock still_there;
  return false;
}

void motion(int x, int y) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XFlush(dpy);
}

void sync() {
  desktop::x11::DisplayLock lock;
  XSync(lock.display(), False);
}

HeldKeys::~HeldKeys() {
  try {
    release_all();
  } catch (...) {
    // The display went away: the keys stay noted, and go up before the
    // process ends.
  }
}

void HeldKeys::press(unsigned keycode) {
  key(keycode, true);
  held_.push_back(keycode);
}

void HeldKeys::release_all() {
  while (!held_.empty()) {
    const unsigned code = held_.back();
    held_.pop_back();
    key(code, false);
  }
}

}  // namespace qv::input::xtest
