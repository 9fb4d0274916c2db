#pragma once
// The popups that a click on an element opened: a menu, or the list of
// choices that a button pops up (LibreOffice's list box), told by the popup
// windows of the element's program that show after the click and did not
// before. A command that opened one by a click and chose nothing from it
// closes it again, as it closes a list it opened through its box's action:
// left open, it holds the pointer and the keyboard grabbed, and the
// script's next click only closes it. A press beside a popup that the
// program holds the pointer for is preceded by the popup's closing, for the
// same reason.
#include <utility>
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"
#include "desktop/x11/window_at_point.hpp"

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

// Before a press at `point` of the display's screen `screen` aimed at the
// element, whose program holds the pointer grabbed for its popup `popup` on
// top (point_landing.hpp: require_free_pointer_for): the program would take
// a press beside its popups for a press outside its menu, close the menu and
// drop the press, so the element would never see it. Where the point lies
// on none of the program's popups, and the element is no item of a menu bar
// (whose menus the toolkit switches as a press comes), its popups are closed
// first, as a person closes a menu: Escape, again for each menu left open
// (Qt closes one submenu a time), until none shows, and then until the grab
// is let go. core::Error where a popup stays, or the grab stays held, as
// long as the command waits for a busy program.
void close_popups_beside(const desktop::elements::Element& e, const desktop::x11::TopWindow& popup, int screen,
                         std::pair<int, int> point, const core::InterruptCheck& check);

}  // namespace qv::input
