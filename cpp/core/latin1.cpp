/*
 * Re-encodes text byte by byte, since Latin-1 values equal Unicode code points.
 */
#include "core/latin1.hpp"

namespace qv::core {

std::string latin1_to_utf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  // Unsigned, or bytes from 0x80 could turn negative and pass as ASCII.
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace qv::core
