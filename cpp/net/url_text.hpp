#pragma once
// An address as the error texts show it.
#include <string>
#include <string_view>

namespace qv::net {

// `url` with its password shown as "******", the mask of every other
// secret; the rest stays as it is. In an address that parses, the password
// is what lies between the first ":" and the last "@" of the part after
// "scheme://", up to the first "/", "?" or "#". Any other text (one that
// libcurl refuses, a host name, a "user:password@host" without a scheme) is
// masked from its first ":" after the scheme, or from its start, to its last
// "@": more than the password at times, never less.
std::string url_for_text(std::string_view url);

}  // namespace qv::net
