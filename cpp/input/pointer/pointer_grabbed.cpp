#include "input/pointer/pointer_grabbed.hpp"

#include <string>

#include "core/errors.hpp"
#include "desktop/rect.hpp"
#include "desktop/x11/pointer_grab.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_at_point.hpp"
#include "desktop/x11/window_words.hpp"
#include "input/pointer/pointer.hpp"
#include "input/pointer/pointer_buttons.hpp"
#include "input/pointer/pointer_turn.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace x11 = desktop::x11;
using desktop::Rect;

namespace {

// How often a grab that is to go is looked at again.
constexpr double kFreeLookSeconds = 0.02;

// Whether the pointer takes a move while the grab is held: a program's menu
// or list grabs it and lets it move, where a window manager that stopped
// answering holds it frozen behind a synchronous grab. Looked at a pixel
// aside with no button down, and back in the same write; a frozen pointer
// takes both later, in order, and is left where it was.
bool pointer_takes_moves() {
  using Kind = xtest::PointerInput::Kind;
  const PointerState at = pointer_state();
  const Rect area = x11::screen_rect(x11::pointer_screen());
  const int aside = at.x + 1 < area.left + area.width ? at.x + 1 : at.x - 1;
  const xtest::PointerBurst probe = xtest::pointer_burst(
      {{Kind::move, aside, at.y}, {Kind::read}, {Kind::move, at.x, at.y}});
  const xtest::PointerSeen& seen = probe.reads.front();
  return seen.root == at.root && seen.x == aside && seen.y == at.y;
}

// The process that holds the grab as the screen tells it: its popup's on
// top, or the program's whose window on top holds the keyboard focus while
// the pointer still takes moves; 0 where nothing tells.
int grab_holder(const x11::PointerGrab& g) {
  if (g.popup) return g.popup->pid;
  return g.focused_top && pointer_takes_moves() ? g.focused_top->pid : 0;
}

[[noreturn]] void throw_grabbed(const x11::PointerGrab& g) {
  if (g.screen_saver != nullptr) {
    throw core::InvalidArgument(std::string(g.screen_saver) +
                                " and holds the pointer grabbed (a screen locker): the press would go "
                                "to it, not to the window under the point, so nothing is pressed");
  }
  if (g.hidden) {
    throw core::InvalidArgument("another program holds the pointer grabbed (a screen locker, as a rule: " +
                                x11::window_words(*g.hidden) +
                                " shows nothing but takes the input): the press would go to it, not to the window "
                                "under the point, so nothing is pressed");
  }
  if (g.overview) {
    throw core::InvalidArgument(
        "GNOME Shell's overview (Activities) is open and holds the pointer grabbed: the press would go to "
        "the overview, not to the window under it, so nothing is pressed; the overview is to be closed "
        "first (activating the window does, as Window.SetActive or setForeground=True does, or Escape)");
  }
  const std::string holder =
      g.popup ? ", and " + x11::window_words(*g.popup) + " lies on top (a menu, as a rule)" : "";
  throw core::InvalidArgument(
      "another program holds the pointer grabbed" + holder +
      ": the press would go to that program wherever it lies and only close its menu, so nothing "
      "is pressed; the menu is to be closed first (Escape, or a click on it)");
}

// Another client's grab of the pointer, on the screen that the pointer is on
// (`screen`), asked in the scripts' turn at the pointer: the grab that asks
// takes, for its moment, the press of another script that went out then.
std::optional<x11::PointerGrab> grab_where_the_pointer_is(int& screen, const core::InterruptCheck& check) {
  PointerTurn turn;
  turn.take([&] { screen = x11::pointer_screen(); }, check);
  return x11::pointer_grab(screen);
}

}  // namespace

void require_free_pointer(std::optional<std::pair<int, int>> at_point, const core::InterruptCheck& check) {
  int screen = 0;
  const auto grab = grab_where_the_pointer_is(screen, check);
  if (!grab) return;
  if (grab->screen_saver != nullptr || grab->hidden) throw_grabbed(*grab);
  // A press into the grabbing program (an item of its menu or list, its
  // menu bar, a list it draws inside its window) is what the grab is for:
  // the program takes it there, as a person's.
  const auto [x, y] = at_point ? *at_point : cursor_pos();
  const auto at = x11::top_window(x11::windows_at(screen, x, y, 0).top);
  const int holder = grab_holder(*grab);
  if (at && ((holder != 0 && at->pid == holder) ||
             (grab->popup && at->popup && at->client == grab->popup->client))) {
    return;
  }
  throw_grabbed(*grab);
}

std::optional<x11::TopWindow> require_free_pointer_of(const std::function<int()>& program,
                                                      const core::InterruptCheck& check) {
  int screen = 0;
  const auto grab = grab_where_the_pointer_is(screen, check);
  if (!grab) return std::nullopt;
  if (grab->screen_saver != nullptr || grab->hidden) throw_grabbed(*grab);
  const int holder = grab_holder(*grab);
  if (holder == 0 || program() != holder) throw_grabbed(*grab);
  if (grab->popup && grab->popup->popup && !grab->popup->tooltip) return grab->popup;
  return std::nullopt;
}

bool await_free_pointer(double seconds, const core::InterruptCheck& check) {
  const core::Deadline deadline(seconds);
  for (;;) {
    int screen = 0;
    if (!grab_where_the_pointer_is(screen, check)) return true;
    if (deadline.expired()) return false;
    core::interruptible_sleep(kFreeLookSeconds, check);
  }
}

}  // namespace qv::input
