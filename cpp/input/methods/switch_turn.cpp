#include "input/methods/switch_turn.hpp"

#include "core/errors.hpp"
#include "core/number_text.hpp"
#include "desktop/x11/cross_process_lock.hpp"
#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

// A turn lasts some milliseconds: asking again this often costs little.
constexpr double kPollSeconds = 0.005;

Atom turn_atom(Display* dpy) { return desktop::x11::atom(dpy, "QV_INPUT_METHOD_TURN"); }

bool take(Window window, const core::InterruptCheck& check) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  const desktop::x11::CrossProcessLock records(dpy, check);
  if (XGetSelectionOwner(dpy, turn_atom(dpy)) != None) return false;
  XSetSelectionOwner(dpy, turn_atom(dpy), window, CurrentTime);
  return XGetSelectionOwner(dpy, turn_atom(dpy)) == window;
}

}  // namespace

SwitchTurn::SwitchTurn(const Lender& me, double patience_s, const core::InterruptCheck& check)
    : window_(me.window()) {
  const core::Deadline deadline(patience_s);
  while (!take(window_, check)) {
    if (deadline.expired()) {
      throw core::Error("the input methods could not be switched to direct input for typing (another typing "
                        "call on this display held their switches for " +
                        core::short_number_text(patience_s) + " s): nothing was typed");
    }
    core::interruptible_sleep(kPollSeconds, check);
  }
}

SwitchTurn::~SwitchTurn() {
  try {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    // Only the owner lets go: no other call takes the turn while it is ours.
    if (XGetSelectionOwner(dpy, turn_atom(dpy)) == window_) {
      XSetSelectionOwner(dpy, turn_atom(dpy), None, CurrentTime);
    }
    XFlush(dpy);
  } catch (...) {
    // The connection has gone, and the turn with its window.
  }
}

}  // namespace qv::input
