#pragma once
// The search entry that a drop-down shows above its open list (GTK 4's with
// its search enabled): the text in it filters the list's rows to those that
// match it, and the list holds the others again only once it is empty. A
// person who looks for a choice that the text hides empties the entry
// first; so does a command that chooses among the list's rows.
#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// Empties the search entry of the list that the combo box `e` shows open,
// where it holds text, and waits until the list holds other rows (the ones
// the text filtered out), for a second at the most; whether it emptied one.
// Nothing for an element that shows no such entry, and for a combo box
// whose list is closed.
bool empty_list_search(const desktop::elements::Element& e, const core::InterruptCheck& check);

}  // namespace qv::input
