#include "sheet/format_codes.hpp"

namespace qv::sheet {

std::string office_format_code(const std::string& code) {
  static const std::string general = "G/通用格式";
  std::string out;
  bool quoted = false, bracket = false, literal = false;  // literal: inside a quote we opened
  auto close_literal = [&] {
    if (literal) out += '"';
    literal = false;
  };
  for (std::size_t i = 0; i < code.size();) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    if (!quoted && !bracket && code.compare(i, general.size(), general) == 0) {
      close_literal();
      out += "General";
      i += general.size();
      continue;
    }
    if (c >= 0x80 && !quoted && !bracket) {
      // One whole UTF-8 character, quoted.
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (!literal) out += '"';
      literal = true;
      out.append(code, i, len);
      i += len;
      continue;
    }
    close_literal();
    if (c == '\\' && !quoted && i + 1 < code.size()) {  // an escaped character stays as it is
      unsigned char next = static_cast<unsigned char>(code[i + 1]);
      std::size_t len = 1 + (next >= 0xF0 ? 4 : next >= 0xE0 ? 3 : next >= 0xC0 ? 2 : 1);
      out.append(code, i, len);
      i += len;
      continue;
    }
    if (c == '"' && !bracket) quoted = !quoted;
    if (c == '[' && !quoted) bracket = true;
    if (c == ']' && !quoted) bracket = false;
    out += static_cast<char>(c);
    ++i;
  }
  close_literal();
  return out;
}

}  // namespace qv::sheet
