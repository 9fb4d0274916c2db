#include "net/http_retry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/errors.hpp"
#include "net/http_errors.hpp"

namespace qv::net {
namespace {

RetryPolicy quick(int retries, bool leave = false) { return RetryPolicy{retries, 0.0, leave}; }

// Which failures are retried, which end the loop at once, and what the last
// attempt raises.
TEST(HttpRetry, FailureKinds) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    bool leave_flag;
    int attempts;  // made before the loop ends, out of 3
  };
  const Case cases[] = {
      {"timeout", [] { throw HttpTimeout("t"); }, false, 3},
      {"status", [] { throw HttpStatusError("s"); }, false, 3},
      {"request", [] { throw HttpRequestError("r"); }, false, 3},
      {"other", [] { throw std::runtime_error("o"); }, false, 3},
      {"os error retried", [] { throw core::SystemError(2, "gone"); }, false, 3},
      {"os error leaves", [] { throw core::SystemError(2, "gone"); }, true, 1},
      {"upload error leaves", [] { throw UploadFileError("gone"); }, true, 1},
      {"bad value leaves", [] { throw core::InvalidArgument("bad"); }, true, 1},
      {"request error still retried", [] { throw HttpRequestError("r"); }, true, 3},
      {"interrupt", [] { throw core::Interrupted(); }, false, 1},
      {"python error outside Exception", [] { throw LeaveAttempts(); }, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int attempts = 0;
    EXPECT_ANY_THROW(run_attempts(quick(2, c.leave_flag), [&] { ++attempts; c.fail(); }, nullptr));
    EXPECT_EQ(attempts, c.attempts);
  }
}

TEST(HttpRetry, TheLastFailureKeepsItsKindOrBecomesAnAttemptError) {
  EXPECT_THROW(run_attempts(quick(1), [] { throw HttpTimeout("t"); }, nullptr), HttpTimeout);
  EXPECT_THROW(run_attempts(quick(1), [] { throw HttpStatusError("s"); }, nullptr), HttpStatusError);
  EXPECT_THROW(run_attempts(quick(1), [] { throw HttpRequestError("r"); }, nullptr), HttpRequestError);
  try {
    run_attempts(quick(0), [] { throw std::runtime_error("boom"); }, nullptr);
    FAIL();
  } catch (const AttemptError& error) {
    EXPECT_STREQ(error.what(), "boom");
  }
}

TEST(HttpRetry, StopsAtTheFirstSuccessAndRunsNothingForNegativeRetries) {
  int attempts = 0;
  EXPECT_TRUE(run_attempts(quick(5), [&] { if (++attempts < 3) throw HttpStatusError("s"); }, nullptr));
  EXPECT_EQ(attempts, 3);
  attempts = 0;
  EXPECT_FALSE(run_attempts(quick(-1), [&] { ++attempts; }, nullptr));
  EXPECT_EQ(attempts, 0);
}

TEST(HttpRetry, PausesDoubleAndStayInterruptible) {
  // The pause after attempt n is backoff * 2^n: counted through the checks
  // that the pauses run (one at least per pause).
  int checks = 0;
  int attempts = 0;
  core::InterruptCheck count = [&] { ++checks; };
  EXPECT_THROW(run_attempts(RetryPolicy{2, 0.001}, [&] { ++attempts; throw HttpTimeout("t"); }, count), HttpTimeout);
  EXPECT_EQ(attempts, 3);
  EXPECT_GE(checks, 2);
  core::InterruptCheck stop = [] { throw core::Interrupted(); };
  attempts = 0;
  EXPECT_THROW(run_attempts(RetryPolicy{3, 10.0}, [&] { ++attempts; throw HttpTimeout("t"); }, stop),
               core::Interrupted);
  EXPECT_EQ(attempts, 1);
}

TEST(HttpRetry, ANegativeBackOffFailsAtTheFirstPause) {
  int attempts = 0;
  EXPECT_THROW(run_attempts(RetryPolicy{2, -1.0}, [&] { ++attempts; throw HttpTimeout("t"); }, nullptr),
               core::InvalidArgument);
  EXPECT_EQ(attempts, 1);
  EXPECT_THROW(run_attempts(RetryPolicy{0, -1.0}, [] { throw HttpTimeout("t"); }, nullptr), HttpTimeout);
}

}  // namespace
}  // namespace qv::net
