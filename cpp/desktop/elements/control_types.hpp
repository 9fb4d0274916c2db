#pragma once
// The UI Automation control types and the AT-SPI roles behind each.
#include <string>
#include <vector>

namespace qv::desktop::elements {

// The control type name ("ButtonControl") of an AT-SPI role (AtspiRole value);
// `parent_role` and `grandparent_role` decide the few roles whose type depends
// on where they sit: a menu inside a menu bar or menu is a MenuItemControl; the
// menu of a combo box is its ListControl and that menu's items are
// ListItemControls, the shape every combo box has in UI Automation. A
// container or unknown role right below an application (a top-level object)
// is a WindowControl.
std::string control_type_of_role(int role, int parent_role, int grandparent_role = 0);

// A role of no specific type (a container, or one unknown here), whose type
// therefore depends on whether it sits at the top level.
bool is_generic_role(int role);

// A menu item of any kind (check, radio, tear-off).
bool is_menu_item_role(int role);
// A menu or menu item: whose type depends on the role of its parent, and a
// menu item's on its grandparent's too where its parent is a menu.
bool type_depends_on_parent(int role);

// Every control type name the layer knows, "Control" (any) first.
const std::vector<std::string>& control_type_names();
bool is_control_type_name(const std::string& name);

}  // namespace qv::desktop::elements
