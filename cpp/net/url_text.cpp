#include "net/url_text.hpp"

namespace qv::net {
namespace {

constexpr std::string_view kMask = "******";

// Where the part that may hold a user and a password starts: after
// "scheme://", or at the start of an address written without its scheme
// (a leading "//" skipped).
size_t authority_start(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos && url.substr(0, scheme_end).find_first_of("/?#@") == std::string_view::npos)
    return scheme_end + 3;
  return url.starts_with("//") ? 2 : 0;
}

}  // namespace

std::string url_for_text(std::string_view url) {
  const size_t start = authority_start(url);
  const size_t end = url.find_first_of("/?#", start);
  const std::string_view authority = url.substr(start, end == std::string_view::npos ? end : end - start);
  const size_t at = authority.rfind('@');
  const size_t colon = authority.find(':');
  if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) return std::string(url);
  std::string out(url.substr(0, start + colon + 1));
  out += kMask;
  out += url.substr(start + at);
  return out;
}

}  // namespace qv::net
