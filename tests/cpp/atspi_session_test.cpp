// Walking the desktop while applications start and end: libatspi must never
// be left waiting on itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"
#include "sample_app.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::SampleApp;
using qv::testing::SampleOptions;

TEST(AtspiSession, WalksTheTreeWhileApplicationsComeAndGo) {
  std::atomic<bool> stop{false};
  std::atomic<int> walks{0};
  std::thread walker([&] {
    // Elements stay held between walks: libatspi only reacts to signals about
    // objects it has handed out.
    std::vector<Element> held;
    while (!stop) {
      try {
        std::vector<Element> seen;
        for (const auto& window : children(Element::root())) {
          (void)name(window);
          seen.push_back(window);
          for (const auto& child : children(window)) {
            (void)control_type(child);
            seen.push_back(child);
          }
        }
        held = std::move(seen);
      } catch (const core::NotFound&) {
        // An application that left mid-walk.
      }
      ++walks;
    }
  });
  // A hang is the failure here; a hung walker cannot be joined, so end the run.
  std::thread watchdog([&] {
    for (int i = 0; i < 1200 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!stop) {
      std::fputs("AtspiSession: the tree walk hung\n", stderr);
      std::_Exit(1);
    }
  });
  for (int round = 0; round < 8; ++round) {
    SampleOptions options;
    options.title = "qvworker churn " + std::to_string(round);
    SampleApp app(options);
  }
  stop = true;
  walker.join();
  watchdog.join();
  EXPECT_GT(walks.load(), 0);
}

}  // namespace
}  // namespace qv::desktop::elements
