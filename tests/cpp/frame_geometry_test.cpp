#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "desktop/elements/frame_geometry.hpp"
#include "desktop/x11/display_dpi.hpp"

namespace qv::desktop::elements {
namespace {

// Where a frame's extents at `from` show at `to`, unscaled.
Placement moved_to(const Rect& from, int left, int top) {
  return Placement{from.left, from.top, left, top, 1};
}

struct PlacementCase {
  const char* what;
  Rect frame;  // what the toolkit reports for its top-level
  x11::WindowGeometry window;
  x11::Margins shadow;
  bool screen;  // the toolkit is known to report screen coordinates
  std::optional<Placement> expected;
};

TEST(FrameGeometry, FramesTellWindowRelativeToolkitsAndScaledScreens) {
  const PlacementCase cases[] = {
      {"a client-side-decorated window keeps a resize border around its content",
       {0, 0, 355, 498},
       {{777, 304, 365, 508}, {777, 304, 365, 508}},
       {},
       false,
       moved_to({0, 0}, 782, 309)},
      {"a declared shadow is taken off before the content is centred",
       {0, 0, 300, 200},
       {{100, 50, 348, 248}, {100, 50, 348, 248}},
       {20, 24, 14, 30},
       false,
       moved_to({0, 0}, 122, 66)},
      {"decorated by the window manager: counted from the client area",
       {0, 0, 640, 480},
       {{10, 20, 642, 505}, {11, 41, 640, 480}},
       {},
       false,
       moved_to({0, 0}, 11, 41)},
      {"a window-relative frame with its window's proportions is not a scaled one",
       {0, 0, 200, 200},
       {{500, 300, 210, 210}, {500, 300, 210, 210}},
       {},
       false,
       moved_to({0, 0}, 505, 305)},
      {"a frame away from 0,0 is placed in screen coordinates",
       {102, 97, 700, 500},
       {{101, 77, 702, 525}, {102, 97, 700, 500}},
       {},
       false,
       std::nullopt},
      {"a window in the screen's corner whose frame is its outer rectangle",
       {0, 0, 702, 525},
       {{0, 0, 702, 525}, {1, 21, 700, 500}},
       {},
       false,
       std::nullopt},
      {"a window in the screen's corner whose frame is its client area",
       {0, 0, 700, 500},
       {{0, 0, 700, 500}, {0, 0, 700, 500}},
       {},
       false,
       std::nullopt},
      {"a frame placed nowhere",
       {0, 0, 0, 0},
       {{300, 200, 400, 300}, {300, 200, 400, 300}},
       {},
       false,
       std::nullopt},
      // Scaled screens: the toolkit divides the screen's pixels by its scale
      // and rounds, each side on its own.
      {"scale 2, the frame its outer rectangle (an odd height rounded up): placed from the client area's "
       "odd corner, which the toolkit divides towards zero",
       {101, 67, 95, 96},
       {{202, 134, 190, 191}, {203, 154, 188, 166}},
       {},
       false,
       Placement{101, 77, 203, 154, 2}},
      {"scale 2, the frame its client area",
       {102, 77, 200, 150},
       {{202, 134, 402, 325}, {203, 154, 400, 300}},
       {},
       false,
       Placement{102, 77, 203, 154, 2}},
      {"scale 1.5",
       {200, 100, 400, 300},
       {{299, 130, 602, 472}, {300, 150, 600, 450}},
       {},
       true,
       Placement{200, 100, 300, 150, 1.5}},
      {"scale 2 in the screen's corner, not yet known as screen coordinates",
       {0, 0, 95, 96},
       {{0, 0, 190, 191}, {1, 20, 188, 166}},
       {},
       false,
       Placement{0, 10, 1, 20, 2}},
      {"a window at twice the frame's size elsewhere is not the frame's",
       {300, 200, 200, 150},
       {{100, 50, 400, 300}, {100, 50, 400, 300}},
       {},
       true,
       std::nullopt},
      {"sides that disagree on the scale: a frame caught in a resize",
       {100, 100, 400, 300},
       {{100, 100, 800, 450}, {100, 100, 800, 450}},
       {},
       true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_placement(c.frame, c.window, c.shadow, c.screen, {}), c.expected) << c.what;
  }
}

// Xvfb's screen of 1920x1080 pixels on 488x274 millimetres: 99.93 dots per
// inch across, 100.12 down, which a Qt program that passes its factor through
// unrounded divides by 96.
const std::vector<double> kXvfbScales{25.4 * 1920 / 488 / 96, 25.4 * 1080 / 274 / 96};

TEST(FrameGeometry, AToolkitAtTheDisplaysOwnFactorIsPlacedAtThatScale) {
  // A document viewer's frame, and the client area (and frame) that the
  // window manager gives its X window.
  const Rect frame{369, 181, 1106, 691};
  const x11::WindowGeometry window{{383, 168, 1153, 745}, {384, 188, 1151, 719}};
  const Placement expected{369, 181, 384, 188, kXvfbScales[0]};
  EXPECT_EQ(frame_placement(frame, window, {}, true, kXvfbScales), expected);
  EXPECT_EQ(frame_placement(frame, window, {}, true, {}), std::nullopt)
      << "no simple fraction gives its scale";
  // Its menu, in its own popup window: the item reported 21 px left of it
  // and 8 px above lies inside it once placed.
  EXPECT_EQ(place({522, 201, 221, 117}, expected), (Rect{543, 209, 230, 122}));
  EXPECT_EQ(window_placement({522, 201, 221, 117}, {{543, 209, 230, 122}, {543, 209, 230, 122}},
                             kXvfbScales),
            (Placement{522, 201, 543, 209, kXvfbScales[0]}));
  // The display's factor is one candidate among others, not a licence: a
  // window of other proportions is still no frame's, and a window-relative
  // frame at 0,0 is not taken for one at the display's scale elsewhere.
  EXPECT_EQ(frame_placement({369, 181, 1106, 691}, {{384, 188, 1200, 719}, {384, 188, 1200, 719}},
                            {}, true, kXvfbScales),
            std::nullopt);
  EXPECT_EQ(frame_placement({0, 0, 1106, 691}, window, {}, false, kXvfbScales),
            moved_to({0, 0}, 406, 202));
}

TEST(FrameGeometry, AFrameThatIsTheManagersWholeFrameWindowIsPlacedFromThatWindow) {
  // GTK 3 at scale 2 under mutter, as the server and the toolkit have them:
  // the frame is mutter's frame window, invisible resize borders included,
  // which reaches past the sides mutter declares (0, 0, 37, 0).
  const Rect frame{96, 63, 104, 115};
  const x11::WindowGeometry window{{202, 134, 188, 211}, {202, 171, 188, 174}};
  const Rect manager_frame{192, 126, 208, 229};
  EXPECT_TRUE(may_report_manager_frame(frame, window));
  EXPECT_EQ(frame_placement(frame, window, {}, true, {}), std::nullopt) << "neither rectangle is the frame";
  const auto placed = frame_placement(frame, {manager_frame, window.client}, {}, true, {});
  ASSERT_TRUE(placed.has_value());
  // Its button, 41 logical pixels below the client's corner, which lies at
  // an odd place: GTK counts from 171 / 2 = 85.
  EXPECT_EQ(place({101, 126, 94, 34}, *placed), (Rect{202, 253, 188, 68}));
  // A frame that is one of its window's rectangles at scale 1 asks the
  // server nothing more.
  EXPECT_FALSE(may_report_manager_frame({202, 134, 188, 211}, window));
  EXPECT_FALSE(may_report_manager_frame({202, 171, 188, 174}, window));
}

TEST(FrameGeometry, XftDpiIsReadAsQtReadsIt) {
  EXPECT_EQ(x11::xft_dpi("Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n"), 120);
  EXPECT_EQ(x11::xft_dpi("Xft.dpi: 100.5"), 100.5);
  EXPECT_EQ(x11::xft_dpi("*dpi:\t120\n"), std::nullopt) << "Qt reads the name alone";
  EXPECT_EQ(x11::xft_dpi("Xft.dpi:\tmany\n"), std::nullopt);
  EXPECT_EQ(x11::xft_dpi("Xft.dpi:\t0\nXft.dpi:\t1e9\n"), std::nullopt);
  EXPECT_EQ(x11::xft_dpi(""), std::nullopt);
}

TEST(FrameGeometry, PlacingMovesAndScalesAndCutsToWhatARectHolds) {
  EXPECT_EQ(place({101, 116, 94, 34}, Placement{101, 67, 202, 134, 2}), (Rect{202, 232, 188, 68}));
  EXPECT_EQ(place({111, 160, 182, 25}, Placement{102, 77, 203, 154, 2}), (Rect{221, 320, 364, 50}));
  EXPECT_EQ(place({536, 6, 263, 587}, Placement{536, 6, 1037, 304, 1}),
            (Rect{1037, 304, 263, 587}));
  // Extents a toolkit gives an element it places nowhere.
  const Rect far{-2147483636, -2147483636, 120, 90};
  EXPECT_EQ(place(far, Placement{0, 0, -30, -30, 1}).left, INT_MIN);
  EXPECT_EQ(place(far, Placement{0, 0, 0, 0, 2}), (Rect{INT_MIN, INT_MIN, 240, 180}));
}

TEST(FrameGeometry, AFrameShownInAPopupWindowIsThatWindowAtSomeScale) {
  struct Case {
    const char* what;
    Rect frame;
    Rect window;  // a popup window: no frame of the window manager
    std::optional<Placement> expected;
  };
  const Case cases[] = {
      {"a menu of a toolkit at scale 2", {149, 136, 143, 58}, {298, 272, 286, 116},
       Placement{149, 136, 298, 272, 2}},
      {"an odd corner rounded by the toolkit", {149, 136, 143, 58}, {299, 273, 286, 116},
       Placement{149, 136, 299, 273, 2}},
      {"an unscaled menu is its window", {300, 200, 150, 60}, {300, 200, 150, 60},
       Placement{300, 200, 300, 200, 1}},
      {"a window of the frame's size elsewhere", {300, 200, 150, 60}, {600, 200, 150, 60},
       std::nullopt},
      {"a window at twice the frame's size elsewhere", {149, 136, 143, 58}, {500, 272, 286, 116},
       std::nullopt},
      {"a window of another size", {149, 136, 143, 58}, {298, 272, 200, 116}, std::nullopt},
      {"a frame placed nowhere", {0, 0, 0, 0}, {0, 0, 20, 20}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_placement(c.frame, {c.window, c.window}, {}), c.expected) << c.what;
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
  EXPECT_EQ(surface_placement(popover, popups[1].geometry, popups[1].shadow),
            moved_to(popover, 1037, 304));
  EXPECT_EQ(surface_placement(popover, popups[2].geometry, popups[2].shadow),
            moved_to(popover, 20, 20));
  EXPECT_TRUE(popups_sized_as(Rect{536, 6, 0, 0}, popups).empty()) << "a popover placed nowhere";
  // A surface of any size its program reports, in a window whose shadow is
  // as wide as X carries: the sums do not overflow.
  const x11::Margins widest{32767, 32767, 32767, 32767};
  EXPECT_EQ(surface_placement(Rect{0, 0, INT_MAX, INT_MAX}, popups[1].geometry, widest),
            (Placement{0, 0, -1073740655, -1073741226, 1}));

  // Several of one size: the one nearest to where the popover would lie
  // counted from its top-level window; the topmost on a tie.
  EXPECT_EQ(nearest_popup({1, 2}, Rect{1151, 291, 263, 587}, popups), 1u);
  EXPECT_EQ(nearest_popup({1, 2}, Rect{0, 0, 263, 587}, popups), 2u);
  const std::vector<x11::PopupWindow> twins{popup(7, {100, 100, 50, 50}),
                                            popup(8, {200, 100, 50, 50})};
  EXPECT_EQ(nearest_popup({0, 1}, Rect{150, 100, 50, 50}, twins), 0u);
}

TEST(FrameGeometry, APopoverThatKeepsRoomForItsTailIsPlacedFromItsWindowsCorner) {
  // A drop-down's list: the popover at 0,6 in its own window of 306x158 at
  // 807,519, reported from the corner of the drop-down it belongs to, and
  // its widgets likewise.
  const std::vector<x11::PopupWindow> popups{
      popup(1, {807, 519, 306, 158}),
      popup(2, {10, 10, 326, 178}, {10, 10, 10, 10}),  // as large, with its shadow declared
      popup(3, {900, 400, 306, 152}),                  // the popover's own size: the other rule's
  };
  const Rect corner{0, 0, 306, 34};
  const Rect below{60, 52, 420, 34};  // a drop-down below a label, moved in from the window's side
  struct Case {
    const char* what;
    Rect popover;
    Rect owner;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"room for the tail above", {0, 6, 306, 152}, corner, {0, 1}},
      {"a drop-down away from the window's corner", {60, 58, 306, 152}, below, {0, 1}},
      {"no room: its own size", {0, 0, 306, 152}, corner, {2}},
      {"counted from the window's corner, not its owner's", {0, 6, 306, 152}, below, {}},
      {"its owner's corner beyond its own", {60, 58, 306, 152}, {61, 52, 420, 34}, {}},
      {"a popover reported where its parent lies", {536, 6, 306, 152}, corner, {}},
      {"a popover placed nowhere", {0, 6, 0, 0}, corner, {}},
      {"a corner before the window's", {-4, 6, 310, 152}, corner, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(popups_ending_as(c.popover, c.owner, popups), c.expected) << c.what;
  // The first choice, reported 12,25 from its owner's corner, shows 12,25 inside the content.
  EXPECT_EQ(place(Rect{12, 25, 282, 16}, surface_corner_placement(popups[0], corner)), (Rect{819, 544, 282, 16}));
  EXPECT_EQ(place(Rect{12, 25, 282, 16}, surface_corner_placement(popups[1], corner)), (Rect{32, 45, 282, 16}));
  EXPECT_EQ(place(Rect{72, 77, 282, 16}, surface_corner_placement(popups[0], below)), (Rect{819, 544, 282, 16}));
  // Sums past what an int holds end no popover there.
  EXPECT_TRUE(popups_ending_as(Rect{INT_MAX, INT_MAX, 306, 152}, corner, popups).empty());
  EXPECT_TRUE(popups_ending_as(Rect{0, 6, 306, 152}, Rect{INT_MIN, INT_MIN, 1, 1}, popups).empty());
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
  // An item of a scaled toolkit, placed a pixel past the menu's sides.
  const Rect scaled_item{615, 344, 357, 25};
  EXPECT_EQ(popup_holding(scaled_item, popups, 1), 1u);
  EXPECT_EQ(popup_holding(scaled_item, popups), std::nullopt);
}

TEST(FrameGeometry, SumsOfExtentsPastWhatAnIntHoldsAreTakenWide) {
  // Sides whose sum no int holds, and a display scale beside 2 that the
  // ratio of the sums must not be taken past.
  const Rect huge_window{0, 0, 2000000000, 2000000000};
  EXPECT_EQ(frame_scale({0, 0, 1000000000, 1000000000}, huge_window, {1.999999999}), 2.0);
  // An item placed at the far end of what a Rect holds lies in no popup,
  // whatever the slack moves its corner by.
  const std::vector<x11::PopupWindow> popups{popup(1, {INT_MIN, INT_MIN, 400, 400})};
  EXPECT_EQ(popup_holding({INT_MAX, INT_MAX, 100, 30}, popups, 1), std::nullopt);
  EXPECT_EQ(popup_holding({INT_MIN + 10, INT_MIN + 10, 100, 30}, popups, 1), 0u);
}

}  // namespace
}  // namespace qv::desktop::elements
