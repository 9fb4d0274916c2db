#pragma once
// Another client's active grab of the pointer. While a menu is open its
// program holds the pointer (a window manager too, for its own menus), and
// the server gives every press to that program wherever it lies: the menu
// closes, and the window under the point never sees the press. X tells
// nobody who holds a grab; the window on top of the stacking order, an
// override-redirect popup or a window manager's own menu, is the usual sign
// of it. A program that draws its menus and lists inside its own window
// (Swing) shows none: its window is on top, and holds the keyboard focus.
#include <X11/Xlib.h>

#include <optional>

#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_at_point.hpp"

namespace qv::desktop::x11 {

// Whether another client holds the pointer grabbed, asked by a grab of our
// own on the root of the display's screen `screen` that the server answers
// AlreadyGrabbed, and released at once where it succeeds: it asks for no
// events, confines nothing and leaves the keyboard focus as it is. A button
// held down (the implicit grab of a press, a drag of the script's own)
// counts for none. Where one is held: `overview` where GNOME Shell's
// overview is open (session/shell_overview.hpp), whose grab is the shell's
// whatever lies on top; else the window on top that may hold a grab, as
// grab_top tells it: as `popup` where it is a popup or no frame of a window
// manager's client, else as `focused_top` where its client holds the
// keyboard focus (x11/input_focus.hpp); and `screen_saver` where
// xscreensaver says it has locked or blanked the screen (screen_saver.hpp),
// or where no open menu of a program lies on top, the session says it has
// locked it (session/screen_lock.hpp): the grab is the locker's whatever
// lies on top. Two round trips while no grab is held. Takes the
// DisplayLock.
struct PointerGrab {
  bool overview = false;
  std::optional<TopWindow> popup;
  std::optional<TopWindow> focused_top;
  // An input-only window of another program that takes the input while the
  // screen tells `popup`'s or `focused_top`'s grab (hidden_taker.hpp): a
  // locker's, under a window mapped after it. Never looked for where
  // `popup` is a menu: its program shows it only while it holds the grab.
  std::optional<TopWindow> hidden;
  // What locked the screen, in the words of a refusal: "xscreensaver has
  // locked the screen".
  const char* screen_saver = nullptr;
};
std::optional<PointerGrab> pointer_grab(int screen);

// The window on top of the display's screen `screen` that may hold a grab:
// the topmost child of the root that shows on the screen and takes presses
// (a window manager keeps windows of its own beyond the screen's edge; an
// overlay such as the package's status line takes none), past those that
// take no grab for what they show: notifications, which come over an open
// menu as they please, tooltips, and input-only windows, which show nothing
// (a program hides the pointer with one where it rests; a locker's is
// hidden_taker's to find). `child` is that child of the root (a frame, or
// the window itself). None where nothing else shows. Takes the DisplayLock;
// a few round trips for each window read.
struct GrabTop {
  Window child = 0;
  TopWindow window;
};
std::optional<GrabTop> grab_top(int screen);

// Whether `child`, a child of the root of the display's screen `screen`, shows
// on the screen and takes presses. Callers hold the DisplayLock.
bool shown_and_pressable(Display* dpy, int screen, const ChildWindow& child);

}  // namespace qv::desktop::x11
