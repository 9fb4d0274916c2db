#pragma once
// The programs that let a look at the desktop pass unanswered (stopped,
// hung), by their names on the bus: every later look would wait for each of
// them again, and a script that looks at the desktop often would wait at
// every look for a program it does not use. Each is left one question (its
// top-levels, as the listing asks them) that waits for its answer without
// end; until that is answered, a look at the desktop asks it nothing, and
// once it is, the program is asked as any other: one that goes on again is
// read at the first look after it answered.
#include <memory>
#include <string>

namespace qv::desktop::elements {

class AccessibleRef;  // atspi_session.hpp

// Remembers the program named `bus`, whose application object is `root`,
// as one that did not answer, and leaves it its question; nothing more
// where it is remembered already.
void note_silent_program(const std::string& bus, std::shared_ptr<const AccessibleRef> root);

// Whether the program named `bus` is remembered as silent and has not
// answered its question yet; takes what came on its connection first,
// without waiting. A program that has gone, or whose connection has, is
// forgotten.
bool still_silent(const std::string& bus);

}  // namespace qv::desktop::elements
