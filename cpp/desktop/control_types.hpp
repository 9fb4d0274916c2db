#pragma once
// The UI Automation control types and the AT-SPI roles behind each.
#include <string>
#include <vector>

namespace qv::desktop {

// The control type name ("ButtonControl") of an AT-SPI role (AtspiRole value);
// `parent_role` and `grandparent_role` decide the few roles whose type depends
// on where they sit: a menu inside a menu bar or menu is a MenuItemControl; the
// menu of a combo box is its ListControl and that menu's items are
// ListItemControls, the shape every combo box has in UI Automation.
std::string control_type_of_role(int role, int parent_role, int grandparent_role = 0);

// Every control type name the layer knows, "Control" (any) first.
const std::vector<std::string>& control_type_names();
bool is_control_type_name(const std::string& name);

}  // namespace qv::desktop
