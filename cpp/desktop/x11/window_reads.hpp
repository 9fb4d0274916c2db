#pragma once
// What the engine reads of top-level windows, asked of many windows at once.
// Every window's questions go out together (xcb on Xlib's connection), then
// the answers are taken; the few questions that depend on an answer go out
// together in one more round trip, for the windows that need them only: the
// title in WM_NAME where _NET_WM_NAME is empty, the outermost frame's
// geometry where the window manager declares no sides of its frame, and
// _NET_WM_PID where the server tells no process. A desktop's listing so
// costs one or two round trips whatever the number of its windows. Every
// single window's read goes through here too, so that the rules are one.
// Callers hold the DisplayLock.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/x11/geometry.hpp"

namespace qv::desktop::x11 {

// What to read of each window; to be or-ed.
namespace WindowReads {
enum : unsigned { Place = 1, Process = 2, Title = 4, Class = 8, All = 15 };
}

struct WindowRead {
  // Place: where it lies (geometry.hpp's rules); none when it has gone.
  std::optional<WindowGeometry> geometry;
  int screen = 0;       // Place: the screen of the display it is on
  bool mapped = false;  // Place
  int pid = 0;          // Process: as window_pid.hpp tells it
  std::string title;    // Title: _NET_WM_NAME (UTF-8), else WM_NAME
  std::string wm_class, wm_instance;  // Class: WM_CLASS's parts
};

// One read for each of `windows`, in their order. `root` is the root that
// the windows most likely lie under (the default screen's for 0): a window
// of another screen costs a question more.
std::vector<WindowRead> read_windows(Display* dpy, const std::vector<Window>& windows, unsigned what,
                                     Window root = 0);

}  // namespace qv::desktop::x11
