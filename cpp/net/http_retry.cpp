/*
 * Repeats an attempt until it returns, sleeping twice as long after each failure. Every exception
 * goes to judge, which sorts it by type and either lets the loop go on, has it rethrown unchanged,
 * or throws an AttemptError in its place.
 */
#include "net/http_retry.hpp"

#include <cmath>

#include "core/errors.hpp"
#include "net/http_errors.hpp"

namespace qv::net {
namespace {

enum class Verdict { retry, leave };

// The failure kinds in the order the commands match them.
Verdict judge(const RetryPolicy& policy, bool last) {
  // The bare throw raises the exception being handled again, so this works only when called from a
  // catch block; elsewhere it ends in std::terminate.
  try {
    throw;
  } catch (const HttpTimeout&) {
  } catch (const HttpStatusError&) {
  } catch (const HttpRequestError&) {
  } catch (const core::Interrupted&) {
    return Verdict::leave;
  } catch (const LeaveAttempts&) {
    return Verdict::leave;
  } catch (const UploadFileError& error) {
    if (policy.os_and_value_errors_leave) return Verdict::leave;
    if (last) throw AttemptError(error.what());
    return Verdict::retry;
  } catch (const std::exception& error) {
    bool os_or_value = dynamic_cast<const core::SystemError*>(&error) || dynamic_cast<const core::InvalidArgument*>(&error);
    if (os_or_value && policy.os_and_value_errors_leave) return Verdict::leave;
    if (last) throw AttemptError(error.what());
    return Verdict::retry;
  }
  return last ? Verdict::leave : Verdict::retry;
}

}  // namespace

bool run_attempts(const RetryPolicy& policy, const std::function<void()>& attempt,
                  const core::InterruptCheck& check) {
  for (int n = 0; n <= policy.max_retries; ++n) {
    try {
      attempt();
      return true;
    } catch (...) {
      if (judge(policy, n == policy.max_retries) == Verdict::leave) throw;
    }
    // With the defaults the pauses are 0.5, 1 and 2 seconds; the fourth failure leaves before
    // reaching this line.
    double pause = policy.backoff_seconds * std::pow(2.0, n);
    if (pause < 0) throw core::InvalidArgument("sleep length must be non-negative");
    // Negated so that a NaN pause is refused too.
    if (!(pause < 1e9)) throw core::InvalidArgument("sleep length is too large");
    core::interruptible_sleep(pause, check);
  }
  return false;  // no attempt ran
}

}  // namespace qv::net
