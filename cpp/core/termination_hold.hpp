#pragma once
// Holds back the signals that would end the process on the spot (SIGTERM,
// SIGINT and SIGHUP, where their action is still the default one) while
// something must be undone before the process may end: the signal is noted,
// the work stops and undoes itself, and when the last hold ends the signal
// ends the process as it would have. A signal with a handler of its own (the
// interpreter's for SIGINT, a script's) is left to that handler.
namespace qv::core {

class TerminationHold {
 public:
  TerminationHold();
  // Puts the default actions back (those still ours) and delivers a
  // signal that came meanwhile.
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;

  // Whether such a signal has come since the hold began.
  bool ending() const;
};

}  // namespace qv::core
