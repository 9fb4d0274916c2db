#pragma once
// The process's side of the CLIPBOARD selection: once the engine puts
// something there, a thread of its own (with its own X connection and
// window) serves it to every program that asks, for as long as the process
// lives or until another program takes the clipboard. It answers TARGETS
// and TIMESTAMP, and sends large content in INCR pieces.
#include <vector>

#include <X11/Xlib.h>

#include "desktop/clipboard/formats.hpp"

namespace qv::desktop::clipboard {

// Makes `offers` the clipboard's content. False when the X server did not
// give us the selection (no display, or no answer within a few seconds);
// what we served before then stays as it was.
bool take_clipboard(std::vector<Offer> offers);

// The owner's window (None before the first take): the clipboard holds our
// content while the selection's owner is this window.
Window owner_window();

}  // namespace qv::desktop::clipboard
