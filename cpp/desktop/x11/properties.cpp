/*
 * Wraps Xlib's property and window-tree requests so that callers get owned C++ values and an empty
 * result where a read fails. Numbers and text share one request helper: the 32-bit readers check
 * format and type, and the range checks and window manager tests build on them, while text keeps
 * its type until it is decoded. The read that can also delete makes its own request, because it
 * must know whether anything was left unread. Buffers from Xlib go into an XPtr before any check,
 * so early returns free them too.
 */
#include "desktop/x11/properties.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <utility>

#include "core/latin1.hpp"
#include "core/utf8.hpp"
#include "desktop/x11/display.hpp"

namespace qv::desktop::x11 {
namespace {

struct RawProperty {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  XPtr<unsigned char> data;
};

// `length` counts 32-bit units even for 8-bit data, so one unit covers four bytes of text. What
// lies beyond it is cut off without a sign, since `bytes_after` is not passed on.
std::optional<RawProperty> raw_property(Display* dpy, Window w, Atom property, Atom type,
                                        long length = kMostPropertyUnits) {
  if (w == 0 || property == None) return std::nullopt;
  RawProperty p;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(dpy, w, property, 0, length, False, type, &p.type,
                                        &p.format, &p.items, &bytes_after, &data);
  p.data.reset(data);
  if (status != Success || p.type == None) return std::nullopt;
  // On a type mismatch the server still answers with success, giving the actual type and no items;
  // without this test that would pass for an empty property.
  if (type != AnyPropertyType && p.type != type) return std::nullopt;
  return p;
}

}  // namespace

std::vector<unsigned long> long_property(Display* dpy, Window w, Atom property, Atom type,
                                         long max_items) {
  auto p = raw_property(dpy, w, property, type, std::min(max_items, kMostPropertyUnits));
  // The format must be checked before the cast: ten items of format 8 are ten bytes, and reading
  // them as ten longs would run past the buffer.
  if (!p || p->format != 32 || !p->data) return {};
  // Xlib hands 32-bit items over as longs, whatever the size of a long.
  const auto* items = reinterpret_cast<const unsigned long*>(p->data.get());
  return {items, items + p->items};
}

std::optional<std::vector<long>> bounded_cardinals(Display* dpy, Window w, Atom property, std::size_t count,
                                                   long most) {
  // Asks for one item too many so that a longer property fails the size test: with `count` 4, a
  // property of six items comes back as five and is refused, where asking for four would have
  // accepted its start.
  return bounded_items(long_property(dpy, w, property, XA_CARDINAL, static_cast<long>(count) + 1), count, most);
}

std::optional<std::vector<long>> bounded_items(const std::vector<unsigned long>& items, std::size_t count,
                                               long most) {
  if (items.size() != count) return std::nullopt;
  std::vector<long> out;
  out.reserve(count);
  for (const unsigned long item : items) {
    // Xlib widens each 32-bit item to a long, sign and all: only its low 32
    // bits are the client's number.
    const unsigned long value = item & 0xFFFFFFFFUL;
    // `most` must not be negative, as the cast would turn it into a huge limit. With 32767, an
    // item of 0xFFFFFFFF compares as 4294967295 and the whole list is refused.
    if (value > static_cast<unsigned long>(most)) return std::nullopt;
    out.push_back(static_cast<long>(value));
  }
  return out;
}

std::optional<ItemsRecord> record_items(Display* dpy, Window w, Atom property, Atom type, long max_items,
                                        bool take) {
  if (w == 0 || property == None || max_items < 0) return std::nullopt;
  Atom found = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The server deletes the property only where it was of `type` and read
  // to its end.
  const int status = XGetWindowProperty(dpy, w, property, 0, std::min(max_items, kMostPropertyUnits), take ? True : False,
                                        type, &found, &format, &count, &after, &data);
  const XPtr<unsigned char> owned(data);
  if (status != Success || found == None) return std::nullopt;
  // With `max_items` 2 and three items stored, `after` is 4 bytes: the record is inexact, and the
  // server has kept the property even under `take`.
  if (found != type || format != 32 || after != 0) return ItemsRecord{{}, false};
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return ItemsRecord{data == nullptr ? std::vector<unsigned long>{} : std::vector<unsigned long>(items, items + count),
                     true};
}

std::optional<TextProperty> byte_property(Display* dpy, Window w, Atom property) {
  auto p = raw_property(dpy, w, property, AnyPropertyType);
  if (!p || p->format != 8) return std::nullopt;
  TextProperty t;
  t.type = p->type;
  if (p->data) t.bytes.assign(reinterpret_cast<const char*>(p->data.get()), p->items);
  return t;
}

std::string text_property(Display* dpy, Window w, Atom property) {
  auto p = byte_property(dpy, w, property);
  return p ? text_of(dpy, std::move(*p)) : std::string{};
}

std::string text_of(Display* dpy, TextProperty p) {
  std::string text;
  if (p.type == XA_STRING) {
    text = core::latin1_to_utf8(p.bytes);
  } else if (p.type == atom(dpy, "COMPOUND_TEXT")) {
    XTextProperty tp{};
    tp.value = reinterpret_cast<unsigned char*>(p.bytes.data());
    tp.encoding = p.type;
    tp.format = 8;
    tp.nitems = p.bytes.size();
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted, and the list is still
    // usable; only negative results are errors, and then the raw bytes are kept.
    if (Xutf8TextPropertyToTextList(dpy, &tp, &list, &count) >= Success && list) {
      for (int i = 0; i < count; ++i) text += list[i];
      XFreeStringList(list);
    } else {
      text = std::move(p.bytes);
    }
  } else {
    text = std::move(p.bytes);
  }
  // Some clients count the terminating NUL into the property.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Any client can write any bytes under UTF8_STRING (or another type):
  // what is no UTF-8 reads as U+FFFD, as the clipboard's text does, so that
  // the rest of the title still reads and matches as the program wrote it.
  return p.type == XA_STRING ? text : core::repair_utf8(text);
}

Window wm_check_window(Display* dpy, Window root) {
  const Atom check = atom(dpy, "_NET_SUPPORTING_WM_CHECK");
  const auto on_root = long_property(dpy, root, check, XA_WINDOW, 1);
  return confirmed_wm_check(dpy, on_root.empty() ? 0 : on_root[0]);
}

Window confirmed_wm_check(Display* dpy, Window named) {
  if (named == 0) return 0;
  // A window manager that died leaves a stale id on the root; its check
  // window is gone or no longer points at itself.
  const auto on_child = long_property(dpy, named, atom(dpy, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
  if (on_child.empty() || on_child[0] != named) return 0;
  return named;
}

bool is_managed(Display* dpy, Window root, Window w) {
  // The check window comes first because a client list can outlive the window manager that wrote
  // it.
  if (w == 0 || wm_check_window(dpy, root) == 0) return false;
  auto clients = long_property(dpy, root, atom(dpy, "_NET_CLIENT_LIST"), XA_WINDOW);
  return std::find(clients.begin(), clients.end(), w) != clients.end();
}

bool has_wm_state(Display* dpy, Window w) {
  // The atom serves as both the property's name and its type.
  const Atom wm_state = atom(dpy, "WM_STATE");
  return !long_property(dpy, w, wm_state, wm_state, 1).empty();
}

std::vector<Window> screen_roots(Display* dpy) {
  std::vector<Window> roots{DefaultRootWindow(dpy)};
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    // The default root is already in front: with three screens and default 1, the order is 1, 0,
    // 2.
    if (s != DefaultScreen(dpy)) roots.push_back(RootWindow(dpy, s));
  }
  return roots;
}

std::optional<TreePlace> tree_place(Display* dpy, Window w) {
  TreePlace place;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, w, &place.root, &place.parent, &children, &count)) return std::nullopt;
  XPtr<Window> owned(children);
  return place;
}

std::vector<ChildWindow> root_children(Display* dpy, Window root) {
  Window root_ret = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, root, &root_ret, &parent, &children, &count)) return {};
  XPtr<Window> owned(children);
  std::vector<ChildWindow> out;
  for (unsigned int i = 0; i < count; ++i) {
    ChildWindow c{children[i]};
    if (XGetWindowAttributes(dpy, c.id, &c.attrs)) out.push_back(c);
  }
  return out;
}

// Climbs one parent per round trip. For a client inside a frame, the first step moves to the
// frame, whose parent is the root, so the frame is returned. A parent of 0 means `w` is the root
// itself.
std::optional<Window> outermost_window(Display* dpy, Window w) {
  for (;;) {
    const auto place = tree_place(dpy, w);
    if (!place) return std::nullopt;
    if (place->parent == place->root || place->parent == 0) return w;
    w = place->parent;
  }
}

}  // namespace qv::desktop::x11
