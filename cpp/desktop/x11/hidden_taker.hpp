#pragma once
// A locker that shows nothing but its cursor (xtrlock) grabs the keyboard
// and the pointer on an input-only window of its own, override-redirect,
// which the window manager keeps above every window it manages. But a window
// mapped after it lies above it where no window manager runs (the program a
// script starts), and so may a popup of the program on top: that window
// would pass the grab for its program's. No program shows its menu in an
// input-only window, nor keeps one of them shown, while it holds the
// keyboard or the pointer grabbed for that menu (GTK 3, Qt 5, Swing,
// LibreOffice): a shown one of a process other than that program's, the
// window manager's (whose windows at the screen's edges take the pointer
// there) and ours is the locker's.
#include <X11/Xlib.h>

#include <optional>

namespace qv::desktop::x11 {

// The input-only window that takes the input beside the process `program`,
// whose own grab the screen would tell, on the display's screen `screen`;
// none where no such window shows. `framed`, a client window, tells the
// window manager by its frame (none where it has none). Callers hold the
// DisplayLock; a round trip for each child of the root.
std::optional<Window> hidden_taker(Display* dpy, int screen, int program, Window framed);

}  // namespace qv::desktop::x11
