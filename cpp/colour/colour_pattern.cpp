/*
 * Finds the point of an image that best fits a described pattern of colours, by voting. Entries
 * are handled in text order: one with at most two fields marks all pixels of its colour as
 * candidates, and one with more adds a vote to each candidate that has the wanted colour at the
 * given offset. Votes add up over the whole description, and the pixel with the most becomes the
 * result, shifted by the origin.
 */
#include "colour/colour_pattern.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "colour/colour_bias.hpp"
#include "colour/integer_text.hpp"
#include "core/utf8.hpp"

namespace qv::colour {
namespace {

// Always returns at least one piece, even for empty text, so the callers may use the first piece
// and subtract 1 from the count. For the last piece the length computed from npos is huge, and
// substr cuts it to what is left.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::int64_t offset(std::string_view field) {
  return parse_integer(core::decode_utf8(field, "colour text"), 10);
}

}  // namespace

std::optional<Point> find_colour_pattern(const core::PixelView& image, std::string_view description,
                                         double accuracy, Point origin) {
  const std::vector<std::string_view> entries = split(description, ',');
  // One entry is taken off for the anchor, which casts no vote. With 5 entries and accuracy 0.9, 4
  // * 0.9 = 3.6 rounds to 4 votes.
  const double required =
      std::nearbyint(static_cast<double>(entries.size() - 1) * accuracy);

  const std::size_t area = static_cast<std::size_t>(image.height) * image.width;
  // Positions are pixels of the image: a candidate is one of its pixels, and
  // so is every confirmed position. Counting in place gives the same winner
  // as counting a list of confirmations and taking the first of the most
  // frequent in row-major order.
  std::vector<bool> candidate;
  std::vector<std::uint32_t> confirmations;
  bool confirmed_any = false;

  for (std::string_view entry : entries) {
    const std::vector<std::string_view> fields = split(entry, '|');
    if (fields.size() <= 2) {
      const ChannelRange range = read_pattern_colour(fields[0]);
      // A later anchor entry replaces the earlier candidates, while votes already cast stay.
      candidate.assign(area, false);
      for (int r = 0; r < image.height; ++r) {
        for (int c = 0; c < image.width; ++c) {
          std::uint8_t px[3];
          image.pixel(r, c, px);
          if (range.contains(px)) candidate[static_cast<std::size_t>(r) * image.width + c] = true;
        }
      }
      continue;
    }
    // The text holds the column offset first, then the row offset. All three fields are parsed
    // before the candidate test, so a malformed entry raises even when it has nothing to confirm.
    const std::int64_t dy = offset(fields[1]);
    const std::int64_t dx = offset(fields[0]);
    const ChannelRange range = read_pattern_colour(fields[2]);
    if (candidate.empty()) continue;  // no anchor entry yet: nothing to confirm
    for (int r = 0; r < image.height; ++r) {
      // Walks the pixels and looks back to the anchor each would belong to: with dx 3 and dy -2, a
      // match at row 5, column 10 votes for row 7, column 7. Each pixel maps to a different
      // anchor, so an entry gives a candidate one vote at most.
      const std::int64_t ar = r - dy;
      if (ar < 0 || ar >= image.height) continue;
      for (int c = 0; c < image.width; ++c) {
        const std::int64_t ac = c - dx;
        if (ac < 0 || ac >= image.width) continue;
        const std::size_t at =
            static_cast<std::size_t>(ar) * image.width + static_cast<std::size_t>(ac);
        if (!candidate[at]) continue;
        std::uint8_t px[3];
        image.pixel(r, c, px);
        if (!range.contains(px)) continue;
        if (confirmations.empty()) confirmations.assign(area, 0);
        ++confirmations[at];
        confirmed_any = true;
      }
    }
  }
  // An anchor alone yields no point. Past this line the vote table is filled and the width is
  // above zero, which the indexing and division below need.
  if (!confirmed_any) return std::nullopt;

  std::size_t best = 0;
  for (std::size_t i = 1; i < confirmations.size(); ++i) {
    if (confirmations[i] > confirmations[best]) best = i;
  }
  if (accuracy != 1.0 && static_cast<double>(confirmations[best]) < required) return std::nullopt;
  // Undoes the row-major index: at width 100, index 705 is row 7, column 5.
  const auto row = static_cast<std::int64_t>(best / static_cast<std::size_t>(image.width));
  const auto col = static_cast<std::int64_t>(best % static_cast<std::size_t>(image.width));
  return Point{col + origin.x, row + origin.y};
}

}  // namespace qv::colour
