#pragma once
// Colour texts with an optional per-channel tolerance: "RRGGBB" or
// "RRGGBB-DRDGDB", hexadecimal, either letter case. A pixel matches when
// every channel lies within colour +/- tolerance, both ends included, the
// difference taken exactly (never modulo 256).
#include <array>
#include <cstdint>
#include <string_view>

namespace qv::colour {

// Inclusive per-channel bounds in the channel order of a BGR image
// (index 0 blue, 1 green, 2 red).
struct ChannelRange {
  std::array<std::uint8_t, 3> lower{};
  std::array<std::uint8_t, 3> upper{};
  bool operator==(const ChannelRange&) const = default;

  bool contains(const std::uint8_t* bgr) const {
    return bgr[0] >= lower[0] && bgr[0] <= upper[0] && bgr[1] >= lower[1] &&
           bgr[1] <= upper[1] && bgr[2] >= lower[2] && bgr[2] <= upper[2];
  }
};

// The reader of the colour probes and of the colour search: the colour from
// fixed positions (blue 5-6, green 3-4, red 1-2, read in that order), the
// tolerance (red 8-9, green 10-11, blue 12-13) only when the text is exactly
// 13 characters long, 0 otherwise. A pair cut short by the end of the text
// holds what is left of it.
//
// Raises core::InvalidArgument with the host language's integer-conversion
// text for a pair that is no number (an empty pair included), and for a
// value outside 0~255 (a pair with a sign such as "-F").
ChannelRange read_colour_bias(std::string_view text);

// The reader of the multi-point pattern: the text split at "-", the colour
// from the first piece and the tolerance from the second ("000000" without
// one), tolerance pairs read before colour pairs, each in the order red,
// green, blue; characters after the sixth of a piece and further pieces are
// ignored. Errors as read_colour_bias.
ChannelRange read_pattern_colour(std::string_view text);

}  // namespace qv::colour
