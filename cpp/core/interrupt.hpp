#pragma once
// Long waits in the engine stay interruptible: the caller passes a check that
// throws core::Interrupted when the wait must end (the Python bindings look at
// pending signals there). The engine itself knows nothing of Python.
#include <chrono>
#include <functional>

namespace qv::core {

using InterruptCheck = std::function<void()>;

// Sleeps `seconds` in short slices, running `check` between them.
void interruptible_sleep(double seconds, const InterruptCheck& check);

// A time budget on the monotonic clock.
class Deadline {
 public:
  explicit Deadline(double seconds);
  bool expired() const;
  double remaining_seconds() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace qv::core
