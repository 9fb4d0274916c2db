// Knowing that an application has read the keys sent to it: a ping through
// its event queue, answered by toolkits that take pings (GTK does), and no
// answer from windows that do not, or that are gone. Whether a window
// answers at all is judged by the probe a reader sends before its keys, so
// that a window that reads late is waited for, and one that was silent once
// is judged again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop/elements/element.hpp"
#include "input/keys/key_reader.hpp"
#include "pinged_window.hpp"
#include "sample_app.hpp"

namespace qv::input {
namespace {

using qv::testing::Pinged;
using Reading = KeyReader::Reading;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(KeyReader, AGtkWindowAnswersItsPing) {
  qv::testing::SampleApp app({.title = qv::testing::unique_title("key reader")});
  const desktop::WindowId w = desktop::elements::native_window_handle(app.window());
  ASSERT_NE(w, 0u);
  KeyReader reader = KeyReader::of_window(w);
  EXPECT_EQ(reader.window(), w);
  EXPECT_EQ(reader.read_within(5), Reading::Read);
  EXPECT_EQ(reader.read_within(5), Reading::Read) << "a second ping on the same connection";
}

TEST(KeyReader, NoAnswerFromAWindowWithoutPingsOrAGoneOne) {
  auto dpy = qv::testing::open_test_display();
  auto plain = std::make_unique<qv::testing::TestWindow>(dpy.get(), qv::testing::WindowOptions{});
  KeyReader none = KeyReader::of_window(plain->id());
  EXPECT_EQ(none.window(), 0u);
  EXPECT_EQ(none.read_within(0.2), Reading::NoAnswers);

  qv::testing::SampleApp app({.title = qv::testing::unique_title("key reader gone")});
  KeyReader reader = KeyReader::of_window(desktop::elements::native_window_handle(app.window()));
  app.kill();
  EXPECT_EQ(reader.read_within(0.5), Reading::NoAnswers);
}

// A window that answers its probe is waited for as long as its keys allow:
// a reader that takes 1.5 s over its keys is not given up after a short
// first wait, and one that answers no more is late, not silent.
TEST(KeyReader, AWindowThatAnswersItsProbeIsWaitedForAndLateWhenItStops) {
  Pinged window;
  window.delay_s = 1.5;
  KeyReader reader = KeyReader::of_window(window.id());
  ASSERT_EQ(reader.window(), window.id());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.read_all(), Reading::Read);
  EXPECT_GE(seconds_since(start), 1.4);
  window.silent = true;
  EXPECT_EQ(reader.read_within(0.3), Reading::Late);
  // Asked again for the same keys (a call's input method after its lent
  // keycodes), it is not given their time twice.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.read_all(), Reading::Late);
  EXPECT_LT(seconds_since(again), 1.0);
}

// A watched window is pinged every few keys, and waited for as long as it
// answers them, however slowly it reads: here each answer comes 3.5 s after
// the one before, the last 10.5 s after the keys, longer than a bound on its
// 16 keys (0.5 s each) would have waited.
TEST(KeyReader, AWatchedWindowIsWaitedForAsLongAsItAnswers) {
  Pinged window;
  KeyReader reader = KeyReader::of_window(window.id());
  ASSERT_EQ(reader.window(), window.id());
  reader.watch();
  window.delay_s = 3.5;  // its probe is answered at once
  for (int i = 0; i < 16; ++i) reader.sent();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.read_all(), Reading::Read);
  EXPECT_GE(seconds_since(start), 9.0);
}

// A window that lists the protocol and never answers costs its first reader
// a short wait for the probe, and later ones none; one that was silent then
// and answers now is judged by its new probe, not by what the process saw
// before.
TEST(KeyReader, AWindowSilentOnceIsJudgedAgainByTheNextProbe) {
  Pinged window;
  window.silent = true;
  {
    KeyReader first = KeyReader::of_window(window.id());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(first.read_all(), Reading::NoAnswers);
    EXPECT_LT(seconds_since(start), 2.0) << "a window not heard from gets a short wait for its probe";
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(first.read_all(), Reading::NoAnswers);
    EXPECT_LT(seconds_since(start), 0.1) << "judged once per reader";
  }
  {
    KeyReader again = KeyReader::of_window(window.id());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(again.read_all(), Reading::NoAnswers);
    EXPECT_LT(seconds_since(start), 0.1) << "a window judged silent is not waited for again";
  }
  window.silent = false;
  KeyReader later = KeyReader::of_window(window.id());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its call types meanwhile
  EXPECT_EQ(later.read_within(5), Reading::Read);
}

}  // namespace
}  // namespace qv::input
