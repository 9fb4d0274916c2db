#pragma once
// A locker that shows nothing but its cursor (xtrlock) grabs the keyboard
// and the pointer on an input-only window of its own, override-redirect,
// which the window manager keeps above every window it manages. But a window
// mapped after it lies above it where no window manager runs (the program a
// script starts): that window would pass the grab for its program's. A
// program's open menu on top tells the program's own grab, as toolkits open
// one only with the grab (a locker that came after finds it taken); any
// other window of it does not, and there a shown input-only override-redirect
// window of a process other than that program's, the window manager's
// (whose windows at the screen's edges take the pointer there, and GNOME's
// over the whole screen) and ours is taken for the locker's. The small one
// that a program maps where the pointer rests to hide it passes for a
// locker's there too: nothing else tells them apart.
#include <X11/Xlib.h>

#include <optional>

namespace qv::desktop::x11 {

// The input-only window that takes the input beside the process `program`,
// whose own grab the screen would tell, on the display's screen `screen`;
// none where no such window shows. The window manager's are known by its
// client (session/window_manager.hpp). Callers hold the DisplayLock; a
// round trip for each child of the root.
std::optional<Window> hidden_taker(Display* dpy, int screen, int program);

}  // namespace qv::desktop::x11
