#include "desktop/x11/server_grab.hpp"

#include "desktop/x11/display.hpp"

namespace qv::desktop::x11 {

ServerGrab::ServerGrab(Display* dpy) : dpy_(dpy) { XGrabServer(dpy_); }

ServerGrab::ServerGrab() {
  DisplayLock lock;
  XGrabServer(lock.display());
}

ServerGrab::~ServerGrab() {
  if (dpy_ != nullptr) {
    XUngrabServer(dpy_);
    XFlush(dpy_);
    return;
  }
  try {
    DisplayLock lock;
    XUngrabServer(lock.display());
    XFlush(lock.display());
  } catch (...) {
    // The connection has gone, and the grab with it.
  }
}

}  // namespace qv::desktop::x11
