#include "input/landing/value_landing.hpp"

#include <chrono>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/patterns.hpp"

namespace qv::input {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPollSeconds = 0.01;
// How long a rewritten value must hold before it counts as the field's own.
// A renderer hands its changes on in batches a few frames apart, so a value
// between two keys holds for much less.
constexpr auto kRewriteQuiet = std::chrono::milliseconds(250);

// Reads the value every kPollSeconds until `settled(value, how long it has
// held)` or `timeout_s` has passed; gives the value read last.
template <class Settled>
std::string poll_value(const desktop::elements::Element& e, double timeout_s,
                       const core::InterruptCheck& check, Settled&& settled) {
  const auto start = Clock::now();
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  std::string last = desktop::elements::value(e);
  auto held_since = start;
  while (!settled(last, Clock::now() - held_since)) {
    if (Clock::now() >= deadline) break;
    core::interruptible_sleep(kPollSeconds, check);
    std::string now_value = desktop::elements::value(e);
    if (now_value != last) {
      held_since = Clock::now();
      last = std::move(now_value);
    }
  }
  return last;
}

}  // namespace

std::string await_value(const desktop::elements::Element& e, const std::string& expected,
                        double timeout_s, const core::InterruptCheck& check,
                        const std::optional<std::string>& replaced) {
  // A start of the expected text is what the keys make on their way to it
  // (the field emptied by the clearing keys, then a letter at a time): on a
  // busy machine it may hold longer than a rewrite's moment.
  const auto on_its_way = [&](const std::string& last) {
    return last.size() < expected.size() && expected.compare(0, last.size(), last) == 0;
  };
  return poll_value(e, timeout_s, check, [&](const std::string& last, Clock::duration held) {
    return last == expected ||
           (replaced && last != *replaced && !on_its_way(last) && held >= kRewriteQuiet);
  });
}

bool kept_text(const desktop::elements::Element& e, const std::string& before,
               size_t expected_chars, double timeout_s, const core::InterruptCheck& check) {
  if (desktop::elements::is_password(e) && core::decode_utf8_lenient(before).size() == expected_chars) return false;
  return poll_value(e, timeout_s, check, [&](const std::string& last, Clock::duration) {
           return last != before;
         }) == before;
}

bool ignored_change(const desktop::elements::Element& e, const std::string& before,
                    size_t expected_chars, const core::InterruptCheck& check) {
  const std::string toolkit = desktop::elements::toolkit_name(e.accessible()->get());
  if (core::ascii_case_equal(toolkit, "gtk") || toolkit == "Qt") return false;
  return kept_text(e, before, expected_chars, kAnsweredChangeSeconds, check);
}

void throw_kept_text(const desktop::elements::Element& e, const std::string& how) {
  throw KeptText("the element kept its text (" + how + "): " + desktop::elements::element_words(e));
}

}  // namespace qv::input
