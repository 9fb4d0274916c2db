#pragma once
// Setting an element's value the way its toolkit takes it. Most text fields
// and number widgets take a new value through AT-SPI; a browser's input
// field exports no EditableText and changes only under the keyboard, so
// its text is replaced by real input.
#include <string>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// desktop::elements::set_value, or for a field that takes only typing
// (desktop::elements::takes_typed_text): the field gets the keyboard focus, its text
// is selected with Ctrl+A and deleted, and `text` is typed in its place.
// There a control character raises core::InvalidArgument, except line breaks
// in a multi-line field, so that no Enter reaches a single-line form.
//
// A text field whose toolkit answers yes to the new text and leaves its text
// as it was (Gecko, for a page's field; value_landing.hpp, ignored_change)
// has it typed in the same way; where it cannot be typed, or the keys change
// nothing either, the call raises KeptText naming the element.
void set_value(const desktop::elements::Element& e, const std::string& text,
               const core::InterruptCheck& check);

// Gives the keyboard focus, for typing, to an element that took no text
// through AT-SPI though its toolkit said yes (`ignored` says to what), with
// `tries` requests: Gecko gives the first request into a page that does not
// hold the focus to the page itself. Raises KeptText naming the element
// when it never takes the focus; returns what focus_element does.
desktop::WindowId focus_to_type_instead(const desktop::elements::Element& e, const std::string& ignored,
                                        int tries, const core::InterruptCheck& check);

}  // namespace qv::input
