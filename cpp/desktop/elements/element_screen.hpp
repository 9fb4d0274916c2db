#pragma once
// Which screen of the display shows an element (x11/screens.hpp): the
// screen of its top-level's X window, found among the windows of every
// screen (x11::client_windows), or where its top-level has none (an item of
// an open menu), the screen of the program's popup that shows it.
#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

struct ElementScreen {
  int number = 0;
  Rect area;  // the screen, at (0, 0)
};

// The default screen where the display has no other, and for an element
// whose window is found on none.
ElementScreen screen_of(const Element& e);

// The same for a read of the screen's pixels where the element lies. Raises
// core::Error when the element's window is not shown (minimised, hidden, or
// kept on a workspace not shown now): the screen shows something else
// there. An element whose top-level matches no X window, and the desktop,
// pass.
ElementScreen screen_showing(const Element& e);

// The error of a read of the pixels of a window that is not shown.
[[noreturn]] void window_not_shown();

}  // namespace qv::desktop::elements
