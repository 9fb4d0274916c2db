#include "input/xtest_device.hpp"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/accessx.hpp"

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

using Clock = std::chrono::steady_clock;

// How long the server may hold a key press back past the slow-keys delay
// before it counts as dropped.
constexpr double kTakenSeconds = 5.0;
// Added to the bounce-keys delay: the server's timer and ours are not one.
constexpr auto kBounceMargin = std::chrono::milliseconds(30);

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// When this process last let each keycode go, while bounce keys are on.
struct Releases {
  std::mutex mutex;
  std::unordered_map<unsigned, Clock::time_point> at;
};

Releases& releases() {
  static Releases r;
  return r;
}

bool paced(const AccessX& ax) { return ax.slow_keys_ms > 0 || ax.bounce_ms > 0; }

void send(unsigned keycode, bool down, const AccessX& ax) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  XTestFakeKeyEvent(dpy, keycode, down ? True : False, CurrentTime);
  if (down || ax.bounce_ms == 0) {
    XFlush(dpy);
    return;
  }
  // The bounce delay runs from the moment the server has the release.
  XSync(dpy, False);
  Releases& r = releases();
  std::lock_guard guard(r.mutex);
  r.at[keycode] = Clock::now();
}

void wait_out_bounce(unsigned keycode, const AccessX& ax) {
  Clock::time_point ready;
  {
    Releases& r = releases();
    std::lock_guard guard(r.mutex);
    auto it = r.at.find(keycode);
    if (it == r.at.end()) return;
    ready = it->second + std::chrono::milliseconds(ax.bounce_ms) + kBounceMargin;
  }
  const auto now = Clock::now();
  if (ready > now) std::this_thread::sleep_for(ready - now);
}

// The server handles the input that XTest made before the request that
// follows it, so the keymap it answers shows the press.
bool shows_down(unsigned keycode) {
  desktop::x11::DisplayLock lock;
  char keys[32] = {};
  XQueryKeymap(lock.display(), keys);
  return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// Waits up to `within_s` for the server to show the key down; slow keys
// take a press only once it has been held for their delay, which comes first.
bool taken(unsigned keycode, const AccessX& ax, double within_s) {
  if (ax.slow_keys_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ax.slow_keys_ms));
  const auto deadline = Clock::now() + seconds(within_s);
  for (;;) {
    if (shows_down(keycode)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void paced_press(unsigned keycode, const AccessX& ax) {
  // Bounce keys also drop a press that follows a release of the key by
  // another program or the user: such a press is known at once, and made
  // once more after their delay.
  const bool retry = ax.bounce_ms > 0;
  for (int attempt = 0;; ++attempt) {
    if (retry) wait_out_bounce(keycode, ax);
    send(keycode, true, ax);
    const bool last = !retry || attempt > 0;
    if (taken(keycode, ax, last ? kTakenSeconds : 0.0)) return;
    // Let go, or slow keys would take the press later and leave the key
    // down for the whole desktop.
    send(keycode, false, ax);
    if (!last) continue;
    throw core::Error("the X server did not take the press of keycode " + std::to_string(keycode) +
                      " within " + std::to_string(static_cast<int>(kTakenSeconds)) +
                      " s past the slow-keys delay, under the keyboard's AccessX " +
                      dropping_settings(ax) + ": nothing more is typed");
  }
}

}  // namespace

void key(unsigned keycode, bool down, const AccessX& ax) {
  if (down && paced(ax)) {
    paced_press(keycode, ax);
  } else {
    send(keycode, down, ax);
  }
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
  key(keycode, true, ax_);
  held_.push_back(keycode);
}

void HeldKeys::release_all() {
  while (!held_.empty()) {
    const unsigned code = held_.back();
    held_.pop_back();
    key(code, false, ax_);
  }
}

}  // namespace qv::input::xtest
