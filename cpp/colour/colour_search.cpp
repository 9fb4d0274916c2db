/*
 * Scans each pixel of a picture once and tests it against the channel ranges read from one
 * "|"-joined text. Depending on the orders asked, the scan either collects the matches themselves
 * or keeps four running records of extreme rows and columns, from which the corner picks are read
 * afterwards without a second scan. The order names are turned into the enum values that steer
 * this choice.
 */
#include "colour/colour_search.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "colour/colour_bias.hpp"
#include "core/errors.hpp"

namespace qv::colour {
namespace {

std::vector<ChannelRange> read_parts(std::string_view colours) {
  std::vector<ChannelRange> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = colours.find('|', start);
    // The part is read before the end is tested, so an empty text still yields one part and "a|"
    // yields two. Without a further bar the count is npos minus start, which substr clips to the
    // rest.
    parts.push_back(read_colour_bias(colours.substr(start, bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

// The extreme pixels of one line (a row or a column): the smallest and the
// largest position along it.
struct Line {
  // Below 0 means no match yet. The starting low and high lie outside every real position, so the
  // first take sets both.
  int index = -1;
  int low = std::numeric_limits<int>::max();
  int high = -1;
  void take(int at) {
    low = std::min(low, at);
    high = std::max(high, at);
  }
};

}  // namespace

SearchOrder search_order(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, SearchOrder>, 9> names{{
      {"topLeft", SearchOrder::TopLeft},
      {"leftTop", SearchOrder::LeftTop},
      {"topRight", SearchOrder::TopRight},
      {"rightTop", SearchOrder::RightTop},
      {"bottomLeft", SearchOrder::BottomLeft},
      {"leftBottom", SearchOrder::LeftBottom},
      {"bottomRight", SearchOrder::BottomRight},
      {"rightBottom", SearchOrder::RightBottom},
      {"all", SearchOrder::All},
  }};
  for (const auto& [text, order] : names) {
    if (text == name) return order;
  }
  throw core::InvalidArgument("unknown search order: " + std::string(name));
}

ColourHits find_colours(const core::PixelView& image, std::string_view colours,
                        const std::vector<SearchOrder>& orders, Point origin) {
  const std::vector<ChannelRange> parts = read_parts(colours);
  const bool all = std::find(orders.begin(), orders.end(), SearchOrder::All) != orders.end();

  ColourHits hits;
  // First and last matching row, first and last matching column, each with
  // its extreme pixels: the eight corner orders pick from these.
  Line top, bottom, left, right;
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      std::uint8_t px[3];
      image.pixel(r, c, px);
      const bool match = std::any_of(parts.begin(), parts.end(),
                                     [&](const ChannelRange& p) { return p.contains(px); });
      if (!match) continue;
      hits.found = true;
      if (all) {
        hits.points.push_back(Point{c + origin.x, r + origin.y});
        continue;
      }
      if (top.index < 0) top.index = r;
      if (r == top.index) top.take(c);
      // A later row discards the record of the earlier one. Matches at (row 2, column 5), (2, 9)
      // and (4, 1) leave top at row 2 with columns 5 to 9 and bottom at row 4 with column 1.
      if (r != bottom.index) bottom = Line{r};
      bottom.take(c);
      // Columns do not arrive in order, so a match further left starts a fresh record, and the
      // take below enters its first row.
      if (left.index < 0 || c < left.index) left = Line{c};
      if (c == left.index) left.take(r);
      if (c > right.index) right = Line{c};
      if (c == right.index) right.take(r);
    }
  }
  // Without a match the records still hold -1 and must not become points.
  if (!hits.found || all) return hits;

  for (SearchOrder order : orders) {
    Point p;
    switch (order) {
      case SearchOrder::TopLeft: p = {top.low, top.index}; break;
      case SearchOrder::TopRight: p = {top.high, top.index}; break;
      case SearchOrder::BottomLeft: p = {bottom.low, bottom.index}; break;
      case SearchOrder::BottomRight: p = {bottom.high, bottom.index}; break;
      case SearchOrder::LeftTop: p = {left.index, left.low}; break;
      case SearchOrder::LeftBottom: p = {left.index, left.high}; break;
      case SearchOrder::RightTop: p = {right.index, right.low}; break;
      case SearchOrder::RightBottom: p = {right.index, right.high}; break;
      case SearchOrder::All: break;
    }
    hits.points.push_back(Point{p.x + origin.x, p.y + origin.y});
  }
  return hits;
}

}  // namespace qv::colour
