#pragma once
// Which client is the window manager of a screen. Its own windows (frames,
// menus, the input-only windows it keeps over the screen's edges or, as
// GNOME's does, over the whole screen for as long as it runs) take no part
// in telling who holds a grab: they are known by their X client, the one
// that made the check window it names on the root, and not by whether the
// focused window has a frame of its, which a program that draws its own
// title bar has not.
#include <X11/Xlib.h>

namespace qv::desktop::session {

struct WindowManager {
  Window check = 0;  // its check window (_NET_SUPPORTING_WM_CHECK, confirmed); 0 where none runs
  int pid = 0;       // the process of the check window's client (x11/window_pid.hpp); 0 where nothing tells
};

// The window manager of the screen whose root is `root`. Callers hold the
// DisplayLock; two round trips, and one more where one runs.
WindowManager window_manager(Display* dpy, Window root);

// Whether the window `w` was made by the window manager's own X client: X
// gives each client a range of resource ids of its own, so the two ids
// share their client bits. Never for `wm` without a check window. No round
// trip.
bool made_by(Display* dpy, const WindowManager& wm, Window w);

}  // namespace qv::desktop::session
