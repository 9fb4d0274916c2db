#include "input/keys/layout_group.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XKBproto.h>

#include "core/process_id.hpp"
#include "desktop/x11/keyboard_state_look.hpp"

namespace qv::input {

namespace {

// Guarded by the display lock.
struct Seen {
  pid_t process = 0;
  desktop::x11::KeyboardStateLook look;
  std::optional<unsigned> chosen;
};

Seen& seen() {
  // Never destroyed: the look is registered with the connection while due.
  static auto* s = new Seen();
  if (s->process != core::process_id()) {
    // A forked child's copy: the look is its parent's, on a connection the
    // child never reads.
    s->look.forget();
    s->chosen.reset();
    s->process = core::process_id();
  }
  return *s;
}

}  // namespace

size_t group_lock_bytes() { return desktop::x11::KeyboardStateLook::kBytes + 2 * sz_xkbLatchLockStateReq; }

void queue_group_lock(Display* dpy) {
  seen().look.queue(dpy);
  XkbLockGroup(dpy, XkbUseCoreKbd, 0);
}

void queue_group_relock(Display* dpy) { XkbLockGroup(dpy, XkbUseCoreKbd, 0); }

void take_group_look(Display* dpy) {
  const std::optional<desktop::x11::KeyboardStateSeen> state = seen().look.take(dpy);
  if (state && state->locked_group != 0) seen().chosen = state->locked_group;
}

void forget_chosen_group() { seen().chosen.reset(); }

std::optional<unsigned> chosen_group() { return seen().chosen; }

}  // namespace qv::input
