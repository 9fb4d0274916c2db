#pragma once
// The choice of a combo box that tells it only in the list it pops up
// (patterns.hpp: list_only_choice_button, LibreOffice's list boxes), read
// as a person reads it: the list is opened, the row it shows selected read,
// and the list closed again as SetSelect closes a list it opened and chose
// nothing from, so that the box is left as it was found: closed, its choice
// unchanged, the keyboard focus given back to the widget that held it.
#include <optional>
#include <string>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// The text of that choice ("" where the list shows no row selected: a box
// without a choice). A list already open is read and left open. None for
// any other element, whose Value tells its choice. core::Unsupported where
// the choice cannot be read: the box does not show (a tab page not shown),
// is disabled, or its list did not show in time.
std::optional<std::string> choice_read_in_list(const Element& e);

}  // namespace qv::desktop::elements
