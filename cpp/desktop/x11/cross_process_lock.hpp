#pragma once
// What the package's processes on one display share on the X server (their
// records, the keycodes lent to characters, the keyboard's group and locks,
// the turn at input methods' switches) is read and changed by one of them at
// a time, under this lock; and they take turns at the pointer they share
// under it (input/pointer/pointer_turn.hpp). The keymap, the keyboard and the selections are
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

#include <functional>

#include "core/interrupt.hpp"

namespace qv::desktop::x11 {

// The root window that the package's shared records are kept on: the first
// screen's, for every screen of the display.
Window records_root(Display* dpy);

// What a process takes the lock for, which the words of a failed take name:
// a change of the shared records, or a turn at the pointer.
enum class LockUse { records, pointer };

class CrossProcessLock {
 public:
  // On `dpy`, the engine's shared connection, whose display lock the caller
  // holds while it takes and lets go of the lock; within the process it may
  // be taken again inside itself. A change of the records holds the display
  // lock for the lock's whole life, so that no other thread of the process
  // changes them meanwhile; a turn at the pointer (pointer_turn.hpp) holds it
  // across waits without it. Waits while another process holds it, running
  // `check` (Ctrl-C), and raises core::Error when a script has held it for
  // `patience_s` (naming its process, or the scripts on the display that
  // may hold it unmarked), or after a second when another program holds the
  // grab; the words name what the lock was taken for (`use`).
  explicit CrossProcessLock(Display* dpy, const core::InterruptCheck& check = {},
                            double patience_s = kPatienceSeconds, LockUse use = LockUse::records);
  // The same, taken with a round trip that the caller makes anyway:
  // `round_trip.run` sends a request that has a reply and reads it. The take goes
  // out ahead of it and its answer comes in before that reply, so a lock
  // that nobody holds costs no round trip of its own. Where another process
  // holds it, the round trip is made again once the lock is taken, since
  // what it read may have changed meanwhile.
  struct RoundTrip {
    std::function<void()> run;
  };
  CrossProcessLock(Display* dpy, const RoundTrip& round_trip, const core::InterruptCheck& check = {},
                   double patience_s = kPatienceSeconds, LockUse use = LockUse::records);
  ~CrossProcessLock();
  CrossProcessLock(const CrossProcessLock&) = delete;
  CrossProcessLock& operator=(const CrossProcessLock&) = delete;

  // Far longer than any process holds it while it runs: a change of the
  // shared records takes milliseconds, a turn at the pointer a click, which a
  // window manager may hold back for a while.
  static constexpr double kPatienceSeconds = 10.0;

 private:
  Display* dpy_;
};

}  // namespace qv::desktop::x11
