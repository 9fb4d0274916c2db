#pragma once
// The keyboard focus of desktop elements: whether typing reaches an element
// now, and how an element takes the focus before keys are sent to it.
//
// A focus request that the toolkit grants need not land: GTK gives its focus
// to a widget on a notebook page that is not shown, reports it FOCUSED, and
// the keys typed then reach nothing. Keys are sent only once the focus has
// landed where they can arrive; anything else is a refusal, and the focus is
// given back to where it was when the toolkit lets us find that.
#include "core/errors.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// A widget whose toolkit said no to the focus request, or said yes and never
// gave it the focus: GTK 4 refuses every request from assistive tools, GTK 3
// grants it to hidden widgets that take no keys.
class FocusRefused : public core::Unsupported {
 public:
  explicit FocusRefused(const desktop::elements::Element& e);
};

// Gives the element the keyboard focus: its window is activated when it is
// not the active one, then take_focus. Raises FocusRefused, core::Unsupported
// for the desktop root and for a widget that cannot take the focus,
// core::ElementGone for a vanished one.
void focus_element(const desktop::elements::Element& e);

// The same without activating the window: an element that holds the focus
// keeps it as it is, caret and selection; any other is asked for it through
// AT-SPI and given 1 s for it to land (0.25 s when the toolkit said no, which
// still lets the focus land in a window that has just come to the front). A
// text field that selected its whole text on taking it is left with the
// caret after the text instead, so typing adds to the text.
//
// The focus has landed when the element or a widget inside it holds it by
// the rule of desktop/elements/keyboard_focus.hpp (no other widget of the
// window holds it; an item, or a web page's leftover mark, counts only as
// that rule says) and the element is not hidden (it shows on the screen, or
// its toolkit marks no widget as showing at all, as GTK 4 does).
void take_focus(const desktop::elements::Element& e);

}  // namespace qv::input
