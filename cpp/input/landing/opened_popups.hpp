#pragma once
// The popups that a click on an element opened: a menu, or the list of
// choices that a button pops up (LibreOffice's list box), told by the popup
// windows of the element's program that show after the click and did not
// before. A command that opened one by a click and chose nothing from it
// closes it again, as it closes a list it opened through its box's action:
// left open, it holds the pointer and the keyboard grabbed, and the
// script's next click only closes it.
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::input {

// The popup windows that the element's program shows now, tooltips aside
// (a tooltip comes and goes with the pointer, and no key closes it).
std::vector<desktop::WindowId> program_popups(const desktop::elements::Element& e);

// Closes the popups of the element's program that show beyond `before`
// (program_popups before the click) with Escape, which the program takes
// through the grab its popup holds, and waits until they are gone, as long
// as the command waits for a busy program; nothing where none shows.
// core::Error where one still shows after that.
void close_popups_beyond(const desktop::elements::Element& e, const std::vector<desktop::WindowId>& before,
                         const core::InterruptCheck& check);

}  // namespace qv::input
