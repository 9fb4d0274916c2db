#pragma once
// Keycodes kept lent to characters that an application has not read yet: it
// answers pings, and did not answer one sent after its keys in the time they
// allow (key_reader.hpp). Clearing them then would turn its unread keys into
// nothing, so they stay lent under their lender, which the process keeps,
// until the application has answered a ping or its window has gone
// (process_kept.hpp).
#include <memory>
#include <vector>

#include "desktop/rect.hpp"
#include "input/records/lender.hpp"

namespace qv::input {

void keep_unread(std::unique_ptr<Lender> lender, std::vector<unsigned> keycodes,
                 desktop::WindowId reader);

// Gives back the keycodes whose application has read them now (it answers a
// ping within a moment) or whose window has gone; true when the keymap
// changed. Takes the display lock itself.
bool give_back_read();

}  // namespace qv::input
