#include "desktop/x11/listed_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// An id as the server has it: Xlib widens a 32-bit item to a long, sign and
// all, and an id past 32 bits names no window.
std::uint32_t server_id(unsigned long item) { return static_cast<std::uint32_t>(item & 0xFFFFFFFFUL); }

}  // namespace

std::vector<Window> listed_windows(Display* dpy, Window root, Atom list) {
  xcb_connection_t* c = XGetXCBConnection(dpy);
  // The root's children are asked with the list, in its round trip.
  std::vector<xcb_query_tree_cookie_t> asked{xcb_query_tree(c, server_id(root))};
  const std::vector<unsigned long> items = long_property(dpy, root, list, XA_WINDOW);
  std::vector<std::uint32_t> unique;
  std::unordered_set<std::uint32_t> wanted;
  for (const unsigned long item : items) {
    const std::uint32_t id = server_id(item);
    if (id != 0 && wanted.insert(id).second) unique.push_back(id);
  }
  if (unique.empty()) {
    xcb_discard_reply(c, asked.front().sequence);
    return {};
  }

  std::unordered_set<std::uint32_t> found;
  std::vector<std::uint32_t> level{server_id(root)};
  for (int depth = 0; depth < kMaxTreeDepth && !level.empty() && found.size() < wanted.size(); ++depth) {
    if (depth > 0) {
      asked.clear();
      asked.reserve(level.size());
      for (const std::uint32_t w : level) asked.push_back(xcb_query_tree(c, w));
    }
    std::vector<std::uint32_t> next;
    for (const xcb_query_tree_cookie_t& cookie : asked) {
      xcb_generic_error_t* error = nullptr;
      // A window that went meanwhile answers with an error, and has no children.
      const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, &error));
      std::free(error);
      if (!reply) continue;
      const xcb_window_t* children = xcb_query_tree_children(reply.get());
      const int n = xcb_query_tree_children_length(reply.get());
      for (int i = 0; i < n; ++i) {
        if (wanted.count(children[i])) found.insert(children[i]);
        next.push_back(children[i]);
      }
    }
    level = std::move(next);
  }

  std::vector<Window> out;
  for (const std::uint32_t id : unique) {
    if (found.count(id)) out.push_back(id);
  }
  return out;
}

std::vector<std::vector<unsigned long>> long_properties(Display* dpy, const std::vector<Window>& windows,
                                                        Atom property, Atom type, long max_items) {
  xcb_connection_t* c = XGetXCBConnection(dpy);
  std::vector<xcb_get_property_cookie_t> asked;
  asked.reserve(windows.size());
  for (const Window w : windows) {
    asked.push_back(xcb_get_property(c, 0, server_id(w), static_cast<xcb_atom_t>(property),
                                     static_cast<xcb_atom_t>(type), 0, static_cast<std::uint32_t>(max_items)));
  }
  std::vector<std::vector<unsigned long>> out(windows.size());
  for (size_t i = 0; i < asked.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, asked[i], &error));
    std::free(error);
    if (!reply || reply->type != type || reply->format != 32) continue;
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    out[i].assign(items, items + n);
  }
  return out;
}

}  // namespace qv::desktop::x11
