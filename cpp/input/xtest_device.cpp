#include "input/xtest_device.hpp"

#include <X11/extensions/XTest.h>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"

namespace qv::input::xtest {

namespace {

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
  XTestFakeKeyEvent(dpy, keycode, down ? True : False, CurrentTime);
  XFlush(dpy);
}

bool button(int button, bool down) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  desktop::x11::ErrorTrap trap(dpy);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  if (!trap.failed()) return true;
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

void warp(int screen, int x, int y) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  XWarpPointer(dpy, None, RootWindow(dpy, screen), 0, 0, 0, 0, x, y);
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
    // The display went away: the server released every key with it.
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
