#pragma once
// Collection queries as questions that can be sent together with others
// (program_calls.hpp): a toolkit's Collection answers which children of an
// object have given roles in one question, however many it has, which it
// looks through in its own process.
#include <atspi/atspi.h>

#include <vector>

#include "desktop/elements/program_calls.hpp"

namespace qv::desktop::elements {

// Whether libatspi knows `a` to have the Collection interface (the programs
// whose toolkits offer it tell so for all their objects); asks the program
// where libatspi does not know `a`'s interfaces yet.
bool offers_collection(AtspiAccessible* a);

// The children of `a` that have one of `roles` (any role when empty), in
// their order. The toolkit looks through every child of `a`, making each
// one it has not made yet: never for an object with more children than a
// walk reads (shown_children.hpp).
Question children_matching(AtspiAccessible* a, const std::vector<int>& roles);

// The first element below `a`, at any depth, that has one of `roles`, as a
// list of one or none. The toolkit makes and looks through everything below
// `a`: only for an object known to hold few (a menu), never for one that
// holds a spreadsheet's cells.
Question first_descendant_matching(AtspiAccessible* a, const std::vector<int>& roles);

}  // namespace qv::desktop::elements
