#include "desktop/session/window_manager.hpp"

#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"

// The connection's resource-id mask, which only Xlib's own header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::desktop::session {

WindowManager window_manager(Display* dpy, Window root) {
  WindowManager wm;
  wm.check = x11::wm_check_window(dpy, root);
  if (wm.check != 0) wm.pid = x11::window_pid(dpy, wm.check);
  return wm;
}

bool made_by(Display* dpy, const WindowManager& wm, Window w) {
  // Every client's ids differ from its base only in the bits of the mask the
  // server gave each connection, ours too.
  const XID client_bits = ~static_cast<XID>(dpy->resource_mask);
  return wm.check != 0 && w != 0 && (w & client_bits) == (wm.check & client_bits);
}

}  // namespace qv::desktop::session
