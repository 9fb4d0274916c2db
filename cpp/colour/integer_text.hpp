#pragma once
// Integers written in colour texts and pattern offsets, read the way the
// scripts' host language reads int(text, base): white space around the
// number, a sign, single underscores between digits and, in base 16, a "0x"
// prefix are accepted. Scripts write these texts by hand, so the accepted
// forms and the error text must be the ones they know.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::colour {

// Values beyond this magnitude are held at it: no offset that large can
// reach a pixel of any capture, and the arithmetic on it stays exact.
inline constexpr std::int64_t kIntegerLimit = std::int64_t{1} << 40;

// Reads `text` (code points) in `base` (10 or 16). Raises
// core::InvalidArgument "invalid literal for int() with base B: 'text'" for
// anything else.
std::int64_t parse_integer(std::u32string_view text, int base);

// The text between quotes as the host language shows a string value.
std::string quoted_text(std::u32string_view text);

}  // namespace qv::colour
