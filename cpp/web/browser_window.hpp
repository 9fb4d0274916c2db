#pragma once
// The browser's main window: found by window class and title among the
// desktop's top-level windows, restored, brought to the front, pinned.
#include <array>
#include <string>

#include "core/interrupt.hpp"

namespace qv::web {

using WindowId = unsigned long;

// The first client window (in the window manager's order) whose class is
// `win_class` and whose title ends with `pattern` (`ends_with`) or holds it;
// 0 when there is none. Windows that vanish while being read are skipped.
WindowId find_browser_window(const std::string& win_class, const std::string& pattern, bool ends_with);

// Up to five attempts to make the window the active one, 0.2 s apart; true
// once it is active, false when every attempt failed.
bool activate_browser_window(WindowId id, const core::InterruptCheck& check);

// Up to five attempts to bring a minimised or hidden window back, 0.1 s
// apart. Throws core::Error "An error occurred while managing the status of
// the window: " + the last attempt's text.
void restore_browser_window(WindowId id, const std::string& browser_key, const core::InterruptCheck& check);

// Pins (or unpins) the window above all others; up to five attempts. Throws
// core::Error "An error occurred while pinning the window: The pinned mark
// is incorrect" (unpinning / unpinned likewise).
void set_browser_topmost(WindowId id, bool topmost, const core::InterruptCheck& check);

// Asks the window to close; false when it is gone.
bool close_browser_window(WindowId id);

// What the window keeps around its frame for a shadow (left, right, top,
// bottom), as it declares it: a browser that draws its own title bar does
// under a compositing window manager, and counts it in the outer size its
// pages see. Zeros for none.
std::array<int, 4> browser_window_shadow(WindowId id);

}  // namespace qv::web
