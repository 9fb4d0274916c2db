// Walking the desktop while applications start and end: libatspi must never
// be left waiting on itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/element.hpp"
#include "sample_app.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::SampleApp;
using qv::testing::SampleOptions;

// What the bus and the toolkits answer for an object that went, and for a
// live one that lacks what was asked of it.
TEST(AtspiSession, TellsAnObjectThatWentFromOneThatLacksAnInterface) {
  const struct {
    std::string_view text;
    bool gone;
  } cases[] = {
      {"No such object path '/org/a11y/atspi/accessible/2147483648'", true},
      {"Interface org.a11y.atspi.Accessible was not found in object /org/a11y/atspi/accessible/12", true},
      {"The name :1.42 was not provided by any .service files", true},
      {"Interface org.a11y.atspi.Text was not found in object /org/a11y/atspi/accessible/12", false},
      // GTK 4 (GDBus), for a row that its list dropped, and for a live widget without text.
      {"No such interface \u201corg.a11y.atspi.Accessible\u201d on object at path /org/gtk/application/unknown/a11y/"
       "1c86fcde_4898_4e75_a4cb_9fd0250b500a",
       true},
      {"No such interface 'org.a11y.atspi.Accessible' on object at path /org/gtk/application/unknown/a11y/2", true},
      {"No such interface \u201corg.a11y.atspi.Text\u201d on object at path /org/gtk/application/unknown/a11y/2",
       false},
      {"Did not receive a reply", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_gone_message(c.text), c.gone) << c.text;
}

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
