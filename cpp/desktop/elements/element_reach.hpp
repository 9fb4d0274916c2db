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

// Whether the element is an item of a menu or menu bar that does not show
// it: its menu is closed, its menu bar hidden, or the item itself hidden.
// Qt keeps the items of a closed menu in the tree at the place where they
// showed last (over the window's own widgets, which a press there would
// reach) and marks them neither SHOWING nor VISIBLE. GTK 3 marks them
// VISIBLE and places them nowhere, GTK 4 takes a closed popover's out of the
// tree, and neither marks what shows in an open one so: an item scrolled
// out of its open menu stays VISIBLE in every toolkit. The element's role
// and its parent's, and its states.
bool in_closed_menu(const Element& e);

// Whether the element is an item of a menu that its toolkit shows in a
// window of its own only, never inside the program's other windows: Qt's.
// Qt marks an opening menu's items SHOWING before the X server has mapped
// its window, and a press at such an item's point meanwhile reaches the
// window under the menu. Swing draws a menu inside its frame where it fits,
// so the rule is Qt's. The element's role, and for an item its parent's role
// and its toolkit's name.
bool shown_in_menu_window_only(const Element& e);

// Whether the element is a menu bar or an item of one: while a menu of its
// program is open, the menu holds the pointer for the whole bar, and a
// press on another of its items switches menus (GTK, Qt) rather than only
// closing the open one. The element's role, and for an item its parent's.
bool on_menu_bar(const Element& e);

}  // namespace qv::desktop::elements
