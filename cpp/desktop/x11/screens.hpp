#pragma once
// The screens of a display. A display may have several (DISPLAY=:0.1 names
// the second), each with its own root window, size and pixels; a program
// started on one counts its coordinates from that screen's corner. The
// pointer is on one screen at a time, and a point given without a screen
// lies on that one. Each function takes the DisplayLock.
#include <optional>

#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

int screen_count();
int default_screen();
// The screen the pointer is on.
int pointer_screen();
// The screen as a rectangle at (0, 0), its size as the server has it now.
Rect screen_rect(int screen);
// The screen of a window; none when it has gone.
std::optional<int> screen_of_window(WindowId w);

}  // namespace qv::desktop::x11
