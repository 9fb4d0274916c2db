#pragma once
// Keys kept from another client's drag and drop (x11/drag_source.hpp). A
// person drags text from one window and holds it over another while a
// script types: the source's passive grabs of Escape, space, Return and the
// arrow keys would take the script's key and drop the person's drag where
// their pointer happens to be, or cancel it, and the key would never reach
// the focus. Other keys go on as before: the source grabs none of them.
#include <X11/X.h>

namespace qv::input {

// Whether a drag source grabs the key of `keysym` for the length of its
// drag, with any modifiers: GTK 3 grabs Escape, space, Return, the keypad's
// Space and Enter, and the arrow keys and the keypad's arrows (these with Alt
// too, which moves the pointer by a pixel).
bool drag_takes_key(KeySym keysym);

// Raises KeyboardGrabbed (keyboard_grabbed.hpp) naming the drag, with
// nothing sent, where another client's drag holds the pointer. A button that
// the process holds down itself (a script's own drag, WinMouse's "down")
// makes the drag the script's: its keys go out, as they did before. One
// round trip. Callers hold neither the DisplayLock nor a server grab.
void refuse_others_drag();

}  // namespace qv::input
