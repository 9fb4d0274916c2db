/*
 * Answers questions about the display's screens by number, each under its own DisplayLock, turning
 * the root windows and screen pointers that Xlib reports into those numbers.
 */
#include "desktop/x11/screens.hpp"

#include <string>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"

namespace qv::desktop::x11 {

int screen_count() {
  DisplayLock lock;
  return ScreenCount(lock.display());
}

int default_screen() {
  DisplayLock lock;
  return DefaultScreen(lock.display());
}

int pointer_screen() {
  DisplayLock lock;
  Display* dpy = lock.display();
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // The answer names the root of the pointer's screen whichever root is asked.
  XQueryPointer(dpy, lock.root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    if (RootWindow(dpy, s) == root) return s;
  }
  // Reached when no root matched, as when the query failed and left root at 0.
  return DefaultScreen(dpy);
}

Rect screen_rect(int screen) {
  DisplayLock lock;
  Display* dpy = lock.display();
  // RootWindow indexes Xlib's screen array unchecked, so the range is tested first: with two
  // screens, 0 and 1 pass, while -1 and 2 throw.
  if (screen < 0 || screen >= ScreenCount(dpy)) {
    throw core::InvalidArgument("the display has no screen " + std::to_string(screen));
  }
  return screen_area(dpy, RootWindow(dpy, screen));
}

std::optional<int> screen_of_window(WindowId w) {
  if (w == 0) return std::nullopt;
  DisplayLock lock;
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(lock.display(), static_cast<Window>(w), &attrs)) return std::nullopt;
  return XScreenNumberOfScreen(attrs.screen);
}

}  // namespace qv::desktop::x11
