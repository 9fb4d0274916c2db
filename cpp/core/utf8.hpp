#pragma once
// UTF-8, the engine's text everywhere: strict decoding for texts that must be
// UTF-8, lenient decoding for names and outputs that may hold any bytes, and
// the encoding back.
#include <string>
#include <string_view>

namespace qv::core {

// Code points of UTF-8 text. Raises core::InvalidArgument ("<what> is not
// UTF-8 (byte N)") for a byte that starts no valid sequence, a sequence cut
// short, an overlong form, a surrogate or a value past U+10FFFF.
std::u32string decode_utf8(std::string_view text, std::string_view what);

std::string encode_utf8(std::u32string_view text);

// Code points of any bytes: a byte that starts no valid sequence becomes one
// code point of its own (U+DC80 + byte), so every name has a reading.
std::u32string decode_utf8_lenient(std::string_view text);

// UTF-8 with every byte that starts no valid sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

}  // namespace qv::core
