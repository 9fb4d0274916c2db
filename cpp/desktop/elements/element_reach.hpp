#pragma once
// Whether real pointer input through X can reach an element at all. On the
// X server of a Wayland session (x11/display_reach.hpp) a Wayland program's
// window is no X window: XTest's pointer never gets there, and its clicks
// land on whatever X window lies at the same numbers, or on nothing.
#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Raises core::Unsupported, naming the element, when its top-level window
// has no X window on an Xwayland server. Costs nothing on other servers.
void require_pointer_window(const Element& e);

// Raises core::Unsupported, naming the element and the point, when real
// pointer input at (x, y) would go to another program's X window on an
// Xwayland server: a compositor's window manager places X windows where
// the screen does not show them (weston's puts every one at 0,0), and XTest
// input goes by X's own stacking. Costs nothing on other servers.
void require_pointer_lands(const Element& e, int x, int y);

}  // namespace qv::desktop::elements
