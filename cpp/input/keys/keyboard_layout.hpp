#pragma once
// The keyboard's layout as the server builds it from the components that the
// keyboard names (its keycodes, types, compatibility map and symbols), built
// afresh without being loaded: the keymap in use may carry keycodes lent
// meanwhile, by this process or another. The caller holds the display lock.
#include <X11/Xlib.h>

#include <optional>
#include <set>

#include "input/keys/keymap_access.hpp"

namespace qv::input {

// The keycodes to which the layout gives no keysym: the only ones that a
// loan (keycode_loans.hpp) can have been made on. None when the server
// cannot build the layout (a keymap loaded from a file whose components it
// does not have). The server builds it once per layout and process.
std::optional<std::set<unsigned>> keycodes_empty_in_layout(Display* dpy);
// The same for a keymap that the caller has just read: the layout is asked
// after again only when the keymap has changed since it last was, so that a
// look at the loans made for every keystroke costs no round trip more.
std::optional<std::set<unsigned>> keycodes_empty_in_layout(Display* dpy, const KeymapRows& now);

}  // namespace qv::input
