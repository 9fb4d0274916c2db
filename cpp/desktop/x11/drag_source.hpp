#pragma once
// Another client's drag and drop under way. Its source holds the pointer
// grabbed from the moment the drag begins until the drop, and owns the
// XdndSelection for the targets to read what is dropped. For the same span
// a GTK 3 source grabs Escape, space, Return, KP_Enter and the arrow keys
// passively on the root: a key of those, XTest's too, drops the drag where
// the pointer is or cancels it, wherever the input focus is. The grab of
// the keyboard that keyboard_grab.hpp asks about is an active one; these
// passive grabs answer nothing to such a question.
#include <X11/Xlib.h>

#include <optional>

namespace qv::desktop::x11 {

// Where a drag is under way: the owner of the XdndSelection, and the
// pointer grabbed by a client other than ours (asked without taking it, as
// keyboard_grab.hpp asks about the keyboard) with a button down. A source
// may keep the selection after its drag has ended, and a press of a person
// holds the pointer until its release: none tells a drag alone. The button
// may be the process's own (a drag that it makes itself); telling that is
// the caller's. One round trip. Callers hold the DisplayLock.
struct DragUnderWay {
  Window owner = 0;  // the window that owns the XdndSelection
  unsigned buttons = 0;  // the pointer's button bits (Button1Mask ...)
};
std::optional<DragUnderWay> drag_under_way(Display* dpy);

}  // namespace qv::desktop::x11
