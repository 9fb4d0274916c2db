#pragma once
// Presses refused where another program holds the pointer grabbed: its open
// menu would take the press and only close, wherever the press was aimed.
#include <functional>
#include <optional>
#include <utility>

#include "core/interrupt.hpp"
#include "desktop/x11/window_at_point.hpp"

namespace qv::input {

// Raises core::InvalidArgument, before a button goes down at `at` (where the
// pointer is, without it), when another client holds the pointer grabbed
// (x11/pointer_grab.hpp): an open menu of any program, the window manager's
// own among them, would take the press and only close. A press on a window
// of the program that holds the grab (an item of its menu or open list, its
// menu bar, a list it draws inside its own window) passes: the program takes
// it there, as a person's. The grab's program is the one whose popup lies on
// top, or where none does, the one whose window on top holds the keyboard
// focus. The text names the popup on top, the menu's window as a rule. The
// look waits for the scripts' turn at the pointer (pointer_turn.hpp),
// running `check` meanwhile.
void require_free_pointer(std::optional<std::pair<int, int>> at, const core::InterruptCheck& check);
// The same for a press aimed at a window of the program whose process
// `program` answers, before the pointer moves there (a move over a menu bar
// whose menu is open switches menus): it passes where that program holds
// the grab. `program` is asked only while a grab is held. Answers, where it
// passed on the program's own grab with a popup window of it on top (its
// open menu or list, no tooltip), that popup: the program takes a press
// there for the popup's, and one beside it only closes the popup.
std::optional<desktop::x11::TopWindow> require_free_pointer_of(const std::function<int()>& program,
                                                               const core::InterruptCheck& check);

// Waits, for up to `seconds`, until no other client holds the pointer
// grabbed, looked at as above in the scripts' turn at the pointer; answers
// whether none does.
bool await_free_pointer(double seconds, const core::InterruptCheck& check);

}  // namespace qv::input
