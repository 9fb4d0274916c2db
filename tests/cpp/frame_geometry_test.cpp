#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

x11::PopupWindow popup(WindowId id, Rect client, x11::Margins shadow = {}) {
  return {id, {client, client}, shadow};
}

TEST(FrameGeometry, PopoversArePlacedFromTheirOwnWindow) {
  // A popover reported where its menu button lies (536,6) in a window-relative
  // toolkit, and shown in a window of 263x587 at 1037,304.
  const Rect popover{536, 6, 263, 587};
  const std::vector<x11::PopupWindow> popups{
      popup(1, {900, 400, 120, 40}),               // a tooltip
      popup(2, {1037, 304, 263, 587}),             // the popover
      popup(3, {10, 10, 283, 607}, {10, 10, 10, 10}),  // as large, with its shadow declared
  };
  EXPECT_EQ(popups_sized_as(popover, popups), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(surface_offset(popover, popups[1].geometry, popups[1].shadow), (Offset{501, 298}));
  EXPECT_EQ(surface_offset(popover, popups[2].geometry, popups[2].shadow), (Offset{-516, 14}));
  EXPECT_TRUE(popups_sized_as(Rect{536, 6, 0, 0}, popups).empty()) << "a popover placed nowhere";

  // Several of one size: the one nearest to where the popover would lie
  // counted from its top-level window; the topmost on a tie.
  EXPECT_EQ(nearest_popup({1, 2}, Rect{1151, 291, 263, 587}, popups), 1u);
  EXPECT_EQ(nearest_popup({1, 2}, Rect{0, 0, 263, 587}, popups), 2u);
  const std::vector<x11::PopupWindow> twins{popup(7, {100, 100, 50, 50}),
                                            popup(8, {200, 100, 50, 50})};
  EXPECT_EQ(nearest_popup({0, 1}, Rect{150, 100, 50, 50}, twins), 0u);
}

TEST(FrameGeometry, ScreenPlacedMenusAreInTheWindowThatHoldsThem) {
  const std::vector<x11::PopupWindow> popups{
      popup(1, {616, 660, 355, 100}),  // a submenu on top
      popup(2, {616, 319, 355, 487}),  // the menu
  };
  struct Case {
    const char* what;
    Rect item;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {"an item of the menu", {616, 344, 355, 25}, 1},
      {"an item where the submenu covers the menu: the topmost", {616, 700, 355, 25}, 0},
      {"the menu's own title in the menu bar", {616, 297, 30, 22}, std::nullopt},
      {"an item reaching out of the menu", {616, 800, 355, 25}, std::nullopt},
      {"an item placed nowhere", {0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(popup_holding(c.item, popups), c.expected) << c.what;
}

}  // namespace
}  // namespace qv::desktop::elements
