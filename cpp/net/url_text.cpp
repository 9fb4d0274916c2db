#include "net/url_text.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/ascii_case.hpp"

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

// Where libcurl ends that part: at the first "/", "?" or "#".
size_t authority_end(std::string_view url, size_t start) {
  return std::min(url.find_first_of("/?#", start), url.size());
}

std::string with_mask(std::string_view url, size_t colon, size_t at) {
  std::string out(url.substr(0, colon + 1));
  out += kMask;
  out += url.substr(at);
  return out;
}

// An address that parses. Its password is what libcurl reads as such: from
// the first ":" of the authority to its last "@". An authority without a
// login may still hold the start of one that a "/", "?" or "#" cut short:
// in the password ("user:/pw@host": a host "user" and an empty port) or in
// the user name ("us/er:pw@host": a host "us"). Its "@" then lies further
// on, and the mask runs from the first ":" after the authority's start to
// the last "@" of the address.
std::string masked_in_authority(std::string_view url) {
  const size_t start = authority_start(url);
  const size_t end = authority_end(url, start);
  const std::string_view authority = url.substr(start, end - start);
  const size_t colon = authority.find(':');
  const size_t at_inside = authority.rfind('@');
  if (colon != std::string_view::npos && at_inside != std::string_view::npos && at_inside > colon)
    return with_mask(url, start + colon, start + at_inside);
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos || at < end) return std::string(url);
  const size_t first_colon = url.find(':', start);
  if (first_colon == std::string_view::npos || first_colon > at) return std::string(url);
  return with_mask(url, first_colon, at);
}

bool is_scheme(std::string_view text) {
  if (text.empty() || !core::is_ascii_letter(text[0])) return false;
  for (char c : text)
    if (!core::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// An address that does not parse has no authority to go by: a "/", "?" or
// "#" in the password, or a slip in "scheme://", puts the password anywhere.
// Everything from the first ":" after "scheme://" to the last "@" may be a
// password. A word, ":" and one "/" is "http:/user:pw@host" as much as
// "user:/pw:x@host", so there the mask starts at the first ":".
std::string masked_loosely(std::string_view url) {
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  size_t from = 0;
  if (const size_t scheme_end = url.find("://");
      scheme_end != std::string_view::npos && is_scheme(url.substr(0, scheme_end)))
    from = scheme_end + 3;
  size_t colon = url.find(':', from);
  // No ":" between "scheme://" and the "@": the one of the scheme is all there is.
  if (colon == std::string_view::npos || colon > at) colon = url.find(':');
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return with_mask(url, colon, at);
}

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Whether `url` is an address written out whole ("scheme://...") that
// libcurl takes as the requests give it. (libcurl also takes a slip such as
// "http:/host", which the requests refuse.)
bool parses(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || !is_scheme(url.substr(0, scheme_end))) return false;
  if (url.find('\0') != std::string_view::npos) return false;
  const std::unique_ptr<CURLU, UrlCleanup> handle(curl_url());
  return handle && curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) ==
                       CURLUE_OK;
}

}  // namespace

std::string url_for_text(std::string_view url) {
  return parses(url) ? masked_in_authority(url) : masked_loosely(url);
}

bool empty_port_before_at(std::string_view url) {
  const size_t start = authority_start(url);
  const size_t end = authority_end(url, start);
  return end > start && url[end - 1] == ':' && url.find('@', end) != std::string_view::npos;
}

}  // namespace qv::net
