#pragma once
// Numbers in the system's own texts (error messages) read the same under
// every locale: printf follows the script's LC_NUMERIC, which may write a
// decimal comma; to_chars never does.
#include <charconv>
#include <string>

namespace qv::core {

// `value` as "%g" writes it, with a "." whatever the locale.
inline std::string short_number_text(double value) {
  char buf[32];
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6).ptr;
  return std::string(buf, end);
}

}  // namespace qv::core
