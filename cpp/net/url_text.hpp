#pragma once
// An address as the error texts show it.
#include <string>
#include <string_view>

namespace qv::net {

// `url` with the password of its user part (between the first ":" and the
// last "@" of the part after "scheme://", up to the first "/", "?" or "#")
// shown as "******", the mask of every other secret; the rest stays as it
// is. Any text is taken, also one that does not parse as an address.
std::string url_for_text(std::string_view url);

}  // namespace qv::net
