#pragma once
// The window that a click at a point of the screen reaches: the window shown
// there in the stacking order, as the server finds it for the pointer. A
// window above the one a script aims at (an on-screen keyboard kept above
// the others, another program's dialog) takes the click in its place, and
// activating the aimed-at window does not lift it over a window kept above.
#include <optional>
#include <string>

#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

// Whether X can take the point: the protocol carries coordinates in 16
// bits, and the server would read a point beyond them (65536, 192) as
// another one (0, 192).
bool in_coordinate_range(int x, int y);

// Down the tree of windows from the root of the display's screen `screen`,
// at each level the topmost mapped child whose area holds the point (x, y)
// of that screen, a shaped window only inside its bounding and input shapes:
// an overlay that takes no clicks (the package's status line) covers
// nothing. One request a level; the walk ends where it meets `target` (0
// for none: all the way down). Nothing for a point out of X's coordinate
// range. Takes the DisplayLock.
struct PointWindows {
  // The child of the root there: a window manager's frame, a popup, a
  // window without a window manager; 0 where only the root is.
  WindowId top = 0;
  // The walk met `target`: the point lies on it, or on a window inside it.
  bool reaches_target = false;
  // The last window the walk met: the one a press there goes to when the
  // walk went all the way down; 0 where only the root is.
  WindowId deepest = 0;
  // Where the walk met `target` below a child of the root: the window that
  // holds it (a frame, which moves with it) and the point's place there.
  WindowId holder = 0;
  int holder_x = 0, holder_y = 0;
};
PointWindows windows_at(int screen, int x, int y, WindowId target);

// A child of the root as a program shows it: the program's own window in it
// (the client window that a window manager's frame holds, else the child
// itself) and what tells that window apart. None when it has gone. Takes
// the DisplayLock.
struct TopWindow {
  WindowId client = 0;
  int pid = 0;          // window_pid.hpp; 0 when unknown
  std::string title;
  // A menu, drop-down, combo list or tooltip: override-redirect (the window
  // manager never sees it) and no frame around a client of the window
  // manager's, or typed as one.
  bool popup = false;
  // Typed as a tooltip (popup_windows.hpp): its program takes it away once
  // the pointer leaves what it tells of.
  bool tooltip = false;
  // Typed as a menu, drop-down or combo list: a popup that its program
  // opens with a grab of the pointer and the keyboard, and shows only while
  // it holds them.
  bool menu = false;
  // Typed as a notification: a daemon shows it over whatever is open, menus
  // included, and holds no grab for it.
  bool notification = false;
  // The X server's own screen-saver window (MIT-SCREEN-SAVER), which goes
  // with the next input of any device.
  bool screen_saver = false;
  // Of class InputOnly: it shows nothing, but takes the input over its area.
  bool input_only = false;
  Rect area;  // the child's own rectangle, border included, root coordinates
};
std::optional<TopWindow> top_window(WindowId top);

// The child of the root that holds the window `w` (its frame, or `w` itself
// for a child of the root); 0 when `w` has gone. Takes the DisplayLock.
WindowId top_of(WindowId w);

}  // namespace qv::desktop::x11
