#include "input/value_landing.hpp"

#include <chrono>

#include "desktop/elements/patterns.hpp"

namespace qv::input {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPollSeconds = 0.01;
// How long a rewritten value must hold before it counts as the field's own.
// A renderer hands its changes on in batches a few frames apart, so a value
// between two keys holds for much less.
constexpr auto kRewriteQuiet = std::chrono::milliseconds(250);

}  // namespace

std::string await_value(const desktop::elements::Element& e, const std::string& expected,
                        double timeout_s, const core::InterruptCheck& check,
                        const std::optional<std::string>& replaced) {
  const auto start = Clock::now();
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  std::string last = desktop::elements::value(e);
  auto held_since = start;
  while (last != expected) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    if (replaced && last != *replaced && now - held_since >= kRewriteQuiet) break;
    core::interruptible_sleep(kPollSeconds, check);
    std::string now_value = desktop::elements::value(e);
    if (now_value != last) {
      held_since = Clock::now();
      last = std::move(now_value);
    }
  }
  return last;
}

}  // namespace qv::input
