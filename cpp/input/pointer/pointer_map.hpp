#pragma once
// The display's pointer map: which button each physical button of the
// pointer makes. A left-handed desktop swaps 1 and 3, natural scrolling swaps
// the wheel's 4 and 5, and a 0 turns a physical button off. XTest presses
// physical buttons, so a script's "left" must go out as whichever physical
// button the map turns into button 1.
#include <string>
#include <vector>

namespace qv::input {

// Entry i is the button that physical button i + 1 makes; 0 for none. The
// server takes no map in which two entries make the same button.
using PointerMap = std::vector<unsigned char>;

// The map as the server holds it now. One round trip: read for every
// command, so that a map changed while a script runs is followed.
PointerMap current_pointer_map();

// The physical button that `map` turns into `button`; 0 when none does.
int physical_button(const PointerMap& map, int button);

// "3 2 1 4 5", as the map is written for xmodmap's "pointer =".
std::string pointer_map_text(const PointerMap& map);

// The physical button for `button` on the map as it is now (one round
// trip); core::Unsupported, saying nothing was pressed (or released, for
// `down` false), when the map makes it from none.
int physical_button_for(int button, bool down);
// The error for a physical button that XTest's pointer does not have.
[[noreturn]] void throw_xtest_lacks(int button, int physical);

}  // namespace qv::input
