#include "desktop/x11/pointer_grab.hpp"

#include "desktop/session/shell_overview.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/screen_saver.hpp"

namespace qv::desktop::x11 {
namespace {

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// How often the grab is asked before another client's counts.
constexpr int kAsks = 3;

bool button_down(Display* dpy, Window root) {
  Window r = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(dpy, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
  return (mask & kAnyButton) != 0;
}

}  // namespace

std::optional<GrabHolder> pointer_grab(int screen) {
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    if (screen < 0 || screen >= ScreenCount(dpy)) return std::nullopt;
    const Window root = RootWindow(dpy, screen);
    // Another client's click holds the pointer as well, from its press to
    // its release: one let go between the grab and the look at the buttons
    // would pass for a menu's grab, so the grab is asked again before one
    // with no button down counts.
    for (int ask = 0;; ++ask) {
      const int status =
          XGrabPointer(dpy, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      if (status == GrabSuccess) {
        XUngrabPointer(dpy, CurrentTime);
        XFlush(dpy);
        return std::nullopt;
      }
      if (status != AlreadyGrabbed || button_down(dpy, root)) return std::nullopt;
      if (ask + 1 == kAsks) break;
    }
  }
  // The overview draws over every window in the compositor's own window,
  // which no child of the root shows: the window on top is a client's, and
  // may well hold the keyboard focus.
  if (session::overview_open(screen)) {
    GrabHolder grab;
    grab.overview = true;
    DisplayLock lock;
    grab.screen_saver = screen_saver_state(lock.display());
    return grab;
  }
  return grab_holder(screen, keyboard_window());
}

}  // namespace qv::desktop::x11
