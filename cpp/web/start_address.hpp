#pragma once
// The address that the browser is started on: the one it is given, whether
// it opens it from its command line for certain, and whether a tab shows it.
// The browser opens web addresses given at its start (http, https, file, and
// a text without a scheme, which it reads as http) and drops others, its own
// pages (chrome:) among them, which it opens from its address bar only: it
// shows its New Tab page instead. A host and its port without a scheme
// ("localhost:8000/a.html") it reads as a scheme of that name, which its
// address bar does not: it is given the address as the address bar reads it.
#include <string>
#include <string_view>

namespace qv::web {

// The scheme of `address` in lower case ("chrome" of "chrome://version"),
// "" where it has none: a text without one, or a host and its port
// ("localhost:8000", "127.0.0.1:8000/a.html", "example.com:8080"; a host
// there is "localhost" or holds a ".", and the port is digits up to the end
// or a path, so "tel:123456" and "javascript:1" keep their schemes).
std::string address_scheme(std::string_view address);

// `address` as the browser is given it at its start: a host and its port
// without a scheme with "http://" before them, as the address bar opens
// them; any other address as it is.
std::string start_address(std::string_view address);

// Whether the browser given `address` at its start is sure to open it: an
// address of http, https or file, or one without a scheme.
bool opens_at_start(std::string_view address);

// Whether a tab whose address is `shown`, as the browser writes it, shows
// `asked`: the same address once the scheme and the host are in lower case,
// "/" stands for an empty path, spaces around are dropped and what the
// browser escapes is escaped ("data:text/html,Gr%C3%BC%C3%9Fe" for
// "data:text/html,Grüße"), as the browser writes them.
bool shows_address(std::string_view shown, std::string_view asked);

}  // namespace qv::web
