// Knowing that an application has read the keys sent to it: a ping through
// its event queue, answered by toolkits that take pings (GTK does), and no
// answer from windows that do not, or that are gone.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qv::input
