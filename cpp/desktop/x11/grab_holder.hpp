#pragma once
// Who holds another client's active grab of the pointer or the keyboard, as
// the screen tells it, once a question found one held (pointer_grab.hpp,
// keyboard_grab.hpp). X names no grab's holder. A program holds both while
// its menu is open (GTK 3 and Qt 5 in a popup of their own; Swing, which
// draws its menus inside its own window, for that window), a window manager
// while its own menu shows, a screen locker while the screen is locked. A
// program that grabs shows on top what it grabs for, and so does a screen
// locker, so the window on top that may hold a grab tells it, as a rule:
// a popup, or a window that no window manager frames, is its program's; a
// frame on top says who grabs only where its client has the keyboard focus,
// as a program opens its menus and lists in the window that has it and the
// window manager keeps that window on top. A client that grabs and shows
// nothing over the focused window passes for its program: nothing tells them
// apart.
//
// Three signs overrule the window on top. xscreensaver takes the input
// before anything of it shows (it fades the screen out first, for a second
// or more, the focused window still on top): where it says on the root that
// it has locked or blanked the screen while it runs (screen_saver.hpp), the
// grab is its own. A locker that draws its shield in the compositor's own
// window shows no window either: where no menu lies on top, the session is
// asked whether it has locked the screen (session/screen_lock.hpp). And a
// locker that shows nothing (xtrlock) grabs on an input-only window of its
// own, which a window mapped after it covers: where the top would tell its
// program's grab by anything but an open menu, a shown input-only
// override-redirect window of another process than that program's, the
// window manager's and ours is taken for the holder, wherever it lies
// (hidden_taker.hpp). The window manager's own menu grabs on the root, as a
// locker does: only its popup on top tells them apart. A window of the
// window manager's that holds no client and is of the class of its frames
// that do is a part of those frames, not a menu: i3 draws the tabs of a
// tabbed or stacked container in one, which it keeps over the windows it
// tiles; the window under it tells the grab.
#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "desktop/rect.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_at_point.hpp"

namespace qv::desktop::x11 {

struct GrabHolder {
  // GNOME Shell's overview is open over the screen (session/shell_overview.hpp):
  // the grab is the shell's whatever lies on top. Asked for the pointer.
  bool overview = false;
  // What locked the screen, in the words of a refusal: "xscreensaver has
  // locked the screen", or what the session says locked it.
  const char* screen_saver = nullptr;
  // The window on top that may hold a grab (grab_top); none where nothing
  // else shows.
  std::optional<TopWindow> top;
  // The top is a popup, or a window that no window manager frames (its own
  // windows, and any where none runs).
  bool top_unframed = false;
  // The top's client holds the keyboard focus (input_focus.hpp).
  bool top_focused = false;
  // The top is a popup of the program whose window has the keyboard focus.
  bool own_popup = false;
  // The top is a popup of the window manager's own (session/window_manager.hpp).
  bool window_manager_menu = false;
  bool covers_screen = false;  // the top covers the whole screen: a screen locker, as a rule
  // The keyboard's grab is held on a window above the focused one (the
  // root, or its frame), as the focused window saw it begin
  // (keyboard_grab_side.hpp), which no program holds for a menu of its own.
  bool above = false;
  // An input-only window of another program that takes the input while the
  // top tells its program's grab: a locker's, under a window mapped after it.
  std::optional<TopWindow> hidden;
  // The program whose window has the keyboard focus holds the grab, as far
  // as the screen tells: its popup on top, or its window on top where no
  // locker says it has locked the screen, and nothing else takes the input.
  bool focused_program = false;

  // The window whose program holds the grab as the screen tells it: the top
  // where it is unframed, or where its client has the keyboard focus.
  const TopWindow* told() const;
  // The top where it is unframed: a menu or list, of any program, as a rule.
  const TopWindow* popup() const { return top && top_unframed ? &*top : nullptr; }
};

// Who holds the grab found held on the display's screen `screen`, where
// `focused` is the top-level window that keys go to (0: none). Takes the
// DisplayLock; a few round trips, more where a popup of another program
// than the focused one lies on top, or where no menu tells the grab.
GrabHolder grab_holder(int screen, WindowId focused);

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
  // The children of the root under it that show and take presses, topmost
  // first.
  std::vector<Window> under;
};
std::optional<GrabTop> grab_top(int screen);

// Whether `child`, a child of the root of the display's screen `screen`, shows
// on the screen and takes presses. Callers hold the DisplayLock.
bool shown_and_pressable(Display* dpy, int screen, const ChildWindow& child);

}  // namespace qv::desktop::x11
