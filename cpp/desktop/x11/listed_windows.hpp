#pragma once
// The window manager's lists of its clients on the root window
// (_NET_CLIENT_LIST, in mapping order, and _NET_CLIENT_LIST_STACKING, bottom
// first) are properties that any client can write, of any length: a walk
// that asked a question of each item would take minutes over a million of
// them. The windows that exist bound them: each is read once, and only the
// items that the screen's window tree holds are taken. Callers hold the
// DisplayLock.
#include <X11/Xlib.h>

#include <vector>

namespace qv::desktop::x11 {

// The windows that the list `list` on `root` names, each once (where it
// first comes), in the list's order, that are windows of `root`'s tree.
// The tree is read a level at a time, each level's questions sent together,
// and no deeper than the listed windows lie: two round trips under a window
// manager that frames its clients.
std::vector<Window> listed_windows(Display* dpy, Window root, Atom list);

// The 32-bit property `property` of type `type` of each of `windows`, in
// their order, all asked for together: one round trip for the lot. Empty
// for a window that has gone or has it unset or of another type.
std::vector<std::vector<unsigned long>> long_properties(Display* dpy, const std::vector<Window>& windows,
                                                        Atom property, Atom type, long max_items);

}  // namespace qv::desktop::x11
