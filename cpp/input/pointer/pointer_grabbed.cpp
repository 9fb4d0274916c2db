#include "input/pointer/pointer_grabbed.hpp"

#include "core/errors.hpp"
#include "desktop/rect.hpp"
#include "desktop/x11/grab_words.hpp"
#include "desktop/x11/pointer_grab.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_at_point.hpp"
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
int holder_process(const x11::GrabHolder& g) {
  if (const x11::TopWindow* popup = g.popup()) return popup->pid;
  const x11::TopWindow* told = g.told();
  return told != nullptr && pointer_takes_moves() ? told->pid : 0;
}

[[noreturn]] void throw_grabbed(const x11::GrabHolder& g) {
  throw core::InvalidArgument(x11::pointer_refusal_words(g));
}

// Another client's grab of the pointer, on the screen that the pointer is on
// (`screen`), asked in the scripts' turn at the pointer: the grab that asks
// takes, for its moment, the press of another script that went out then.
std::optional<x11::GrabHolder> grab_where_the_pointer_is(int& screen, const core::InterruptCheck& check) {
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
  const int holder = holder_process(*grab);
  const x11::TopWindow* popup = grab->popup();
  if (at && ((holder != 0 && at->pid == holder) || (popup && at->popup && at->client == popup->client))) {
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
  const int holder = holder_process(*grab);
  if (holder == 0 || program() != holder) throw_grabbed(*grab);
  const x11::TopWindow* popup = grab->popup();
  if (popup && popup->popup && !popup->tooltip) return *popup;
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
