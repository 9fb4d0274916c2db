#pragma once
// The process behind a window. Callers hold the DisplayLock.
#include <X11/Xlib.h>

#include <string>

namespace qv::desktop::x11 {

// The process of a window that runs on this host: its _NET_WM_PID when its
// WM_CLIENT_MACHINE names this host; else, unless it names another host, the
// process of the X client that made the window, as the X server knows it
// from the connection (X-Resource client ids; Tk and the Xt programs set no
// _NET_WM_PID). A window that reaches the server through a local relay (ssh
// -X, a proxy on a socket of its own) is the relay's as the server sees it.
// 0 when nothing tells, and always for a window of another host: a number
// from there names some unrelated process here, and the relay carrying it
// carries other programs too.
int window_pid(Display* dpy, Window w);

// Whether the host name `machine` (a WM_CLIENT_MACHINE) names the host called
// `host`: equal but for case, or the same first label where one of the two
// is the full domain name and the other the bare name.
bool names_host(const std::string& machine, const std::string& host);

}  // namespace qv::desktop::x11
