#pragma once
// Questions asked through xcb on Xlib's own connection (XGetXCBConnection):
// many go out before the first answer is waited for. Their errors come back
// with the answers, never to Xlib's error handler. Callers hold the
// DisplayLock.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include <xcb/xcb.h>

namespace qv::desktop::x11 {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The answer to `cookie` taken by `take` (an xcb_..._reply function); none
// where the server answered with an error (a window that has gone).
template <class Take, class Cookie>
auto answer(xcb_connection_t* c, Take take, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  auto* reply = take(c, cookie, &error);
  std::free(error);
  return XcbReply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// An id as the server has it: Xlib widens a 32-bit item to a long, sign and
// all, and an id past 32 bits names no window.
inline std::uint32_t server_id(unsigned long item) { return static_cast<std::uint32_t>(item & 0xFFFFFFFFUL); }

// As long_property (properties.hpp) reads it: the items of a 32-bit
// property of `type`; none when unset, of another type or gone.
inline std::vector<unsigned long> items_answer(xcb_connection_t* c, xcb_get_property_cookie_t asked, Atom type) {
  const auto reply = answer(c, xcb_get_property_reply, asked);
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace qv::desktop::x11
