#pragma once
// xscreensaver, which locks or blanks the screen by grabbing the keyboard
// and the pointer: it takes them as it begins to fade the screen out, a
// second or more before anything of it shows, the focused window still on
// top, where the window on top would pass the grab for the focused
// program's own (grab_holder.hpp). It says on the first
// screen's root what it did (its _SCREENSAVER_STATUS, written as it grabs),
// and names itself on a window of its own there, which goes with it.
#include <X11/Xlib.h>

namespace qv::desktop::x11 {

// "xscreensaver has locked the screen" (or "blanked") where xscreensaver
// runs and says it has locked or blanked the screen; nullptr otherwise (a status that an ended xscreensaver
// left on the root included). One round trip where the root says nothing;
// two more where it does. Callers hold the DisplayLock.
const char* screen_saver_state(Display* dpy);

}  // namespace qv::desktop::x11
