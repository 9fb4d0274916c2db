#pragma once
// How far this user's processes have got with each record they keep on a
// display (record_seal.hpp). Any client can copy a sealed record and write it
// back after it was replaced: a record given back, a switch undone, would
// then be acted on again. So every write of a record carries the next
// generation, inside its seal, and the generation last written is kept where
// only the user's processes write (a file of the records key's private
// folder, per display and record; in the process where the key is its own):
// a record of an older generation than that is a copy, and none.
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::input {

// The generation of `record` last noted on the display; 0 when none was. The
// caller holds the display lock.
std::uint32_t last_generation(Display* dpy, std::string_view record);
// Notes that the server has the record of `generation` (the caller has
// synced after writing it): a process killed between the write and the note
// leaves a newer generation on the server than noted, which still counts.
void note_generation(Display* dpy, std::string_view record, std::uint32_t generation);

}  // namespace qv::input
