#pragma once
// Percent-encoding as addresses, form fields and MIME parameters use it.
#include <string>
#include <string_view>

#include "core/ascii_case.hpp"

namespace qv::net {

// Appends `text` to `out`: ASCII letters, digits and the bytes of `keep` as
// they are, a blank as "+" when `plus_for_blank`, every other byte as %XX.
inline void percent_encode(std::string& out, std::string_view text, std::string_view keep,
                           bool plus_for_blank = false) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (core::is_ascii_alnum(static_cast<char>(c)) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && plus_for_blank) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

}  // namespace qv::net
