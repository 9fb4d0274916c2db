#pragma once
// Searches below a window whose program exports no accessibility tree (a
// bare window element: Xlib, Xt, Tk, Wine programs): nothing can ever be
// found there, and a lookup that only says "No match found" leaves a script
// to look for a typo. Every search notes the last such window it started
// below, on its own thread, for the lookup's error to name.
#include <optional>
#include <string>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Notes `from` when it is a bare window; answers whether it was (nothing
// can be found below it then).
bool note_search_start(const Element& from);

// What the errors of a search that found nothing add: the last bare window
// a search on this thread started below since forget_treeless_start(), in
// words ('the window "xlogo" has no elements (its program exports no
// accessibility tree)'); "" when there was none.
std::string treeless_start_words();
void forget_treeless_start();

}  // namespace qv::desktop::elements
