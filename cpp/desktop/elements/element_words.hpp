#pragma once
// How error texts name an element: its control type, its name and the window
// that holds it, e.g. `EditControl "Second" in the window "Form"`.
#include <atspi/atspi.h>

#include <string>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Read from the element's program. When the program cannot tell (it has
// gone, or is too busy to answer), the words come from what this process
// last read of the element, so that a text about a vanished element still
// says which one it was.
std::string element_words(const Element& e);
std::string element_words(AtspiAccessible* a);

// Only what this process last read of the element, without asking its
// program: libatspi keeps the last role, name and parent it was told of each
// object it hands out. "an element" when nothing was read.
std::string last_known_words(AtspiAccessible* a);

// core::ElementGone with `text`, then ": " and last_known_words(a).
[[noreturn]] void throw_gone_naming(AtspiAccessible* a, const std::string& text);

// throw_if_error for a call on `a`: an element or program that has gone is
// named in the text.
void throw_if_error_naming(GError* err, AtspiAccessible* a, const char* what);

}  // namespace qv::desktop::elements
