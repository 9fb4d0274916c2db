#pragma once
// Holds back the signals that would end the process on the spot (SIGTERM,
// SIGINT and SIGHUP, where their action is still the default one) while
// something must be undone before the process may end. A signal with a
// handler of its own (the interpreter's for SIGINT, a script's) is left to
// that handler, and a handler set while a hold lasts stays.
//
// Two kinds of hold:
// - TerminationHold, for work that stops and undoes itself: the signal is
//   noted, the work looks at ending() and unwinds, and when the last hold
//   ends the signal ends the process as it would have.
// - UndoBeforeEnd, for what outlasts any call (keys a script pressed and has
//   not released): a signal runs `undo` on a thread of its own, wherever the
//   process is waiting, and then ends the process; so does its normal exit.
//   While work holds too, the last of them runs `undo` before it delivers.
//
// A child forked without exec starts with no hold: the signals are back to
// their default action there, and nothing of the parent's is undone by it.
#include <sys/types.h>

namespace qv::core {

class TerminationHold {
 public:
  TerminationHold();
  // Puts the default actions back (those still ours) and delivers a
  // signal that came meanwhile.
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;

  // Whether such a signal has come since the hold began (or the process
  // is ending for one).
  bool ending() const;

 private:
  pid_t pid_;
};

class UndoBeforeEnd {
 public:
  // `undo` must not throw and may run on any thread; the process has one.
  explicit UndoBeforeEnd(void (*undo)());
  ~UndoBeforeEnd();
  UndoBeforeEnd(const UndoBeforeEnd&) = delete;
  UndoBeforeEnd& operator=(const UndoBeforeEnd&) = delete;

 private:
  pid_t pid_;
};

}  // namespace qv::core
