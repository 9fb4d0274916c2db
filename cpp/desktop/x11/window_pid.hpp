#pragma once
// The process behind a window. Callers hold the DisplayLock.
#include <X11/Xlib.h>

namespace qv::desktop::x11 {

// _NET_WM_PID where the client set it; else the process of the X client
// that made the window, as the X server knows it from the connection
// (X-Resource client ids; Tk and the Xt programs set no _NET_WM_PID). 0 when
// neither tells, as for a client connected over the network.
int window_pid(Display* dpy, Window w);

}  // namespace qv::desktop::x11
