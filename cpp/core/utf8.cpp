/*
 * Converts between UTF-8 bytes and code points. Both decoders take the sequence length from the
 * lead byte, gather six bits from each following byte, then check the finished value. They differ
 * on bad input: the strict one throws with a byte position, the lenient one keeps the byte as a
 * lone surrogate. repair_utf8 relies on that marking to find what it must replace before encoding
 * again.
 */
#include "core/utf8.hpp"

#include "core/errors.hpp"

namespace qv::core {

std::string encode_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+20AC, for example, splits into 0x2, 0x02 and 0x2C, which gives the bytes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u32string decode_utf8(std::string_view text, std::string_view what) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      throw InvalidArgument(std::string(what) + " is not UTF-8 (byte " + std::to_string(i) + ")");
    }
    // The last byte needed is at i + extra, which must lie inside the text: E2 82 alone needs
    // index 2 of a size of 2 and is refused.
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) {
      throw InvalidArgument(std::string(what) + " is not UTF-8 (cut short at byte " +
                            std::to_string(i) + ")");
    }
    for (int k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) {
        throw InvalidArgument(std::string(what) + " is not UTF-8 (byte " +
                              std::to_string(i + k) + ")");
      }
      c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // The smallest value allowed depends on the length, which catches overlong forms: C0 AF would
    // yield 0x2F, below the 0x80 that two bytes must reach.
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      throw InvalidArgument(std::string(what) + " is not UTF-8 (byte " + std::to_string(i) + ")");
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::u32string decode_utf8_lenient(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      // Only the lead byte is given up, and decoding resumes at the next one, so a valid character
      // after a broken sequence survives: E2 82 41 becomes U+DCE2, U+DC82 and "A".
      out.push_back(0xDC00 + b);
      ++i;
    }
  }
  return out;
}

std::string repair_utf8(std::string_view text) {
  // Encoded surrogates are themselves refused as broken, so a point in the marked range always
  // stands for one broken byte, never for a character of the text.
  std::u32string points = decode_utf8_lenient(text);
  for (char32_t& cp : points) {
    // decode_utf8_lenient keeps a broken byte as U+DC80..U+DCFF.
    if (cp >= 0xDC80 && cp <= 0xDCFF) cp = U'\uFFFD';
  }
  return encode_utf8(points);
}

}  // namespace qv::core
