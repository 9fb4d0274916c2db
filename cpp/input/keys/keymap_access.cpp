#include "input/keys/keymap_access.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::input {

namespace {

struct XkbDescDeleter {
  void operator()(XkbDescPtr xkb) const {
    if (xkb) XkbFreeKeyboard(xkb, 0, True);
  }
};

}  // namespace

std::vector<KeySym> KeymapRows::of(unsigned keycode) const {
  std::vector<KeySym> out;
  if (keycode < first || keycode - first >= rows.size()) return out;
  for (KeySym ks : rows[keycode - first]) {
    if (ks != NoSymbol && std::find(out.begin(), out.end(), ks) == out.end()) out.push_back(ks);
  }
  return out;
}

bool pointer_keysym(KeySym ks) { return ks >= XK_KP_Space && ks <= XK_KP_Equal; }

KeymapRows read_keymap(Display* dpy) {
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(dpy, &min_code, &max_code);
  int per = 0;
  desktop::x11::XPtr<::KeySym> syms(
      XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per));
  KeymapRows out;
  out.first = static_cast<unsigned>(min_code);
  if (!syms) return out;
  for (int code = min_code; code <= max_code; ++code) {
    const ::KeySym* row = syms.get() + static_cast<size_t>(code - min_code) * per;
    out.rows.emplace_back(row, row + per);
  }
  return out;
}

void drop_mapping_notices(Display* dpy) {
  XEvent ev;
  while (XCheckTypedEvent(dpy, MappingNotify, &ev)) XRefreshKeyboardMapping(&ev.xmapping);
  int opcode = 0, xkb_event = 0, xkb_error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(dpy, &opcode, &xkb_event, &xkb_error, &major, &minor)) {
    while (XCheckTypedEvent(dpy, xkb_event, &ev)) {
    }
  }
}

namespace {

std::vector<KeySym> distinct(const ::KeySym* syms, size_t count) {
  std::vector<KeySym> out;
  for (size_t i = 0; i < count; ++i) {
    if (syms[i] != NoSymbol && std::find(out.begin(), out.end(), syms[i]) == out.end()) out.push_back(syms[i]);
  }
  return out;
}

// Whether the keycode's actions are its own rather than the compatibility
// map's (a bare keycode, KeycodeChange): one round trip.
bool held_off(Display* dpy, unsigned keycode) {
  // The server lists only the keys that have explicit components.
  std::unique_ptr<XkbDescRec, XkbDescDeleter> xkb(XkbGetMap(dpy, XkbExplicitComponentsMask, XkbUseCoreKbd));
  if (!xkb || xkb->server == nullptr || xkb->server->c_explicit == nullptr ||
      static_cast<int>(keycode) < xkb->min_key_code || static_cast<int>(keycode) > xkb->max_key_code) {
    return true;  // cleared through the keyboard extension, which undoes it either way
  }
  return (xkb->server->c_explicit[keycode] & XkbExplicitInterpretMask) != 0;
}

// Sends the change and waits for the server to have made it: a change it
// refuses is made in no part, and the keys that would be typed on its
// keycodes would give nothing, or what the keycodes held before.
void made_or_refused(Display* dpy, const std::function<void()>& send) {
  desktop::x11::ErrorTrap trap(dpy);
  send();
  if (trap.failed()) {
    throw core::Error("the X server refused the change of the keyboard map that gives spare keycodes the "
                      "characters the keyboard lacks, or gives them back (another program changed the keyboard "
                      "meanwhile, say): nothing more is typed");
  }
}

}  // namespace

