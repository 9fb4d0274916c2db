// Knowing that an application has read the keys sent to it: a ping through
// its event queue, answered by toolkits that take pings (GTK does), and no
// answer from windows that do not, or that are gone.
#include <gtest/gtest.h>

#include <chrono>

#include "desktop/elements/element.hpp"
#include "input/key_reader.hpp"
#include "sample_app.hpp"
#include "x11_test_window.hpp"

namespace qv::input {
namespace {

TEST(KeyReader, AGtkWindowAnswersItsPing) {
  qv::testing::SampleApp app({.title = qv::testing::unique_title("key reader")});
  const desktop::WindowId w = desktop::elements::native_window_handle(app.window());
  ASSERT_NE(w, 0u);
  KeyReader reader = KeyReader::of_window(w);
  EXPECT_EQ(reader.window(), w);
  EXPECT_TRUE(reader.caught_up(5));
  EXPECT_TRUE(reader.caught_up(5)) << "a second ping on the same connection";
}

TEST(KeyReader, NoAnswerFromAWindowWithoutPingsOrAGoneOne) {
  auto dpy = qv::testing::open_test_display();
  auto plain = std::make_unique<qv::testing::TestWindow>(dpy.get(), qv::testing::WindowOptions{});
  KeyReader none = KeyReader::of_window(plain->id());
  EXPECT_EQ(none.window(), 0u);
  EXPECT_FALSE(none.caught_up(0.2));

  qv::testing::SampleApp app({.title = qv::testing::unique_title("key reader gone")});
  KeyReader reader = KeyReader::of_window(desktop::elements::native_window_handle(app.window()));
  app.kill();
  EXPECT_FALSE(reader.caught_up(0.5));
}

// A window that lists the ping protocol and never answers (the test reads
// none of its events) costs a short wait once, then none.
TEST(KeyReader, AWindowThatLeftAPingUnansweredIsNotWaitedForAgain) {
  auto dpy = qv::testing::open_test_display();
  qv::testing::TestWindow silent(dpy.get(), qv::testing::WindowOptions{});
  Atom ping = XInternAtom(dpy.get(), "_NET_WM_PING", False);
  XSetWMProtocols(dpy.get(), silent.id(), &ping, 1);
  XSync(dpy.get(), False);
  auto timed = [](KeyReader& reader) {
    const auto start = std::chrono::steady_clock::now();
    const bool answered = reader.caught_up(10);
    EXPECT_FALSE(answered);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  KeyReader first = KeyReader::of_window(silent.id());
  ASSERT_EQ(first.window(), silent.id());
  EXPECT_LT(timed(first), 2.0) << "a window not heard from yet gets a short first wait";
  EXPECT_LT(timed(first), 0.1);
  KeyReader later = KeyReader::of_window(silent.id());
  EXPECT_LT(timed(later), 0.1) << "remembered across readers";
}

}  // namespace
}  // namespace qv::input
