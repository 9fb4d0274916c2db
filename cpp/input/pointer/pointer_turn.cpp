/*
 * Keeps one optional cross-process lock between calls: a repeated take makes just its round trip,
 * and a single let_go ends the turn however many takes came before.
 */
#include "input/pointer/pointer_turn.hpp"

#include "desktop/x11/display.hpp"

namespace qv::input {

void PointerTurn::take(const std::function<void()>& round_trip, const core::InterruptCheck& check) {
  desktop::x11::DisplayLock lock;
  if (lock_) {
    round_trip();
    return;
  }
  // If this throws, `lock_` stays empty and the turn counts as not held.
  lock_.emplace(lock.display(), desktop::x11::CrossProcessLock::RoundTrip{round_trip}, check,
                desktop::x11::CrossProcessLock::kPatienceSeconds, desktop::x11::LockUse::pointer);
}

void PointerTurn::let_go() {
  if (!lock_) return;
  try {
    desktop::x11::DisplayLock lock;
    lock_.reset();
  } catch (...) {
    // The display went away, and the lock with its connection.
    lock_.reset();
  }
}

PointerTurn::~PointerTurn() { let_go(); }

}  // namespace qv::input
