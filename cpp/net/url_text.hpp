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
// masked from its first ":" after "scheme://", or from its first ":", to its
// last "@": more than the password at times, never less. So is an address
// whose authority holds no login while an "@" follows the authority: a "/"
// (or digits, then "/", "?" or "#") at the start of a password, or a "/",
// "?" or "#" in a user name, ends the authority early, and the address is
// masked from the first ":" after "scheme://" to its last "@".
std::string url_for_text(std::string_view url);

// Whether the authority of `url` ends in a ":" with no port after it while an
// "@" follows further on: what a password that begins with "/", "?" or "#"
// makes of "scheme://user:/password@host". Read by the rules of addresses,
// the host is "user" and the password travels in the path.
bool empty_port_before_at(std::string_view url);

}  // namespace qv::net
