#pragma once
// How refusals name who holds a grab of the pointer or the keyboard, as
// grab_holder.hpp tells it, and what the grab would do with the input: the
// words of every such refusal, the pointer's, the keyboard's and an
// element's focus, are written here.
#include <string>

#include "desktop/x11/grab_holder.hpp"

namespace qv::desktop::x11 {

// The refusal of a press: "another program holds the pointer grabbed, and
// ... lies on top (a menu, as a rule): the press would go to that program
// wherever it lies and only close its menu, so nothing is pressed; ...".
std::string pointer_refusal_words(const GrabHolder& g);

// Who holds the keyboard, where the focused program does not: "another
// program holds the keyboard grabbed (a screen locker, as a rule: ... covers
// the screen)".
std::string keyboard_holder_words(const GrabHolder& g);

// Why the keys would not reach an element of the program whose window has
// the keyboard focus, which took no focus while the keyboard is grabbed,
// after "while": that program's open menu, only where its popup lies on
// top; where the screen tells another program's grab, that holder
// (keyboard_holder_words); otherwise that X does not name it.
std::string focus_grab_words(const GrabHolder& g);

}  // namespace qv::desktop::x11
