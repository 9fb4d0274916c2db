#pragma once
// Percent-encoding as addresses, form fields and MIME parameters use it.
#include <string>
#include <string_view>

namespace qv::net {

// Letters and digits of ASCII, whatever the locale says.
inline bool ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends `text` to `out`: ASCII letters, digits and the bytes of `keep` as
// they are, a blank as "+" when `plus_for_blank`, every other byte as %XX.
inline void percent_encode(std::string& out, std::string_view text, std::string_view keep,
                           bool plus_for_blank = false) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (ascii_alnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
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
