#pragma once
// The window manager's lists of its clients on the root window
// (_NET_CLIENT_LIST, in mapping order, and _NET_CLIENT_LIST_STACKING, bottom
// first) are properties that any client can write, of any length: a walk
// that asked a question of each item would take minutes over a million of
// them. The windows that exist bound them: each item is read once, and a
// list longer than the root has children (which the list's own round trip
// tells) is taken only as far as the screen's window tree holds its items.
// A list no longer than that costs at most as many reads as there are
// windows on the root, so its items are taken as they are, without the
// walk: an item that names no window reads as a window that has gone (its
// reads answer with errors, which every reader takes as gone or unset).
// Callers hold the DisplayLock.
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace qv::desktop::x11 {

// The windows that the list `list` on `root` names, each once (where it
// first comes), in the list's order, never `root` itself: one round trip. Only a list longer
// than the root's children is walked: then only the items that are windows
// of `root`'s tree are taken, the tree read a level at a time, each level's
// questions sent together, and no deeper than the listed windows lie (one
// round trip more under a window manager that frames its clients).
std::vector<Window> listed_windows(Display* dpy, Window root, Atom list);
// The same, of a live window manager's list only: its check (properties.hpp's
// wm_check_window) asked in the list's round trip, and confirmed in one
// more, which also tells each item's attributes: an override-redirect
// window, which no window manager takes on, is none of its clients (any
// client can write it into the list). None without a live window manager.
std::optional<std::vector<Window>> managed_windows(Display* dpy, Window root, Atom list);

// The 32-bit property `property` of type `type` of each of `windows`, in
// their order, all asked for together: one round trip for the lot. Empty
// for a window that has gone or has it unset or of another type.
std::vector<std::vector<unsigned long>> long_properties(Display* dpy, const std::vector<Window>& windows,
                                                        Atom property, Atom type, long max_items);

}  // namespace qv::desktop::x11
