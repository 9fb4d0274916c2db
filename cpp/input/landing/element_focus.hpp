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
#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "input/typing/focus_watch.hpp"

namespace qv::input {

// A widget whose toolkit said no to the focus request, or said yes and never
// gave it the focus: GTK 4 refuses every request from assistive tools, GTK 3
// grants it to hidden widgets that take no keys. Where X kept the keyboard
// focus in a window of another program than the element's window
// `keys_to`, the text says so and names that window.
class FocusRefused : public core::Unsupported {
 public:
  FocusRefused(const desktop::elements::Element& e, desktop::WindowId keys_to);
};

// The element's program holds the keyboard for a popup the element does not
// lie in, as keys typed into it begin (keys_into): nothing was typed.
class OwnPopupRefused : public FocusRefused {
 public:
  using FocusRefused::FocusRefused;
};

// The element that takes the keys typed into `e`: the text field of a combo
// box that has one (Qt's editable combo box refuses the focus and its field
// takes it; GTK's gives its field the focus), else `e` itself.
desktop::elements::Element keyboard_target(const desktop::elements::Element& e);

// Gives the element the keyboard focus: its window is activated when it is
// not the active one, then take_focus. Raises FocusRefused, core::Unsupported
// for the desktop root and for a widget that cannot take the focus,
// core::ElementGone for a vanished one. Returns the X window of the
// element's top-level, which the keys typed into it must reach (0 where
// none matches). `check` runs while the focus is waited for.
desktop::WindowId focus_element(const desktop::elements::Element& e, const core::InterruptCheck& check);

// The same without activating the window: an element that holds the focus
// keeps it as it is, caret and selection; any other is asked for it through
// AT-SPI and given 1 s for it to land (0.25 s when the toolkit said no, which
// still lets the focus land in a window that has just come to the front). A
// text field that selected its whole text on taking it is left with the
// caret after the text instead, so typing adds to the text.
//
// The focus has landed where keys reach the element: where its window is
// `keys_to` (0: none asked for), X sends key events to that window or to
// another of its process; its program's latest announcement of its focus
// (desktop/elements/keyboard_focus.hpp) names the element or a widget inside
// it, or one the element lies in while the element is FOCUSED (a Qt focus
// proxy); where the program announced nothing since the process listens,
// the element, once asked, is FOCUSED or has a FOCUSED widget inside it; and
// the element is not hidden (it shows on the screen, or its toolkit marks no
// widget as showing at all, as GTK 4 does). FOCUSED marks on other widgets
// count for nothing.
void take_focus(const desktop::elements::Element& e, desktop::WindowId keys_to,
                const core::InterruptCheck& check);

// The rule for keys typed into `e` once it holds the focus in its window
// `keys_to` (focus_element): they stay in that window, and where its
// program holds the keyboard for a popup on top as they begin (an open
// menu, a list), they are refused as FocusRefused, nothing typed, unless
// the element lies in that popup (OwnPopupRefused): its window is the popup's, or its
// rectangle lies inside the popup's (a GTK 3 or LibreOffice menu's items
// hang under the window of the menu bar). The element may keep its
// FOCUSED mark meanwhile (LibreOffice's document does), so no focus
// request finds the popup in the way; GTK 3 refuses the request instead.
FocusRule keys_into(const desktop::elements::Element& e, desktop::WindowId keys_to);

}  // namespace qv::input
