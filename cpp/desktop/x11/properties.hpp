#pragma once
// Reading window properties, the window tree and the window manager's
// presence. Callers hold
// the DisplayLock. A window that has gone answers as if the property were
// unset: Xlib reports the failure in the reply, so nothing is left to trap.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace qv::desktop::x11 {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Far beyond any property we read (client lists, titles); in 32-bit units.
constexpr long kMostPropertyUnits = 1L << 22;

// Items of a 32-bit property of type `type` (CARDINAL, WINDOW, ATOM ...);
// the first `max_items` of them at most.
std::vector<unsigned long> long_property(Display* dpy, Window w, Atom property, Atom type,
                                         long max_items = 1L << 22);

// Any client of the display may write any window's properties, with any
// number in them: a number read from one goes through here before it takes
// part in any arithmetic. Exactly `count` items of the 32-bit CARDINAL
// property, each within 0..`most`; none when the property is unset, of
// another type, format or length, or when any item lies outside (a frame
// side near 2^31, or 0xFFFFFFFF, is no side at all).
std::optional<std::vector<long>> bounded_cardinals(Display* dpy, Window w, Atom property, std::size_t count,
                                                   long most);

// The same rule for items already read (`count` + 1 of them asked for, so
// that a longer property shows).
std::optional<std::vector<long>> bounded_items(const std::vector<unsigned long>& items, std::size_t count,
                                               long most);

// What X carries of a window's size or place: 16 bits. A side, a size or a
// step that another client declares for a window is sane within it.
constexpr long kMostWindowPixels = 32767;

// A 32-bit property of type `type` that any client can write, read whole as
// far as `max_items`: none when unset; `exact` false (and no items) when it
// is set in another type or format, or holds more than `max_items` items.
// With `take`, a property read whole (exact) is deleted by the same request.
struct ItemsRecord {
  std::vector<unsigned long> items;
  bool exact = true;
};
std::optional<ItemsRecord> record_items(Display* dpy, Window w, Atom property, Atom type, long max_items,
                                        bool take = false);

// The bytes of an 8-bit property of any type, with the type found; none when
// unset.
struct TextProperty {
  Atom type = None;
  std::string bytes;
};
std::optional<TextProperty> byte_property(Display* dpy, Window w, Atom property);

// A text property in UTF-8: UTF8_STRING as it is, STRING from Latin-1,
// COMPOUND_TEXT through Xlib's converter; always valid UTF-8, with U+FFFD
// for every byte that starts no valid sequence. Empty when unset.
std::string text_property(Display* dpy, Window w, Atom property);
// The same for a property already read.
std::string text_of(Display* dpy, TextProperty property);

// The window manager's check window (_NET_SUPPORTING_WM_CHECK, confirmed by
// the same property on the check window itself); 0 without one.
Window wm_check_window(Display* dpy, Window root);
// The same for the id `named` that the root's property holds (0: none).
Window confirmed_wm_check(Display* dpy, Window named);

// Whether the window is in the window manager's client list.
bool is_managed(Display* dpy, Window root, Window w);

// Whether a window manager manages the window, or did while it was mapped:
// the property it puts on each client window (WM_STATE). False when gone.
bool has_wm_state(Display* dpy, Window w);

// A bound for walks through the window tree, deeper than any window
// manager's frame and any toolkit's nesting: a walk that reaches it has met
// a tree that changes under it.
constexpr int kMaxTreeDepth = 64;

// The root window of each screen of the display, the default screen's
// first (screens.hpp).
std::vector<Window> screen_roots(Display* dpy);

// The window's parent (0 for the root) and its screen's root; none when the
// window has gone.
struct TreePlace {
  Window root = 0;
  Window parent = 0;
};
std::optional<TreePlace> tree_place(Display* dpy, Window w);

// The children of `root`, bottom of the stack first, with their attributes;
// a child that goes meanwhile is left out.
struct ChildWindow {
  Window id = 0;
  XWindowAttributes attrs{};
};
std::vector<ChildWindow> root_children(Display* dpy, Window root);

// The window's ancestor whose parent is the root (a managed window's frame,
// the wrapper a toolkit puts around its own top-level window), the window
// itself when it is a child of the root or the root; none when it has gone.
std::optional<Window> outermost_window(Display* dpy, Window w);

}  // namespace qv::desktop::x11
