// The ink of a drawn image as a banded list of rectangles.
#include "desktop/x11/ink_region.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::desktop::x11 {
namespace {

constexpr Rgb kBackground{0xd9, 0xd9, 0xd9};

// Rows of text: '.' is the background, '#' red, '~' a pixel 8 steps off the
// background on every channel and '+' one 9 steps off.
core::Picture picture(const std::vector<std::string>& rows) {
  // The width comes from the first row alone, so all rows must have the same length or the pixel
  // count will not match the size.
  core::Picture image;
  image.height = static_cast<int>(rows.size());
  image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const auto& row : rows) {
    for (char c : row) {
      Rgb p = kBackground;
      if (c == '#') p = {0xff, 0, 0};
      // Mixed signs make the tolerance count in both directions: 217 becomes 225 or 209, both
      // exactly 8 away.
      if (c == '~') p = {0xd9 + 8, 0xd9 - 8, 0xd9 + 8};
      // Only blue differs, so one channel past the tolerance is enough to make a pixel ink.
      if (c == '+') p = {0xd9, 0xd9, 0xd9 - 9};
      // Pixels are stored as blue, green, red, the reverse of the order in which Rgb is
      // initialised.
      image.pixels.insert(image.pixels.end(), {p.b, p.g, p.r});
    }
  }
  return image;
}

TEST(InkRegion, BandsOfSpans) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    // Each Rect is left, top, width, height. The comparison is ordered: bands from top to bottom,
    // spans within a band from left to right. So {1, 0, 2, 3} covers columns 1 and 2 of rows 0 to
    // 2.
    std::vector<Rect> region;
  };
  const std::vector<Case> cases{
      {"nothing drawn", {"....", "...."}, {}},
      {"an empty image", {}, {}},
      {"one pixel", {"....", "..#.", "...."}, {{2, 1, 1, 1}}},
      {"two spans in a row, left to right", {"##..#"}, {{0, 0, 2, 1}, {4, 0, 1, 1}}},
      {"equal rows make one band", {".##.", ".##.", ".##.", "...."}, {{1, 0, 2, 3}}},
      {"a change of spans starts a band",
       {"#..#", "#..#", "####"},
       {{0, 0, 1, 2}, {3, 0, 1, 2}, {0, 2, 4, 1}}},
      {"ink on the last column and row", {"...", "..#"}, {{2, 1, 1, 1}}},
      {"bands apart keep their own tops", {"#..", "...", "..#"}, {{0, 0, 1, 1}, {2, 2, 1, 1}}},
      {"within the tolerance is background", {"~~+~"}, {{2, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ink_region(picture(c.rows), kBackground, 8), c.region);
  }
}

// At tolerance 0 a pixel must equal the background to be left out, so both near colours become ink
// and the '.' between them keeps two separate spans.
TEST(InkRegion, NoToleranceTakesEveryOtherColour) {
  EXPECT_EQ(ink_region(picture({"~.+"}), kBackground, 0),
            (std::vector<Rect>{{0, 0, 1, 1}, {2, 0, 1, 1}}));
}

}  // namespace
}  // namespace qv::desktop::x11