std::vector<unsigned> write_keymap(Display* dpy, const std::vector<KeycodeChange>& wanted,
                                   const KeycodeStands& stands) {
  std::vector<unsigned> refused;
  if (wanted.empty()) return refused;
  const bool bare = std::any_of(wanted.begin(), wanted.end(),
                                [](const KeycodeChange& c) { return c.bare || c.was_bare; });
  if (wanted.size() == 1 && !wanted[0].bare && (!wanted[0].was_bare || !held_off(dpy, wanted[0].keycode))) {
    // The core request for a single keycode reads and writes that keycode
    // alone; the keyboard extension's reads the whole keymap.
    const KeycodeChange& c = wanted[0];
    int per = 0;
    desktop::x11::XPtr<::KeySym> now;
    if (stands) now.reset(XGetKeyboardMapping(dpy, static_cast<KeyCode>(c.keycode), 1, &per));
    if (stands && !now) throw core::Error("the keyboard map cannot be read");
    if (stands && !stands(c.keycode, distinct(now.get(), static_cast<size_t>(per)))) {
      refused.push_back(c.keycode);
      return refused;
    }
    ::KeySym syms[2] = {NoSymbol, NoSymbol};
    if (!c.syms.empty()) syms[0] = syms[1] = c.syms[0];
    if (c.syms.size() == 2) syms[1] = c.syms[1];
    made_or_refused(dpy, [&] { XChangeKeyboardMapping(dpy, static_cast<int>(c.keycode), 2, syms, 1); });
    return refused;
  }
  // One request for every keycode changed: each request is one change of
  // the keymap, which every client, the window manager included, reloads
  // the keyboard for (a window manager holds the clicks it grabs meanwhile).
  // The core request would cover the keys between ours as well and have the
  // server work their key types out anew from plain keysym lists; the
  // keyboard extension's request carries them exactly as they are.
  // A bare keycode's actions and explicit components go in the same
  // request, as read for the keys between.
  const unsigned parts =
      XkbKeyTypesMask | XkbKeySymsMask | (bare ? XkbKeyActionsMask | XkbExplicitComponentsMask : 0);
  std::unique_ptr<XkbDescRec, XkbDescDeleter> xkb(XkbGetMap(dpy, parts, XkbUseCoreKbd));
  if (!xkb || !xkb->map ||
      (bare && (xkb->server == nullptr || xkb->server->key_acts == nullptr || xkb->server->c_explicit == nullptr))) {
    throw core::Unsupported("the keyboard map cannot be read through the X keyboard extension");
  }
  std::vector<KeycodeChange> changes;
  for (const KeycodeChange& c : wanted) {
    const auto code = static_cast<int>(c.keycode);
    const bool known = code >= xkb->min_key_code && code <= xkb->max_key_code;
    const std::vector<KeySym> now =
        known ? distinct(XkbKeySymsPtr(xkb.get(), code), static_cast<size_t>(XkbKeyNumSyms(xkb.get(), code)))
              : std::vector<KeySym>{};
    if (known && (!stands || stands(c.keycode, now))) {
      changes.push_back(c);
    } else {
      refused.push_back(c.keycode);
    }
  }
  if (changes.empty()) return refused;
  XkbMapChangesRec sent{};
  unsigned first = ~0u, last = 0;
  for (const KeycodeChange& c : changes) {
    const auto code = static_cast<int>(c.keycode);
    // Emptied first, also where it is given keysyms: a key that holds some
    // and changes width (two keysyms after one, one after two) has libX11
    // read its actions, which this map of key types and keysyms leaves out.
    Status st = XkbChangeTypesOfKey(xkb.get(), code, 0, XkbGroup1Mask, nullptr, &sent);
    if (st == Success && !c.syms.empty()) {
      // One keysym serves both levels: it is typed with Shift held too.
      int type = c.syms.size() == 2 ? XkbTwoLevelIndex : XkbOneLevelIndex;
      st = XkbChangeTypesOfKey(xkb.get(), code, 1, XkbGroup1Mask, &type, &sent);
      ::KeySym* syms = st == Success ? XkbKeySymsPtr(xkb.get(), code) : nullptr;
      if (syms == nullptr) st = BadAlloc;
      for (size_t level = 0; syms != nullptr && level < c.syms.size(); ++level) {
        syms[level] = static_cast<::KeySym>(c.syms[level]);
      }
    }
    if (st == Success && bare) {
      // The write carries the actions of its keys, and the server refuses
      // it whole where a key's are not as many as its keysyms: one that held
      // actions for another number of keysyms goes with none, and gets
      // those of the compatibility map for its new keysyms, as the write
      // asks the server to work them out again for every key it changes.
      xkb->server->key_acts[code] = 0;
    }
    if (st == Success && (c.bare || c.was_bare)) {
      // The server gives a key its actions from the compatibility map
      // where its interpretation is not explicit: under mouse keys a keypad
      // keysym moves or clicks the pointer on any keycode. Held off, the key
      // gives its keysym and does nothing else, at the level its type says
      // (the server would give two keypad keysyms a type whose level Num
      // Lock picks).
      xkb->server->c_explicit[code] =
          c.bare && !c.syms.empty() ? XkbExplicitInterpretMask | XkbExplicitKeyType1Mask : 0;
    }
    if (st != Success) throw core::Error("a spare keycode cannot be given its keysyms");
    first = std::min(first, c.keycode);
    last = std::max(last, c.keycode);
  }
  sent.changed |= XkbKeySymsMask;
  sent.first_key_sym = static_cast<KeyCode>(first);
  sent.num_key_syms = static_cast<unsigned char>(last - first + 1);
  if (bare) {
    sent.changed |= XkbKeyActionsMask | XkbExplicitComponentsMask;
    sent.first_key_act = sent.first_key_explicit = static_cast<KeyCode>(first);
    sent.num_key_acts = sent.num_key_explicit = static_cast<unsigned char>(last - first + 1);
  }
  // The read names the core keyboard by its device's id, and the server
  // makes a change addressed so to that device twice: every client, the
  // window manager too, would reload its keyboard twice. Addressed as the
  // core keyboard, it is made and announced once, as the core request is.
  xkb->device_spec = XkbUseCoreKbd;
  made_or_refused(dpy, [&] { XkbChangeMap(dpy, xkb.get(), &sent); });
  return refused;
}

}  // namespace qv::input
