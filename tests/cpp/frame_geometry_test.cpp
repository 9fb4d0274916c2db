#include <gtest/gtest.h>

#include <optional>

#include "desktop/elements/frame_geometry.hpp"

namespace qv::desktop::elements {
namespace {

struct OffsetCase {
  const char* what;
  Rect frame;  // what the toolkit reports for its top-level
  x11::WindowGeometry window;
  x11::Margins shadow;
  std::optional<Offset> expected;
};

TEST(FrameGeometry, WindowRelativeToolkitsAreToldFromTheirFrame) {
  const OffsetCase cases[] = {
      {"a client-side-decorated window keeps a resize border around its content",
       {0, 0, 355, 498},
       {{777, 304, 365, 508}, {777, 304, 365, 508}},
       {},
       Offset{782, 309}},
      {"a declared shadow is taken off before the content is centred",
       {0, 0, 300, 200},
       {{100, 50, 348, 248}, {100, 50, 348, 248}},
       {20, 24, 14, 30},
       Offset{122, 66}},
      {"decorated by the window manager: counted from the client area",
       {0, 0, 640, 480},
       {{10, 20, 642, 505}, {11, 41, 640, 480}},
       {},
       Offset{11, 41}},
      {"a frame away from 0,0 is placed in screen coordinates",
       {102, 97, 700, 500},
       {{101, 77, 702, 525}, {102, 97, 700, 500}},
       {},
       std::nullopt},
      {"a window in the screen's corner whose frame is its outer rectangle",
       {0, 0, 702, 525},
       {{0, 0, 702, 525}, {1, 21, 700, 500}},
       {},
       std::nullopt},
      {"a window in the screen's corner whose frame is its client area",
       {0, 0, 700, 500},
       {{0, 0, 700, 500}, {0, 0, 700, 500}},
       {},
       std::nullopt},
      {"a frame placed nowhere",
       {0, 0, 0, 0},
       {{300, 200, 400, 300}, {300, 200, 400, 300}},
       {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_relative_offset(c.frame, c.window, c.shadow), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace qv::desktop::elements
