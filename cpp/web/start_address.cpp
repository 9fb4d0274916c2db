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

// The length of the scheme that `address` begins with, 0 for none.
std::size_t scheme_length(std::string_view address) {
  if (address.empty() || !core::is_ascii_letter(address[0])) return 0;
  std::size_t n = 1;
  while (n < address.size() && (core::is_ascii_alnum(address[n]) || address[n] == '+' || address[n] == '-' ||
                                address[n] == '.')) {
    ++n;
  }
  if (n == address.size() || address[n] != ':') return 0;
  // "localhost:8000/": a host and its port, which the browser reads as http.
  if (n + 1 < address.size() && core::is_ascii_digit(address[n + 1])) return 0;
  return n;
}

// `address` as the browser writes it for comparison: the scheme and, after
// "//", the host in lower case, and "/" where the path after the host is
// empty.
std::string written(std::string_view address) {
  address = trimmed(address);
  const std::size_t scheme = scheme_length(address);
  std::string out = core::ascii_lower(address.substr(0, scheme));
  std::string_view rest = address.substr(scheme);
  if (scheme == 0 || !rest.starts_with("://")) return out + std::string(rest);
  rest.remove_prefix(3);
  const std::size_t host_end = std::min(rest.find_first_of("/?#"), rest.size());
  out += "://" + core::ascii_lower(rest.substr(0, host_end));
  rest.remove_prefix(host_end);
  if (!rest.starts_with("/")) out += "/";
  return out + std::string(rest);
}

}  // namespace

std::string address_scheme(std::string_view address) {
  address = trimmed(address);
  return core::ascii_lower(address.substr(0, scheme_length(address)));
}

bool opens_at_start(std::string_view address) {
  const std::string scheme = address_scheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "file";
}

bool shows_address(std::string_view shown, std::string_view asked) {
  return !trimmed(shown).empty() && written(shown) == written(asked);
}

}  // namespace qv::web
