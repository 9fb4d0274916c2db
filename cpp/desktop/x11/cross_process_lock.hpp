#pragma once
// What the package's processes on one display share on the X server (their
// records, the keycodes lent to characters, the keyboard's group and locks,
// the turn at input methods' switches) is read and changed by one of them at
// a time, under this lock. The keymap, the keyboard and the selections are
// the display's, whatever screen a process was started on: the records and
// the lock are on the first screen's root window (records_root), which a
// process on any screen reaches.
//
// It is no server grab: a process stopped while it holds the lock (Ctrl-Z,
// a debugger, a supervisor's SIGSTOP) holds up only the package's other
// processes that wait for it, never the desktop, and they wait no longer
// than their patience. The lock is a passive grab of pointer button 255 with
// every modifier held, on that root window: the server lets one client at a
// time hold a passive grab of one button and modifiers on a window (another's
// attempt fails with BadAccess) and takes it away with the client's
// connection, however its process ended. No pointer has that button, so the
// grab never takes a press from anyone. Its holder also owns the selection
// QV_RECORDS_LOCK with a window of its connection that names its process:
// a waiter tells a script of the package that holds the lock (and may be
// stopped) from another program that happens to hold the same grab. A
// script stopped between its grab and its mark shows no mark; but every
// script makes that window before its first grab, so a grab that shows none
// while another script's window is on the display is waited for as a
// script's, and only one while none is there is another program's.
#include <X11/Xlib.h>

#include "core/interrupt.hpp"

namespace qv::desktop::x11 {

// The root window that the package's shared records are kept on: the first
// screen's, for every screen of the display.
Window records_root(Display* dpy);

class CrossProcessLock {
 public:
  // On `dpy`, the engine's shared connection, whose display lock the caller
  // holds for the lock's whole life; within the process it may be taken
  // again inside itself. Waits while another process holds it, running
  // `check` (Ctrl-C), and raises core::Error when a script has held it for
  // `patience_s` (naming its process, or the scripts on the display that
  // may hold it unmarked), or after a second when another program holds the
  // grab.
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
