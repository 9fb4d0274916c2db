/*
 * Turns colour texts into inclusive channel bounds. Both readers decode the text first, so
 * positions count characters rather than bytes, then read two-digit hexadecimal pairs and pass six
 * numbers to one function that widens and clamps them. They differ in how they find the tolerance,
 * and the order of their reads decides which of several bad pairs is reported.
 */
#include "colour/colour_bias.hpp"

#include <algorithm>
#include <string>

#include "colour/integer_text.hpp"
#include "core/errors.hpp"
#include "core/utf8.hpp"

namespace qv::colour {
namespace {

// Characters `first` and `first + 1` (counted from 1), or what the end of
// the text leaves of them.
std::u32string_view pair_at(std::u32string_view text, std::size_t first) {
  // Positions start at 1, so 0 must not be passed. Without this test substr would throw for a
  // start beyond the end; an empty pair goes on to the number parser instead.
  if (first - 1 >= text.size()) return {};
  return text.substr(first - 1, 2);
}

int read_pair(std::u32string_view text, std::size_t first) {
  const std::u32string_view pair = pair_at(text, first);
  const std::int64_t value = parse_integer(pair, 16);
  // A sign reads as a number, but a negative channel value or tolerance has
  // no meaning: wrapping it into 0~255 would test for some other colour.
  if (value < 0 || value > 255) {
    throw core::InvalidArgument("colour value " + quoted_text(pair) + " is " +
                                std::to_string(value) + ", outside 0~255");
  }
  return static_cast<int>(value);
}

ChannelRange bounds(int red, int green, int blue, int dr, int dg, int db) {
  // The sums are done in int and clamped before narrowing: 240 with tolerance 32 gives 208 to 255,
  // not a wrapped 16.
  auto low = [](int c, int t) { return static_cast<std::uint8_t>(std::max(0, c - t)); };
  auto high = [](int c, int t) { return static_cast<std::uint8_t>(std::min(255, c + t)); };
  ChannelRange r;
  r.lower = {low(blue, db), low(green, dg), low(red, dr)};
  r.upper = {high(blue, db), high(green, dg), high(red, dr)};
  return r;
}

}  // namespace

ChannelRange read_colour_bias(std::string_view text_utf8) {
  const std::u32string text = core::decode_utf8(text_utf8, "colour text");
  const int blue = read_pair(text, 5);
  const int green = read_pair(text, 3);
  const int red = read_pair(text, 1);
  int dr = 0, dg = 0, db = 0;
  // At any other length the tolerance is ignored, not refused. Character 7 is never looked at, so
  // any separator will do.
  if (text.size() == 13) {
    dr = read_pair(text, 8);
    dg = read_pair(text, 10);
    db = read_pair(text, 12);
  }
  return bounds(red, green, blue, dr, dg, db);
}

ChannelRange read_pattern_colour(std::string_view text_utf8) {
  const std::u32string text = core::decode_utf8(text_utf8, "colour text");
  const std::size_t dash = text.find(U'-');
  const std::u32string_view whole(text);
  // Without a dash, find gives npos and substr takes the whole text. "FF8000-0A0A0A-11" yields
  // "FF8000" here and "0A0A0A" below.
  const std::u32string_view colour = whole.substr(0, dash);
  std::u32string_view tolerance = U"000000";
  if (dash != std::u32string_view::npos) {
    tolerance = whole.substr(dash + 1);
    tolerance = tolerance.substr(0, tolerance.find(U'-'));
  }
  const int dr = read_pair(tolerance, 1);
  const int dg = read_pair(tolerance, 3);
  const int db = read_pair(tolerance, 5);
  const int red = read_pair(colour, 1);
  const int green = read_pair(colour, 3);
  const int blue = read_pair(colour, 5);
  return bounds(red, green, blue, dr, dg, db);
}

}  // namespace qv::colour
