/*
 * Asks the server which keycodes its current layout leaves without a keysym, through two caches.
 * The inner one is keyed by the four component names, so the server builds the layout again only
 * when one of them differs. The outer one is keyed by the caller's keymap rows and, while they are
 * equal, skips even the reading of the names. An empty result means that the layout could not be
 * determined, which is not the same as an empty set.
 */
#include "input/keys/keyboard_layout.hpp"

#include <X11/XKBlib.h>

#include <array>
#include <memory>
#include <string>

#include "desktop/x11/properties.hpp"

namespace qv::input {

namespace {

struct XkbDescDeleter {
  void operator()(XkbDescPtr xkb) const {
    if (xkb) XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
  }
};
using XkbDesc = std::unique_ptr<XkbDescRec, XkbDescDeleter>;

constexpr unsigned kComponents =
    XkbKeycodesNameMask | XkbTypesNameMask | XkbCompatNameMask | XkbSymbolsNameMask;

// The names of the keycodes, types, compatibility map and symbols.
using LayoutNames = std::array<Atom, 4>;

std::optional<LayoutNames> layout_names(Display* dpy) {
  XkbDesc xkb(XkbAllocKeyboard());
  if (!xkb || XkbGetNames(dpy, kComponents, xkb.get()) != Success || !xkb->names) {
    return std::nullopt;
  }
  const LayoutNames names{xkb->names->keycodes, xkb->names->types, xkb->names->compat,
                          xkb->names->symbols};
  for (Atom a : names) {
    // One unnamed component is enough to give up, since the build needs all four names.
    if (a == None) return std::nullopt;
  }
  return names;
}

std::string atom_name(Display* dpy, Atom a) {
  desktop::x11::XPtr<char> name(XGetAtomName(dpy, a));
  return name ? std::string(name.get()) : std::string();
}

std::optional<std::set<unsigned>> build_empty_keycodes(Display* dpy, const LayoutNames& names) {
  std::array<std::string, 4> text;
  for (size_t i = 0; i < names.size(); ++i) text[i] = atom_name(dpy, names[i]);
  XkbComponentNamesRec wanted{};
  // These pointers borrow from `text`, which must outlive the request below.
  wanted.keycodes = text[0].data();
  wanted.types = text[1].data();
  wanted.compat = text[2].data();
  wanted.symbols = text[3].data();
  // The key names bring the range of keycodes that the symbols cover.
  XkbDesc layout(XkbGetKeyboardByName(dpy, XkbUseCoreKbd, &wanted,
                                      XkbGBN_ClientSymbolsMask | XkbGBN_KeyNamesMask,
                                      XkbGBN_ClientSymbolsMask | XkbGBN_KeyNamesMask, False));
  if (!layout || !layout->map || layout->min_key_code == 0 ||
      layout->max_key_code < layout->min_key_code) {
    return std::nullopt;
  }
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(dpy, &min_code, &max_code);
  std::set<unsigned> empty;
  for (int code = min_code; code <= max_code; ++code) {
    const bool described = code >= layout->min_key_code && code <= layout->max_key_code;
    // The range test must come first, as the keysym count is looked up by keycode in the layout's
    // own map. With a keyboard of 8 to 255 and a layout of 9 to 200, 8 and 201 to 255 count as
    // empty unasked.
    if (!described || XkbKeyNumSyms(layout.get(), code) == 0) empty.insert(static_cast<unsigned>(code));
  }
  return empty;
}

}  // namespace

std::optional<std::set<unsigned>> keycodes_empty_in_layout(Display* dpy) {
  // Guarded by the display lock, which every caller holds.
  static std::optional<LayoutNames> built_for;
  static std::optional<std::set<unsigned>> built;
  const std::optional<LayoutNames> names = layout_names(dpy);
  if (!names) return std::nullopt;
  if (built_for != names) {
    // A failed build is kept as well, and is not tried again until the names change.
    built = build_empty_keycodes(dpy, *names);
    built_for = names;
  }
  return built;
}

std::optional<std::set<unsigned>> keycodes_empty_in_layout(Display* dpy, const KeymapRows& now) {
  // Guarded by the display lock, which every caller holds. A layout loaded
  // changes the keymap, so an unchanged one has the layout it had.
  static std::optional<KeymapRows> asked_at;
  static std::optional<std::set<unsigned>> answer;
  if (asked_at != now) {
    answer = keycodes_empty_in_layout(dpy);
    asked_at = now;
  }
  return answer;
}

}  // namespace qv::input
