#pragma once
// The address that the browser is started on: whether it opens it from its
// command line for certain, and whether a tab shows it. The browser opens web
// addresses given at its start (http, https, file, and a text without a
// scheme, which it reads as http) and drops others, its own pages (chrome:)
// among them, which it opens from its address bar only: it shows its New Tab
// page instead.
#include <string>
#include <string_view>

namespace qv::web {

// The scheme of `address` in lower case ("chrome" of "chrome://version"),
// "" where it has none: a text without one, or a host and its port
// ("localhost:8000").
std::string address_scheme(std::string_view address);

// Whether the browser given `address` at its start is sure to open it: an
// address of http, https or file, or one without a scheme.
bool opens_at_start(std::string_view address);

// Whether a tab whose address is `shown`, as the browser writes it, shows
// `asked`: the same address once the scheme and the host are in lower case,
// "/" stands for an empty path and spaces around are dropped, as the browser
// writes them.
bool shows_address(std::string_view shown, std::string_view asked);

}  // namespace qv::web
