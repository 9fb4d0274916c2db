// The sizes a window that asks for size steps and limits may get: what
// window managers make of a request, rounded either way, before or after
// the limits, or not at all.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "desktop/x11/geometry.hpp"

namespace qv::desktop::x11 {
namespace {

TEST(WindowGeometry, SizesWithinTheStepsAndLimitsAreKept) {
  // A terminal's cells: base 2, steps 9 wide and 17 high, at least 285 x 210
  // (between two steps), at most 1001 x 801.
  const SizeSteps cells{2, 2, 9, 17, 285, 210, 1001, 801};
  struct Case {
    int asked_width, asked_height, got_width, got_height;
    bool kept;
  };
  const Case cases[] = {
      {794, 592, 794, 592, true},    // asked, and on the steps
      {800, 600, 794, 597, true},    // rounded down
      {800, 600, 803, 597, true},    // rounded to the nearer step
      {800, 600, 800, 600, true},    // steps not kept to
      {800, 600, 785, 597, false},   // a whole step short
      {800, 600, 797, 597, false},   // off the steps
      {100, 100, 285, 210, true},    // the least size
      {100, 100, 281, 206, true},    // the least size, rounded down after
      {100, 100, 290, 223, true},    // or up
      {100, 100, 100, 100, false},   // below the least size
      {1500, 1000, 1001, 801, true}, // the largest size
      {1500, 1000, 1500, 1000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keeps_to_steps(cells, c.asked_width, c.asked_height, c.got_width, c.got_height), c.kept)
        << c.asked_width << "x" << c.asked_height << " -> " << c.got_width << "x" << c.got_height;
  }
  // No steps and no limits: exactly what was asked. A largest size below the
  // least is none.
  EXPECT_TRUE(keeps_to_steps(SizeSteps{}, 640, 480, 640, 480));
  EXPECT_FALSE(keeps_to_steps(SizeSteps{}, 640, 480, 639, 480));
  EXPECT_TRUE(keeps_to_steps(SizeSteps{0, 0, 1, 1, 300, 300, 200, 200}, 640, 480, 640, 480));
}

}  // namespace
}  // namespace qv::desktop::x11
