#pragma once
// Searches that found nothing because they could not read what they looked
// through: below a bare window (Xlib, Xt, Tk, Wine programs export no
// accessibility tree; Qt and GTK 4 export theirs only a moment after their
// window shows), or where a
// program did not answer in time (what it holds was not read, and may be
// there). A lookup that only says "No match found" leaves a script to look
// for a typo, or takes an element that was never asked for as gone. Each
// search notes, on its own thread, the last such reason, for the lookup's
// error to name.
#include <string>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Notes `from` when it is a bare window; answers whether it was (nothing
// can be found below it now). An unread window is none: its program is
// on the bus.
bool note_search_start(const Element& from);
// Notes that a search ended without its program's answer; `why` is the
// engine's text for it ('the window "Form": its program (process 4711) did
// not answer within 1 s').
void note_unanswered_search(const std::string& why);

// What the errors of a search that found nothing add: the last reason a
// search on this thread noted since forget_unread_search(), in words ('the
// window "xlogo" has no elements (its program exports no accessibility
// tree)', or the text of the program's silence); "" when there was none.
std::string unread_search_words();
// Whether that reason is a program that did not answer: the search's
// "nothing" then does not say that the element is not there.
bool search_unanswered();
void forget_unread_search();

}  // namespace qv::desktop::elements
