#pragma once
// What the package's processes on one display share on the X server (their
// records on the root window, the keycodes lent to characters, the
// keyboard's group and locks, the turn at input methods' switches) is read
// and changed by one of them at a time, under this lock.
//
// It is no server grab: a process stopped while it holds the lock (Ctrl-Z,
// a debugger, a supervisor's SIGSTOP) holds up only the package's other
// processes that wait for it, never the desktop, and they wait no longer
// than their patience. The lock is the root window's ResizeRedirect event
// selection, which the server lets one client at a time hold (another's
// attempt fails with BadAccess) and takes away with the client's
// connection, however its process ended. No request can change the root
// window's size, so the selection changes nothing for any client; and no
// other program selects it (window managers take SubstructureRedirect).
// The engine's shared connection selects no other event on the root
// window: this lock is its whole selection there.
#include <X11/Xlib.h>

#include "core/interrupt.hpp"

namespace qv::desktop::x11 {

class CrossProcessLock {
 public:
  // On `dpy`, the engine's shared connection, whose display lock the caller
  // holds for the lock's whole life; within the process it may be taken
  // again inside itself. Waits while another process holds it, running
  // `check` (Ctrl-C), and raises core::Error when one has held it for
  // `patience_s`.
  explicit CrossProcessLock(Display* dpy, const core::InterruptCheck& check = {},
                            double patience_s = kPatienceSeconds);
  ~CrossProcessLock();
  CrossProcessLock(const CrossProcessLock&) = delete;
  CrossProcessLock& operator=(const CrossProcessLock&) = delete;

  // Far longer than any process holds it while it runs: a change of the
  // shared records takes milliseconds.
  static constexpr double kPatienceSeconds = 10.0;

 private:
  Display* dpy_;
};

}  // namespace qv::desktop::x11
