/*
 * Provides a sleep that can be broken off and a time budget, both on the steady clock, which
 * changes to the system time do not move.
 */
#include "core/interrupt.hpp"

#include <algorithm>
#include <thread>

namespace qv::core {

void interruptible_sleep(double seconds, const InterruptCheck& check) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(std::max(0.0, seconds)));
  constexpr auto slice = milliseconds(20);
  for (;;) {
    // Runs before the time test, so even a sleep of zero seconds calls it once; an exception from
    // it ends the sleep.
    if (check) check();
    const auto now = steady_clock::now();
    if (now >= end) return;
    // The last slice shrinks to what is left: 50 ms is slept as about 20, 20 and 10.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(slice, end - now));
  }
}

Deadline::Deadline(double seconds)
    : end_(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(std::max(0.0, seconds)))) {}

bool Deadline::expired() const { return std::chrono::steady_clock::now() >= end_; }

double Deadline::remaining_seconds() const {
  return std::max(0.0, std::chrono::duration<double>(end_ - std::chrono::steady_clock::now()).count());
}

}  // namespace qv::core
