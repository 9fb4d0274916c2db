/*
 * Checks two readers that turn colour text with an optional tolerance into lower and upper bounds
 * for each channel, and the integer parser tested beside them. The text runs red, green, blue
 * while the bounds are stored blue, green, red, so the expected arrays look reversed. One reader
 * decides by length whether a tolerance is present, the other by the minus sign. The tables pin
 * the bounds, the exact error texts and which fault is reported first.
 */
#include "colour/colour_bias.hpp"

#include <gtest/gtest.h>

#include <string>

#include "colour/integer_text.hpp"
#include "core/errors.hpp"

namespace qv::colour {
namespace {

using Bgr = std::array<std::uint8_t, 3>;

// Returns the message of the InvalidArgument that the reader throws, or an empty string if it
// returns normally, so a case that expects a message fails when nothing is thrown. Other exception
// types pass through.
std::string error_of(ChannelRange (*reader)(std::string_view), const std::string& text) {
  try {
    reader(text);
  } catch (const core::InvalidArgument& e) {
    return e.what();
  }
  return "";
}

TEST(ColourBias, BoundsPerChannelInBlueGreenRedOrder) {
  struct Case {
    const char* text;
    Bgr lower;
    Bgr upper;
  };
  // The fourth row traced: red 0x40 is 64 and 16 either way gives 48 to 80, green 183 gives 167 to
  // 199, and blue 255 gives 239 to 271, held at 255.
  const Case cases[] = {
      {"FF0000", {0, 0, 255}, {0, 0, 255}},
      {"ff0000", {0, 0, 255}, {0, 0, 255}},
      // red clamped at 255, blue at 0; the third tolerance pair is blue's
      {"FF8000-10203F", {0, 96, 239}, {63, 160, 255}},
      {"40b7ff-101010", {239, 167, 48}, {255, 199, 80}},
      {"FF00F", {15, 0, 255}, {15, 0, 255}},         // the fifth character alone is blue
      {" 0000FF", {15, 0, 0}, {15, 0, 0}},           // not trimmed: red " 0", blue "0F"
      {"FF0000 101010", {0, 0, 239}, {16, 16, 255}},  // character 7 is never looked at
      {"FF0000-1010", {0, 0, 255}, {0, 0, 255}},      // not 13 long: no tolerance
      {"FF0000-", {0, 0, 255}, {0, 0, 255}},
      {"FF0000-101010AB", {0, 0, 255}, {0, 0, 255}},
      {"+F0000", {0, 0, 15}, {0, 0, 15}},             // the integer forms of the host language
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ChannelRange r = read_colour_bias(c.text);
    EXPECT_EQ(r.lower, c.lower);
    EXPECT_EQ(r.upper, c.upper);
  }
}

TEST(ColourBias, PatternReaderFindsTheToleranceAfterTheMinus) {
  struct Case {
    const char* text;
    Bgr lower;
    Bgr upper;
  };
  // Length does not matter here: the 15-character text that yields no tolerance above yields one
  // now, red 255 - 16 = 239. What follows a second minus is ignored.
  const Case cases[] = {
      {"FF0000", {0, 0, 255}, {0, 0, 255}},
      {"40b7ff-101010", {239, 167, 48}, {255, 199, 80}},
      {"FF0000 101010", {0, 0, 255}, {0, 0, 255}},  // a blank is no separator
      {"FF0000-101010AB", {0, 0, 239}, {16, 16, 255}},
      {"FF0000-101010-20", {0, 0, 239}, {16, 16, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ChannelRange r = read_pattern_colour(c.text);
    EXPECT_EQ(r.lower, c.lower);
    EXPECT_EQ(r.upper, c.upper);
  }
}

TEST(ColourBias, BadPairsAreReportedInReadingOrder) {
  struct Case {
    ChannelRange (*reader)(std::string_view);
    const char* text;
    const char* error;
  };
  // Within one text the blue pair is read before the red one, and a tolerance fault is reported
  // ahead of the colour fault in the same channel. The message quotes the pair, switching to
  // double quotes when the pair itself holds a single quote.
  const Case cases[] = {
      {read_colour_bias, "", "invalid literal for int() with base 16: ''"},
      {read_colour_bias, "FF00", "invalid literal for int() with base 16: ''"},
      {read_colour_bias, "#FF0000", "invalid literal for int() with base 16: '#F'"},
      {read_colour_bias, "GG00ZZ", "invalid literal for int() with base 16: 'ZZ'"},  // blue first
      {read_colour_bias, "FF0000-GG0000", "invalid literal for int() with base 16: 'GG'"},
      {read_pattern_colour, "", "invalid literal for int() with base 16: ''"},
      {read_pattern_colour, "FF0000-1010", "invalid literal for int() with base 16: ''"},
      {read_pattern_colour, "FF0000-", "invalid literal for int() with base 16: ''"},
      {read_pattern_colour, "GG0000-ZZ0000", "invalid literal for int() with base 16: 'ZZ'"},
      {read_pattern_colour, "#FF0000", "invalid literal for int() with base 16: '#F'"},
      {read_pattern_colour, "F'0000", "invalid literal for int() with base 16: \"F'\""},
      // a sign reads as a number, but a negative value is refused, not wrapped
      {read_colour_bias, "-F0000", "colour value '-F' is -15, outside 0~255"},
      {read_colour_bias, "FF0000-10-F10", "colour value '-F' is -15, outside 0~255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(c.reader, c.text), c.error);
  }
}

TEST(ColourBias, BoundsHoldExactlyWhenTheDifferenceIsWithinTheTolerance) {
  // Every colour and tolerance of one channel against every value: no
  // wrap-around at either end.
  for (int colour : {0, 1, 5, 128, 250, 255}) {
    // Colour 250 with tolerance 10 shows the risk: 260 stored in eight bits would become 4, an
    // upper bound below the lower one.
    for (int tol : {0, 1, 10, 200, 255}) {
      char text[16];
      // Two padded digits a channel keep the text at 13 characters, the length at which this
      // reader takes a tolerance; the buffer also has room for the final null.
      std::snprintf(text, sizeof text, "%02X0000-%02X0000", colour, tol);
      const ChannelRange r = read_colour_bias(text);
      for (int v = 0; v <= 255; ++v) {
        // Red sits at index 2. Blue and green stay 0, inside their own bounds of 0 to 0, so red
        // alone decides the result.
        const std::uint8_t px[3] = {0, 0, static_cast<std::uint8_t>(v)};
        EXPECT_EQ(r.contains(px), std::abs(v - colour) <= tol) << text << " v=" << v;
      }
    }
  }
}

TEST(IntegerText, ReadsTheHostLanguagesIntegerForms) {
  struct Case {
    const char32_t* text;
    int base;
    std::int64_t value;
  };
  // A number too large for the range stops at kIntegerLimit instead of failing, and an underscore
  // may also follow the 0x prefix.
  const Case cases[] = {
      {U"-14", 10, -14}, {U" 7 ", 10, 7},  {U"+3", 10, 3},     {U"1_000", 10, 1000},
      {U"007", 10, 7},   {U"ff", 16, 255}, {U"0x1F", 16, 31}, {U"0x_f", 16, 15},
      {U"99999999999999999999999", 10, kIntegerLimit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_integer(c.text, c.base), c.value);
  }
  // Underscores must stand singly between digits, and a sign must touch its number.
  for (const char32_t* bad : {U"", U" ", U"1.5", U"1__0", U"_1", U"1_", U"+", U"0x", U"- 1"}) {
    EXPECT_THROW(parse_integer(bad, 10), core::InvalidArgument);
  }
}

}  // namespace
}  // namespace qv::colour
