#include "web/start_address.hpp"

#include <algorithm>

#include "core/ascii_case.hpp"

namespace qv::web {

namespace {

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") + 1 - first);
}

// The length of the host that `address` begins with where a port and
// nothing else or a path follows it ("localhost:8000/a.html"), 0 where it
// begins otherwise. Such a host is "localhost" or holds a ".", which no
// scheme that takes digits after its ":" does (tel:, javascript:).
std::size_t host_before_port(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return 0;
  const std::string_view host = address.substr(0, colon);
  if (!core::ascii_case_equal(host, "localhost") && host.find('.') == std::string_view::npos) return 0;
  const bool host_letters = std::all_of(host.begin(), host.end(), [](char c) {
    return core::is_ascii_alnum(c) || c == '-' || c == '.';
  });
  const std::size_t port_end = std::min(address.find_first_of("/?#", colon), address.size());
  const std::string_view port = address.substr(colon + 1, port_end - colon - 1);
  const bool port_digits = !port.empty() && std::all_of(port.begin(), port.end(), core::is_ascii_digit);
  return host_letters && port_digits ? colon : 0;
}

// The length of the scheme that `address` begins with, 0 for none.
std::size_t scheme_length(std::string_view address) {
  if (address.empty() || !core::is_ascii_letter(address[0]) || host_before_port(address) != 0) return 0;
  std::size_t n = 1;
  while (n < address.size() && (core::is_ascii_alnum(address[n]) || address[n] == '+' || address[n] == '-' ||
                                address[n] == '.')) {
    ++n;
  }
  return n < address.size() && address[n] == ':' ? n : 0;
}

bool is_hex(char c) {
  return core::is_ascii_digit(c) || (core::ascii_lower(c) >= 'a' && core::ascii_lower(c) <= 'f');
}

int hex_value(char c) { return core::is_ascii_digit(c) ? c - '0' : core::ascii_lower(c) - 'a' + 10; }

// `text` with every byte that the browser escapes in some part of an
// address escaped (what is not ASCII, blanks, controls, quotes, angle
// brackets and braces), its escapes of letters, digits and "-._~" undone and
// their hex digits in upper case, as the browser leaves them: two texts so
// written are the same address however much of it the browser escaped.
std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kEscaped = "\"'<>`{}|\\^";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      c = static_cast<unsigned char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
      const char byte = static_cast<char>(c);
      if (core::is_ascii_alnum(byte) || std::string_view("-._~").find(byte) != std::string_view::npos) {
        out += byte;
        continue;
      }
    } else if (c > ' ' && c < 0x7f && kEscaped.find(static_cast<char>(c)) == std::string_view::npos) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// `address` as the browser writes it, for comparison: the scheme and, after
// "//", the host in lower case, "/" where the path after the host is empty,
// and the rest escaped.
std::string written(std::string_view address) {
  address = trimmed(address);
  const std::size_t scheme = scheme_length(address);
  std::string out = core::ascii_lower(address.substr(0, scheme));
  std::string_view rest = address.substr(scheme);
  if (scheme == 0 || !rest.starts_with("://")) return out + escaped(rest);
  rest.remove_prefix(3);
  const std::size_t host_end = std::min(rest.find_first_of("/?#"), rest.size());
  out += "://" + core::ascii_lower(rest.substr(0, host_end));
  rest.remove_prefix(host_end);
  if (!rest.starts_with("/")) out += "/";
  return out + escaped(rest);
}

}  // namespace

std::string address_scheme(std::string_view address) {
  address = trimmed(address);
  return core::ascii_lower(address.substr(0, scheme_length(address)));
}

std::string start_address(std::string_view address) {
  if (host_before_port(trimmed(address)) == 0) return std::string(address);
  return "http://" + std::string(trimmed(address));
}

bool opens_at_start(std::string_view address) {
  const std::string scheme = address_scheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "file";
}

bool shows_address(std::string_view shown, std::string_view asked) {
  return !trimmed(shown).empty() && written(shown) == written(asked);
}

}  // namespace qv::web
