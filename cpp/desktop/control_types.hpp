#pragma once
// The UI Automation control types and the AT-SPI roles behind each.
#include <string>
#include <vector>

namespace qv::desktop {

// The control type name ("ButtonControl") of an AT-SPI role (AtspiRole value);
// `parent_role` decides the few roles whose type depends on where they sit
// (a menu inside a menu bar or menu is a MenuItemControl).
std::string control_type_of_role(int role, int parent_role);

// Every control type name the layer knows, "Control" (any) first.
const std::vector<std::string>& control_type_names();
bool is_control_type_name(const std::string& name);

}  // namespace qv::desktop
