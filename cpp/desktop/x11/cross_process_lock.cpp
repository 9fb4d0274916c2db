#include "desktop/x11/cross_process_lock.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "core/number_text.hpp"
#include "desktop/x11/display.hpp"

namespace qv::desktop::x11 {

namespace {

// How deep the process is inside the lock. Guarded by the display lock; a
// forked child, on a connection of its own, holds nothing of its parent's.
struct Depth {
  pid_t process = 0;
  Display* dpy = nullptr;
  int depth = 0;
};

Depth& depth_of(Display* dpy) {
  static auto* d = new Depth();
  if (d->process != ::getpid() || d->dpy != dpy) *d = Depth{::getpid(), dpy, 0};
  return *d;
}

bool take(Display* dpy) {
  ErrorTrap trap(dpy);
  XSelectInput(dpy, DefaultRootWindow(dpy), ResizeRedirectMask);
  if (!trap.failed()) return true;
  // A lost connection fails the trap too: that raises here, as its own error.
  DisplayLock still_there;
  return false;
}

}  // namespace

CrossProcessLock::CrossProcessLock(Display* dpy, const core::InterruptCheck& check, double patience_s)
    : dpy_(dpy) {
  Depth& d = depth_of(dpy);
  if (d.depth > 0) {
    ++d.depth;
    return;
  }
  const core::Deadline deadline(patience_s);
  auto pause = std::chrono::milliseconds(1);
  while (!take(dpy)) {
    if (deadline.expired()) {
      throw core::Error("another script on this display has held the typing records that scripts share for " +
                        core::short_number_text(patience_s) +
                        " s (a script stopped in the middle of a typing or pointer call holds them until it "
                        "goes on or ends)");
    }
    if (check) check();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
  d.depth = 1;
}

CrossProcessLock::~CrossProcessLock() {
  Depth& d = depth_of(dpy_);
  if (d.depth == 0 || --d.depth > 0) return;
  XSelectInput(dpy_, DefaultRootWindow(dpy_), NoEventMask);
  XFlush(dpy_);
}

}  // namespace qv::desktop::x11
