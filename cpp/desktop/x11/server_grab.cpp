#include "desktop/x11/server_grab.hpp"

#include <exception>

#include "core/errors.hpp"

// The connection's output buffer, which only Xlib's own header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::desktop::x11 {

ServerGrab::ServerGrab(Display* dpy, size_t most_bytes, bool reply_follows)
    : dpy_(dpy), reply_follows_(reply_follows), unwinding_(std::uncaught_exceptions()) {
  XFlush(dpy_);
  // The grab and the release are a request header each.
  const auto room = static_cast<size_t>(dpy_->bufmax - dpy_->bufptr);
  if (most_bytes + 2 * sz_xReq > room) {
    throw core::Error("a change made with the X server grabbed would not go out in one write");
  }
  XGrabServer(dpy_);
}

ServerGrab::~ServerGrab() {
  XUngrabServer(dpy_);
  if (!reply_follows_ || std::uncaught_exceptions() > unwinding_) XFlush(dpy_);
}

}  // namespace qv::desktop::x11
