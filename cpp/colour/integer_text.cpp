/*
 * Reads integers from code points, and writes strings quoted and escaped for error texts. The
 * parser trims white space, takes a sign and an optional prefix, then checks and adds up the
 * digits in one pass. Its refusals go through bad_literal, which shows the whole text as given,
 * outer white space included.
 */
#include "colour/integer_text.hpp"

#include <cstdio>

#include "core/errors.hpp"
#include "core/utf8.hpp"

namespace qv::colour {
namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

int digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'z') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'Z') return static_cast<int>(c - U'A') + 10;
  // Larger than either base in use, so the parser's single test against the base refuses
  // non-digits too.
  return 99;
}

bool printable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c <= 0xA0) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c != U' ' && is_space(c)) return false;
  return c <= 0x10FFFF;
}

[[noreturn]] void bad_literal(std::u32string_view text, int base) {
  throw core::InvalidArgument("invalid literal for int() with base " + std::to_string(base) +
                              ": " + quoted_text(text));
}

}  // namespace

std::string quoted_text(std::u32string_view text) {
  const bool has_single = text.find(U'\'') != std::u32string_view::npos;
  const bool has_double = text.find(U'"') != std::u32string_view::npos;
  // Double quotes are chosen only when they avoid escaping: it's becomes "it's", but a text
  // holding both kinds gets single quotes with the inner ones escaped.
  const char32_t quote = (has_single && !has_double) ? U'"' : U'\'';
  std::u32string out(1, quote);
  for (char32_t c : text) {
    if (c == quote || c == U'\\') {
      out += U'\\';
      out += c;
    } else if (c == U'\n') {
      out += U"\\n";
    } else if (c == U'\r') {
      out += U"\\r";
    } else if (c == U'\t') {
      out += U"\\t";
    } else if (!printable(c)) {
      char buf[16];
      if (c <= 0xFF) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      } else if (c <= 0xFFFF) {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      } else {
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
      }
      for (const char* p = buf; *p; ++p) out += static_cast<char32_t>(*p);
    } else {
      out += c;
    }
  }
  // The cut below counts the opening quote and the escapes, so a long value loses its closing
  // quote.
  out += quote;
  // The host language cuts a quoted value in an error text at 200 characters.
  if (out.size() > 200) out.resize(200);
  return core::encode_utf8(out);
}

std::int64_t parse_integer(std::u32string_view text, int base) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  std::size_t i = begin;
  bool negative = false;
  if (i < end && (text[i] == U'+' || text[i] == U'-')) {
    negative = text[i] == U'-';
    ++i;
  }
  // After a "0x" prefix an underscore may come before the first digit.
  bool underscore_allowed = false;
  // The prefix's zero is not counted as a digit, so "0x" alone is refused after the loop.
  if (base == 16 && i + 1 < end && text[i] == U'0' && (text[i + 1] == U'x' || text[i + 1] == U'X')) {
    i += 2;
    underscore_allowed = true;
  }
  std::int64_t value = 0;
  int digits = 0;
  bool last_underscore = false;
  for (; i < end; ++i) {
    const char32_t c = text[i];
    if (c == U'_') {
      // Accepts "1_000" and "0x_ff", refuses "_1" and "1__0"; a trailing underscore is caught
      // after the loop.
      if (last_underscore || (digits == 0 && !underscore_allowed)) bad_literal(text, base);
      last_underscore = true;
      continue;
    }
    const int d = digit_value(c);
    if (d >= base) bad_literal(text, base);
    last_underscore = false;
    ++digits;
    // Growth stops once the limit is reached, while later digits are still checked. From below
    // 2^40 one more step in base 16 stays below 2^44, so nothing overflows.
    if (value < kIntegerLimit) value = value * base + d;
  }
  if (digits == 0 || last_underscore) bad_literal(text, base);
  if (value > kIntegerLimit) value = kIntegerLimit;
  // The sign comes after the clamp, so the limit holds equally on both sides.
  return negative ? -value : value;
}

}  // namespace qv::colour
