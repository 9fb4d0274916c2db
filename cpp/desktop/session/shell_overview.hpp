#pragma once
// GNOME Shell's overview (Activities). The shell opens it as a session
// starts, over every window, and while it is open the shell holds the
// pointer and the keyboard grabbed and gives no window the focus that is
// asked of it (_NET_ACTIVE_WINDOW from anyone): every press goes to the
// overview and every key to its search. A person leaves it with Escape, or
// by a click on a window's thumbnail, which activates that window and closes
// the overview. On the X side nothing tells its grab from a menu's; the
// shell tells on the session bus whether it is open, and closes it when
// asked, as that click does (the property OverviewActive of org.gnome.Shell).
#include "core/interrupt.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::session {

// Whether GNOME Shell manages the display's screen `screen` and its
// overview is open. The shell is asked on the session bus, and only where
// the org.gnome.Shell there is the process of the window manager of that
// screen: a shell of another display on the same bus is not this one's.
// False where the window manager is another one, or the shell cannot be
// asked. Takes the DisplayLock for its reads of the screen.
bool overview_open(int screen);

// The same for the screen of the window `w`: the shell keeps a window
// active under its overview (the one active when it opened), which takes
// its presses and keys all the same.
bool overview_over(WindowId w);

// Closes that overview where it is open, and waits until the shell has put
// it away (the windows back in their places, its grabs let go), up to
// `timeout_s`. Answers whether it was open.
bool close_overview(int screen, double timeout_s, const core::InterruptCheck& check);

}  // namespace qv::desktop::session
