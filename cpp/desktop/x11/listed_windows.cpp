#include "desktop/x11/listed_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/xcb_replies.hpp"

namespace qv::desktop::x11 {

namespace {

// The attributes of each of `ids`, asked together.
std::vector<xcb_get_window_attributes_cookie_t> ask_attributes(xcb_connection_t* c,
                                                               const std::vector<std::uint32_t>& ids) {
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  asked.reserve(ids.size());
  for (const std::uint32_t id : ids) asked.push_back(xcb_get_window_attributes(c, id));
  return asked;
}

// The ids of `ids` whose window no window manager would leave alone: any
// client can write an override-redirect window (a menu, a tooltip) into the
// list, and it is none of the window manager's clients. One that has gone
// stays, as a window that has gone.
std::vector<Window> manageable(xcb_connection_t* c, const std::vector<std::uint32_t>& ids,
                               const std::vector<xcb_get_window_attributes_cookie_t>& asked) {
  std::vector<Window> out;
  out.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto attrs = answer(c, xcb_get_window_attributes_reply, asked[i]);
    if (!attrs || !attrs->override_redirect) out.push_back(ids[i]);
  }
  return out;
}

// The items of the list found in the screen's window tree, in the list's
// order: the tree read a level at a time, each level's questions sent
// together, no deeper than the listed windows lie.
std::vector<std::uint32_t> found_in_tree(xcb_connection_t* c, const xcb_query_tree_reply_t* root_tree,
                                         const std::vector<std::uint32_t>& unique) {
  const std::unordered_set<std::uint32_t> wanted(unique.begin(), unique.end());
  std::unordered_set<std::uint32_t> found;
  std::vector<std::uint32_t> level;
  if (root_tree) {
    const xcb_window_t* children = xcb_query_tree_children(root_tree);
    level.assign(children, children + xcb_query_tree_children_length(root_tree));
    for (const std::uint32_t w : level) {
      if (wanted.count(w)) found.insert(w);
    }
  }
  for (int depth = 1; depth < kMaxTreeDepth && !level.empty() && found.size() < wanted.size(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> asked;
    asked.reserve(level.size());
    for (const std::uint32_t w : level) asked.push_back(xcb_query_tree(c, w));
    std::vector<std::uint32_t> next;
    for (const xcb_query_tree_cookie_t& cookie : asked) {
      // A window that went meanwhile answers with an error, and has no children.
      const auto reply = answer(c, xcb_query_tree_reply, cookie);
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
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : unique) {
    if (found.count(id)) out.push_back(id);
  }
  return out;
}

// listed_windows, with the window manager's check asked in the list's round
// trip where `checked`: none then without a live window manager. The root
// itself, which any client can write into the list, is never one of its
// items.
std::optional<std::vector<Window>> read_list(Display* dpy, Window root, Atom list, bool checked) {
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const Atom check = atom(dpy, "_NET_SUPPORTING_WM_CHECK");
  // The root's check and children are asked with the list, in its round trip.
  std::optional<xcb_get_property_cookie_t> asked_check;
  if (checked) asked_check = xcb_get_property(c, 0, server_id(root), static_cast<xcb_atom_t>(check), XA_WINDOW, 0, 1);
  const xcb_query_tree_cookie_t asked_tree = xcb_query_tree(c, server_id(root));
  const std::vector<unsigned long> items = items_answer(
      c, xcb_get_property(c, 0, server_id(root), static_cast<xcb_atom_t>(list), XA_WINDOW, 0, kMostPropertyUnits),
      XA_WINDOW);
  const std::vector<unsigned long> named = asked_check ? items_answer(c, *asked_check, XA_WINDOW)
                                                       : std::vector<unsigned long>{};
  std::vector<std::uint32_t> unique;
  std::unordered_set<std::uint32_t> seen;
  for (const unsigned long item : items) {
    const std::uint32_t id = server_id(item);
    if (id != 0 && id != server_id(root) && seen.insert(id).second) unique.push_back(id);
  }
  const auto root_tree = answer(c, xcb_query_tree_reply, asked_tree);
  const size_t on_root = root_tree ? static_cast<size_t>(xcb_query_tree_children_length(root_tree.get())) : 0;
  // A list no longer than the root's children costs no more reads than
  // there are windows: its items are taken as they are. A live window
  // manager's list has its items' attributes asked before its check is
  // confirmed, and answered in that round trip.
  const bool short_list = unique.size() <= on_root;
  std::vector<xcb_get_window_attributes_cookie_t> asked_attrs;
  if (checked && short_list) asked_attrs = ask_attributes(c, unique);
  if (checked && confirmed_wm_check(dpy, named.empty() ? 0 : named[0]) == 0) {
    for (const auto& cookie : asked_attrs) xcb_discard_reply(c, cookie.sequence);
    return std::nullopt;
  }
  if (!short_list) {
    unique = found_in_tree(c, root_tree.get(), unique);
    // The walk is for a list longer than any window manager writes: one
    // round trip more for its windows' attributes.
    if (checked) asked_attrs = ask_attributes(c, unique);
  }
  if (checked) return manageable(c, unique, asked_attrs);
  return std::vector<Window>(unique.begin(), unique.end());
}

}  // namespace

std::vector<Window> listed_windows(Display* dpy, Window root, Atom list) {
  return *read_list(dpy, root, list, false);
}

std::optional<std::vector<Window>> managed_windows(Display* dpy, Window root, Atom list) {
  return read_list(dpy, root, list, true);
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
  std::vector<std::vector<unsigned long>> out;
  out.reserve(windows.size());
  for (const xcb_get_property_cookie_t& cookie : asked) out.push_back(items_answer(c, cookie, type));
  return out;
}

}  // namespace qv::desktop::x11
