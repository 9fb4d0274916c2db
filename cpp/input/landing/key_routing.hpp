#pragma once
// Where a program's toolkit takes the key events sent to one of its windows
// (message mode). A toolkit that reads synthetic key events (Qt) hands each
// one to the window it regards as its active one, through that window's
// input method, whichever of its windows the event was sent to; while it
// regards none of its windows as active, the key goes to the window it was
// sent to, past any input method. It learns that it lost the keyboard focus
// from the X server's events, a tenth of a second or so after the server
// moved the focus, and reports it in the ACTIVE state of its frames.
#include <optional>
#include <string>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// Waits until no window of the program of element `e` regards itself as
// active, up to 1 s, the time a toolkit takes to notice that the focus has
// gone: keys sent to one of its windows then reach that window, past any
// input method. Answers the name of the window that still does (the focus
// is in it, another window of the same program); none once none does, and
// at once for an element that has no accessible program (a bare window).
std::optional<std::string> await_program_inactive(const desktop::elements::Element& e,
                                                  const core::InterruptCheck& check);

}  // namespace qv::input
