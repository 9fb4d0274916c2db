/*
 * Sorts out the keys that a drag source takes, and raises an error while another client's drag
 * holds the pointer; the refusal looks at no key itself, so that choice is left to its caller.
 */
#include "input/keys/others_drag.hpp"

#include <X11/keysym.h>

#include <optional>
#include <string>

#include "desktop/x11/display.hpp"
#include "desktop/x11/drag_source.hpp"
#include "desktop/x11/window_pid.hpp"
#include "input/keys/keyboard_grabbed.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

bool drag_takes_key(KeySym keysym) {
  switch (keysym) {
    case XK_Escape:
    case XK_space:
    case XK_KP_Space:
    case XK_Return:
    case XK_KP_Enter:
    case XK_Up:
    case XK_Down:
    case XK_Left:
    case XK_Right:
    case XK_KP_Up:
    case XK_KP_Down:
    case XK_KP_Left:
    case XK_KP_Right:
      return true;
    default:
      return false;
  }
}

// The drag is looked up first: with none under way nothing else is asked, and with one, any button
// that the process holds lets the call return without an error.
void refuse_others_drag() {
  std::optional<desktop::x11::DragUnderWay> drag;
  int pid = 0;
  {
    // Covers both queries and ends with the block, before the button check and the throw.
    desktop::x11::DisplayLock lock;
    drag = desktop::x11::drag_under_way(lock.display());
    if (!drag) return;
    pid = desktop::x11::window_pid(lock.display(), drag->owner);
  }
  // The process's own press holds the pointer for the script's own drag.
  if (xtest::held_buttons().any()) return;
  const std::string source = pid != 0 ? "another program (process " + std::to_string(pid) + ")" : "another program";
  throw KeyboardGrabbed(source +
                            " holds the pointer for a drag and drop, and its grabs of Escape, space, Return and "
                            "the arrow keys would take the key and drop or cancel the drag wherever the focus is",
                        false);
}

}  // namespace qv::input
