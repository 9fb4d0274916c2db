#pragma once
// The windows a program shows beside its top-level windows for menus,
// popovers, drop-down lists and tooltips. Toolkits map them override-redirect
// (GTK 3 and GTK 4 menus and popovers, Qt menus), so the window manager never
// lists them; one that lets the window manager place it says what it is in
// _NET_WM_WINDOW_TYPE.
#include <vector>

#include "desktop/rect.hpp"
#include "desktop/x11/geometry.hpp"

namespace qv::desktop::x11 {

struct PopupWindow {
  WindowId id = 0;
  WindowGeometry geometry;
  Margins shadow;  // the shadow it declares (_GTK_FRAME_EXTENTS), if any
  // Whether any of it lies on its screen. GTK 3 carries a drag and drop
  // through popups of its own at (-99, -99), which stay mapped after the
  // drop: no menu, and nothing that Escape closes.
  bool on_screen = true;
};

// What the client window `w` declares itself, by its first
// _NET_WM_WINDOW_TYPE (the others are fallbacks for window managers that do
// not know it): a menu, drop-down or combo list; a tooltip; a notification
// (which a notification daemon shows over whatever is open, and takes no
// grab for); anything else. Callers hold the DisplayLock.
enum class DeclaredType { other, menu, tooltip, notification };
DeclaredType declared_type(Display* dpy, Window w);

// Whether the client window `w` declares itself a menu, drop-down, combo
// list or tooltip. Callers hold the DisplayLock.
bool typed_as_popup(Display* dpy, Window w);
// Whether it declares itself a menu, drop-down or combo list: a popup that
// takes the keys its grab gets, where another (a Qt completer's list of
// matches) may hand them on to the field it belongs to. Callers hold the
// DisplayLock.
bool typed_as_menu(Display* dpy, Window w);
// Whether it declares itself a tooltip, which its program takes away as
// soon as the pointer leaves what it tells of. Callers hold the DisplayLock.
bool typed_as_tooltip(Display* dpy, Window w);

// The shown popup windows of the process `pid` (window_pid.hpp), topmost
// first: mapped override-redirect children of each screen's root, and
// clients of the window manager typed as a menu, drop-down, combo list or
// tooltip. None for pid 0. Takes the DisplayLock.
std::vector<PopupWindow> popup_windows(int pid);

}  // namespace qv::desktop::x11
