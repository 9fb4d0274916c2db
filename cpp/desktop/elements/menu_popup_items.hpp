#pragma once
// Where the items of a menu lie whose toolkit reports them from the menu's
// own place rather than from the popup menu that shows them. Swing's bridge
// (java-atk-wrapper) gives a menu of a menu bar (or a submenu) the popup's
// items as its children, and places each at the menu's corner plus the
// item's place inside the popup: "Upper Case" of an "Edit" at 138,120 shows
// at 139,142, in the popup menu at 138,139, and is reported at 139,123, over
// the menu bar. The popup menu itself, which holds the same items, is
// reported where it shows, in the frame's layered pane or in a window of
// its own where the frame has no room for it. Told from the reports, never
// from the toolkit's name: the menu's first item reported with its corner
// inside the menu's own rectangle, where no toolkit shows an open menu's
// items, and a popup menu that shows holding that item.
#include <atspi/atspi.h>

#include "desktop/rect.hpp"

namespace qv::desktop::elements {

// `reported`, what the toolkit reports for `item`, moved to where the item
// shows when its menu reports its items as above; else `reported` as it is.
// A read of the element's role; for a menu item whose parent is a menu
// (role MENU), a few reads of that menu and its first item, and one
// Collection query of the program's showing popup menus where they say
// that the menu reports so.
Rect item_in_popup_menu(AtspiAccessible* item, const Rect& reported);

// While a command runs on the calling thread (element.hpp's
// begin_command_reads to end_command_reads), where a menu's popup menu lies
// is looked for once for all the rectangles of its items; the next command
// looks anew. A menu whose popup menu was not found is looked at again.
void keep_menu_popups(bool keep);

}  // namespace qv::desktop::elements
