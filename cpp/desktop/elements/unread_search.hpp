#pragma once
// Searches that found nothing because they could not read what they looked
// through: below a bare window (Xlib, Xt, Tk, Wine programs export no
// accessibility tree, and nothing can ever be found there), or where a
// program did not answer in time (what it holds was not read, and may be
// there). A lookup that only says "No match found" leaves a script to look
// for a typo, or takes an element that was never asked for as gone. Each
// search notes, on its own thread, the last such reason, for the lookup's
// error to name.
#include <string>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Notes `from` when it is a bare window; answers whether it was (nothing
// can be found below it then). An unread window is none: its program is
// on the bus.
bool note_search_start(const Element& from);
// Notes that a search ended without its program's answer; `why` is the
// engine's text for it ('the window "Form": its program (process 4711) did
// not answer within 1 s').
void note_unanswered_search(const std::string& why);
// Notes an unread window that a search from the desktop passed over: its
// program did not answer the listing of the windows, which asks again at
// each attempt. What it holds was not read, but the lookup did not name it:
// an element found in no program that answers is not there (see
// search_unanswered), and the words only add which program was not read.
void note_passed_over(const Element& window);

// What the errors of a search that found nothing add: the last reason a
// search on this thread noted since forget_unread_search(), in words ('the
// window "xlogo" has no elements (its program exports no accessibility
// tree)', or the text of the program's silence), else the windows passed
// over ('the window "Form" was not searched: its program (process 4711) did
// not answer'); "" when there was none.
std::string unread_search_words();
// Whether that reason is a program that did not answer below the element a
// search started from: the search's "nothing" then does not say that the
// element is not there. A window passed over is no such reason.
bool search_unanswered();
void forget_unread_search();

}  // namespace qv::desktop::elements
