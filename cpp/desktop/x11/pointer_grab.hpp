#pragma once
// Another client's active grab of the pointer. While a menu is open its
// program holds the pointer (a window manager too, for its own menus), and
// the server gives every press to that program wherever it lies: the menu
// closes, and the window under the point never sees the press. X tells
// nobody who holds a grab; what the screen tells of it is grab_holder's.
#include <optional>

#include "desktop/x11/grab_holder.hpp"

namespace qv::desktop::x11 {

// Whether another client holds the pointer grabbed, asked by a grab of our
// own on the root of the display's screen `screen` that the server answers
// AlreadyGrabbed, and released at once where it succeeds: it asks for no
// events, confines nothing and leaves the keyboard focus as it is. A button
// held down (the implicit grab of a press, a drag of the script's own)
// counts for none. Where one is held, who holds it (grab_holder.hpp), with
// `overview` where GNOME Shell's overview is open, whose grab is the
// shell's whatever lies on top. Two round trips while no grab is held.
// Takes the DisplayLock.
std::optional<GrabHolder> pointer_grab(int screen);

}  // namespace qv::desktop::x11
