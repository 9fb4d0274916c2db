#pragma once
// The list of choices that a combo box shows in a popover below it once a
// press has opened it: libadwaita's combo row (every GNOME settings page)
// has neither an action nor a button that opens it, shows its choice in a
// list of its own in place (one item, the chosen one), and pops its choices
// up in a popover that its program places among the row's own widgets, on
// the popup layer, while the list shows.
#include <optional>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// That list, waited for as long as the command waits for a busy program
// (its search delay; 2 s at the least) and no longer than the program takes
// to show it. None at once for an element that is no such combo box (one
// that shows its choice in no list of its own), and none where no popover
// shows in that time. `check` ends the wait early (Ctrl-C).
std::optional<Element> popover_list(const Element& e, const core::InterruptCheck& check);

}  // namespace qv::desktop::elements
