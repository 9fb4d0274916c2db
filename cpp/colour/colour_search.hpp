#pragma once
// The colour search: every pixel of a picture that matches at least one of
// several colours, or the one such pixel that each asked corner order finds
// first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture.hpp"

namespace qv::colour {

struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Point&) const = default;
};

// Order names: "topLeft" is the first match of a scan of rows from the top,
// each row from the left; "leftTop" of columns from the left, each from the
// top; and so on for the other six. "all" asks for every match.
enum class SearchOrder { TopLeft, LeftTop, TopRight, RightTop, BottomLeft, LeftBottom,
                         BottomRight, RightBottom, All };
// Raises core::InvalidArgument for a name that is none of the nine.
SearchOrder search_order(std::string_view name);

struct ColourHits {
  bool found = false;         // some pixel matched
  std::vector<Point> points;  // see find_colours
};

// `colours`: colour texts (read by read_colour_bias) joined by "|", every
// part used as it stands, an empty part included (which fails). Positions
// are columns and rows of the view plus `origin`.
//
// With SearchOrder::All among `orders`, `points` holds every matching pixel,
// ordered by row, then column. Otherwise one pick per order, in the order
// asked; the same order asked twice picks twice. Nothing found: `found`
// false and no points.
ColourHits find_colours(const core::PixelView& image, std::string_view colours,
                        const std::vector<SearchOrder>& orders, Point origin);

}  // namespace qv::colour
