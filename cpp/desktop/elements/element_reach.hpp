#pragma once
// Whether real pointer input through X can reach an element at all. On the
// X server of a Wayland session (x11/display_reach.hpp) a Wayland program's
// window is no X window: XTest's pointer never gets there, and its clicks
// land on whatever X window lies at the same numbers, or on nothing.
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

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

// Whether a popup window of the element's program whose area on the screen
// is `popup` shows the element: the element lies in a menu, a combo box's
// list, a tooltip or what its toolkit puts on the popup layer, and it, or
// one of its ancestors below that, lies inside `popup`. A widget of the
// window under the popup (a button under an open combo box's list, which a
// press there would pick a choice of) does not: its ancestors are no
// popup's. A few reads of the element and each of its ancestors.
bool shown_in_popup(const Element& e, const Rect& popup);

}  // namespace qv::desktop::elements
