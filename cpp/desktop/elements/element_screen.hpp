#pragma once
// Which screen of the display shows an element (x11/screens.hpp): the
// screen of its top-level's X window. The engine's list of windows is the
// default screen's, so a frame that matches no window there is looked for
// on the display's other screens, by its process and title.
#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

struct ElementScreen {
  int number = 0;
  Rect area;  // the screen, at (0, 0)
};

// The default screen where the display has no other, and for an element
// whose window is found on none.
ElementScreen screen_of(const Element& e);

}  // namespace qv::desktop::elements
