#pragma once
// The package's processes on one display take turns at the pointer they
// share, under their cross-process lock (x11/cross_process_lock.hpp). A
// window manager that takes clicks through a synchronous grab (openbox does
// for every press into a window) freezes the pointer after a press until it
// lets the press through, and what another client sends meanwhile waits
// behind it: a warp to another screen does not move the frozen pointer, so
// another robot's press that went out then would land on the first robot's
// screen, at its own point there. And a grab of the pointer that asks whether
// another client holds it takes, for its moment, a press that comes then. So
// a press holds the turn from the read before it until it and its release
// have been delivered (the scope of pointer_buttons.hpp), a move holds it
// while it goes out, and the look at another client's grab while it asks
// (a caller that holds the turn already for all of these, as a click at a
// point does for its look and its click, takes it once):
// another robot's press waits instead of going out to the wrong screen or to
// nobody. Programs other than the package's take no turn.
#include <functional>
#include <optional>

#include "core/interrupt.hpp"
#include "desktop/x11/cross_process_lock.hpp"

namespace qv::input {

class PointerTurn {
 public:
  PointerTurn() = default;
  ~PointerTurn();
  PointerTurn(const PointerTurn&) = delete;
  PointerTurn& operator=(const PointerTurn&) = delete;

  // Takes the turn where it is not held yet, with `round_trip`, a request
  // that has a reply and its read, which the call makes anyway (the take costs
  // no round trip of its own, CrossProcessLock); where it is held, only makes
  // the round trip. Waits while another process has the turn, running `check`.
  void take(const std::function<void()>& round_trip, const core::InterruptCheck& check);
  void let_go();
  bool held() const { return lock_.has_value(); }

 private:
  std::optional<desktop::x11::CrossProcessLock> lock_;
};

}  // namespace qv::input
