#include "desktop/x11/composite.hpp"

#include <X11/extensions/Xcomposite.h>

#include <set>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/drawable_pixels.hpp"

namespace qv::desktop::x11 {
namespace {

// NameWindowPixmap came with version 0.2.
bool composite_available(Display* dpy) {
  int event_base = 0, error_base = 0;
  if (!XCompositeQueryExtension(dpy, &event_base, &error_base)) return false;
  int major = 0, minor = 2;
  if (!XCompositeQueryVersion(dpy, &major, &minor)) return false;
  return major > 0 || minor >= 2;
}

// Windows this process has redirected, guarded by the display lock. They
// stay redirected: automatic redirection changes nothing on screen, and a
// window redirected afresh has to repaint before its covered parts are right.
std::set<Window> redirected;

class WindowPixmap {
 public:
  WindowPixmap(Display* dpy, Window window) : dpy_(dpy) {
    ErrorTrap trap(dpy);
    const Pixmap p = XCompositeNameWindowPixmap(dpy, window);
    if (!trap.failed()) pixmap_ = p;
  }
  ~WindowPixmap() {
    if (pixmap_) XFreePixmap(dpy_, pixmap_);
  }
  WindowPixmap(const WindowPixmap&) = delete;
  WindowPixmap& operator=(const WindowPixmap&) = delete;
  Pixmap get() const { return pixmap_; }

 private:
  Display* dpy_;
  Pixmap pixmap_ = 0;
};

}  // namespace

bool redirect_window(Display* dpy, Window window) {
  if (!composite_available(dpy)) return false;
  // An id stays in the set after its window is gone, and the server hands
  // the ids of a client that has left to the next one: the window of a known
  // id is redirected only while it still has off-screen storage.
  if (redirected.count(window) && WindowPixmap(dpy, window).get()) return false;
  {
    // A compositing manager that redirects the window already answers
    // BadAccess; its storage serves as well.
    ErrorTrap trap(dpy);
    XCompositeRedirectWindow(dpy, window, CompositeRedirectAutomatic);
    trap.failed();
  }
  redirected.insert(window);
  // The new storage starts with what the screen showed: the application is
  // asked to paint the whole window again.
  ErrorTrap trap(dpy);
  XClearArea(dpy, window, 0, 0, 0, 0, True);
  trap.failed();
  return true;
}

std::optional<core::Picture> grab_redirected(Display* dpy, Window window, const Rect& area,
                                             const XWindowAttributes& attrs) {
  if (!redirected.count(window)) return std::nullopt;
  WindowPixmap pixmap(dpy, window);
  if (!pixmap.get()) {
    redirected.erase(window);
    return std::nullopt;
  }
  return drawable_pixels(dpy, pixmap.get(), area, attrs.visual, attrs.depth);
}

}  // namespace qv::desktop::x11
