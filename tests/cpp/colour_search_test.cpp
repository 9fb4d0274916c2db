/*
 * Checks a search that gathers the pixels matching one of several colours separated by bars, then
 * picks from them by the requested scan orders. Results are x, y points with the origin added,
 * while the pictures are painted by row and column. The tests also cover bad colour parts and
 * pictures with padded rows.
 */
#include "colour/colour_search.hpp"

#include <gtest/gtest.h>

#include "colour_test_picture.hpp"
#include "core/errors.hpp"

namespace qv::colour {
namespace {

using testing::Picture;

// Red pixels at (row, col): (1, 4), (1, 6), (3, 1), (3, 7), (5, 2), (5, 5);
// so every corner order picks a different one, or the same from another side.
Picture scattered() {
  Picture p(7, 9);
  for (auto [r, c] : {std::pair{1, 4}, {1, 6}, {3, 1}, {3, 7}, {5, 2}, {5, 5}}) {
    p.paint(r, c, 0xFF0000);
  }
  return p;
}

TEST(ColourSearch, EachCornerOrderPicksTheFirstPixelOfItsScan) {
  const Picture p = scattered();
  struct Case {
    const char* order;
    Point pick;  // x, y
  };
  // The first word names the edge the scan starts from, the second the end at which each line
  // starts. topRight takes the top row with a match, row 1, and its rightmost match, column 6.
  // Column 1 has a single match, so leftTop and leftBottom agree.
  const Case cases[] = {
      {"topLeft", {4, 1}},    {"topRight", {6, 1}},    {"bottomLeft", {2, 5}},
      {"bottomRight", {5, 5}}, {"leftTop", {1, 3}},    {"leftBottom", {1, 3}},
      {"rightTop", {7, 3}},   {"rightBottom", {7, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    const ColourHits hits = find_colours(p.view(), "FF0000", {search_order(c.order)}, {0, 0});
    ASSERT_TRUE(hits.found);
    // Stops the test before the index below could reach into an empty list.
    ASSERT_EQ(hits.points.size(), 1u);
    EXPECT_EQ(hits.points[0], c.pick);
  }
}

TEST(ColourSearch, ColumnOrdersTellTopFromBottomInOneColumn) {
  Picture p(6, 5);
  // Both outer columns hold two matches, so the second word of the order decides: column 0 gives
  // row 1 from the top and row 4 from the bottom.
  p.paint(1, 0, 0x00FF00).paint(4, 0, 0x00FF00).paint(0, 4, 0x00FF00).paint(5, 4, 0x00FF00);
  const ColourHits hits = find_colours(
      p.view(), "00FF00",
      {SearchOrder::LeftTop, SearchOrder::LeftBottom, SearchOrder::RightTop,
       SearchOrder::RightBottom},
      {0, 0});
  EXPECT_EQ(hits.points, (std::vector<Point>{{0, 1}, {0, 4}, {4, 0}, {4, 5}}));
}

TEST(ColourSearch, AllListsEveryMatchOnceInRowMajorOrderWithTheOrigin) {
  Picture p = scattered();
  p.paint(2, 2, 0x0000FF);
  p.paint(6, 0, 0xF0F0F0);  // within the tolerance of neither colour
  // (1, 4) matches both colours' bounds and is listed once.
  const ColourHits hits = find_colours(p.view(), "FF0000-101010|F00000-100000|0000FF",
                                       {SearchOrder::BottomRight, SearchOrder::All}, {100, 50});
  ASSERT_TRUE(hits.found);
  // All replaces the single pick of BottomRight, although that was asked for first: seven matches,
  // seven points. Row 1, column 4 becomes 100 + 4, 50 + 1.
  EXPECT_EQ(hits.points, (std::vector<Point>{{104, 51}, {106, 51}, {102, 52}, {101, 53},
                                             {107, 53}, {102, 55}, {105, 55}}));
}

TEST(ColourSearch, TheSameOrderTwicePicksTwiceAndNoOrderPicksNothing) {
  Picture p(3, 3);
  p.paint(1, 1, 0xFF0000);
  EXPECT_EQ(find_colours(p.view(), "FF0000", {SearchOrder::TopLeft, SearchOrder::BottomRight},
                         {0, 0})
                .points,
            (std::vector<Point>{{1, 1}, {1, 1}}));
  const ColourHits none_asked = find_colours(p.view(), "FF0000", {}, {0, 0});
  // The flag reports that matches exist, not that points were picked.
  EXPECT_TRUE(none_asked.found);
  EXPECT_TRUE(none_asked.points.empty());
  EXPECT_FALSE(find_colours(p.view(), "00FF00", {SearchOrder::All}, {0, 0}).found);
}

TEST(ColourSearch, EveryPartIsReadAnEmptyOneIncluded) {
  Picture p(2, 2);
  for (const char* bad : {"FF0000|", "FF0000||00FF00", "", "FF0000|#00000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(find_colours(p.view(), bad, {SearchOrder::TopLeft}, {0, 0}),
                 core::InvalidArgument);
  }
}

TEST(ColourSearch, ReadsPicturesThroughTheirStrides) {
  // Four bytes a pixel and rows padded to 20 bytes: only blue, green and red
  // are looked at.
  std::vector<std::uint8_t> bytes(3 * 20, 0x77);
  // The pixel begins at byte 2 * 20 + 3 * 4 = 52; four pixels fill 16 bytes of a row and four
  // bytes of padding follow.
  const int r = 2, c = 3;
  std::uint8_t* px = &bytes[r * 20 + c * 4];
  px[0] = 0x00, px[1] = 0x00, px[2] = 0xFF;
  const core::PixelView view{bytes.data(), 4, 3, 4, 20, 4, 1};
  const ColourHits hits = find_colours(view, "FF0000", {SearchOrder::TopLeft}, {0, 0});
  EXPECT_EQ(hits.points, (std::vector<Point>{{3, 2}}));
}

}  // namespace
}  // namespace qv::colour
