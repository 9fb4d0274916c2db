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
void set_value(const desktop::elements::Element& e, const std::string& text,
               const core::InterruptCheck& check);

}  // namespace qv::input
