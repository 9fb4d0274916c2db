#pragma once
// The attempt loop of the HTTP commands: a first attempt and up to
// `max_retries` more, with pauses growing twofold between them.
#include <functional>

#include "core/interrupt.hpp"

namespace qv::net {

struct RetryPolicy {
  int max_retries = 3;
  double backoff_seconds = 0.5;  // the pause after attempt n is backoff * 2^n
  // OS errors and bad values (an upload's missing file) end the loop at once
  // instead of being retried.
  bool os_and_value_errors_leave = false;
};

// A failure that must leave the loop at once, unchanged and unretried (a
// Python error outside Exception, raised inside an attempt).
class LeaveAttempts : public std::exception {
 public:
  const char* what() const noexcept override { return "attempts left"; }
};

// Runs `attempt` until it returns; false when no attempt runs (a negative
// `max_retries`). A failed attempt is dropped and paused after, except on
// the last one: timeouts, status errors and request failures are rethrown
// as they are; any other error becomes AttemptError with its text.
// core::Interrupted and LeaveAttempts pass at once. A negative back-off
// fails at the first pause with core::InvalidArgument.
bool run_attempts(const RetryPolicy& policy, const std::function<void()>& attempt,
                  const core::InterruptCheck& check);

}  // namespace qv::net
