#include "input/keys/modifier_keys.hpp"

#include <X11/keysym.h>

#include <algorithm>

#include "desktop/x11/properties.hpp"

namespace qv::input {

namespace {

bool is_lock(KeySym ks) {
  switch (ks) {
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Num_Lock:
    case XK_Scroll_Lock:
    case XK_ISO_Lock:
    case XK_ISO_Level3_Lock:
    case XK_ISO_Level5_Lock:
    case XK_ISO_Group_Lock:
      return true;
    default:
      return false;
  }
}

}  // namespace

ModifierKeys ModifierKeys::fetch(Display* dpy) {
  ModifierKeys keys;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map == nullptr) return keys;
  unsigned lowest = 255, highest = 0;
  for (int mod = 0; mod < 8; ++mod) {
    // The Lock modifier is only ever locked.
    if (mod == LockMapIndex) continue;
    for (int i = 0; i < map->max_keypermod; ++i) {
      const unsigned code = map->modifiermap[mod * map->max_keypermod + i];
      if (code == 0 || code >= keys.mask_.size()) continue;
      keys.mask_[code] |= static_cast<std::uint8_t>(1u << mod);
      lowest = std::min(lowest, code);
      highest = std::max(highest, code);
    }
  }
  XFreeModifiermap(map);
  if (lowest > highest) return keys;
  int per_code = 0;
  desktop::x11::XPtr<::KeySym> syms(XGetKeyboardMapping(dpy, static_cast<KeyCode>(lowest),
                                                        static_cast<int>(highest - lowest + 1), &per_code));
  if (!syms) return keys;
  for (unsigned code = lowest; code <= highest; ++code) {
    const ::KeySym* row = syms.get() + static_cast<size_t>(code - lowest) * static_cast<size_t>(per_code);
    for (int level = per_code - 1; level >= 0; --level) {
      if (is_lock(row[level])) keys.mask_[code] = 0;
      // Named by its first keysym.
      if (row[level] != NoSymbol) keys.keysym_[code] = static_cast<KeySym>(row[level]);
    }
  }
  return keys;
}

std::string ModifierKeys::name(unsigned keycode) const {
  const KeySym ks = keycode < keysym_.size() ? keysym_[keycode] : NoSymbol;
  const char* text = ks != NoSymbol ? XKeysymToString(ks) : nullptr;
  return text != nullptr ? text : "keycode " + std::to_string(keycode);
}

std::bitset<256> ModifierKeys::among(const std::bitset<256>& keys) const {
  std::bitset<256> out;
  for (unsigned code = 0; code < mask_.size(); ++code) {
    if (keys[code] && mask_[code] != 0) out.set(code);
  }
  return out;
}

const GroupActions& ModifierKeys::group_actions(Display* dpy) const {
  if (!actions_) actions_ = std::make_shared<const GroupActions>(GroupActions::fetch(dpy));
  return *actions_;
}

std::bitset<256> keys_down(Display* dpy) {
  char bits[32] = {};
  XQueryKeymap(dpy, bits);
  std::bitset<256> down;
  for (unsigned code = 0; code < 256; ++code) {
    if (bits[code / 8] & (1 << (code % 8))) down.set(code);
  }
  return down;
}

}  // namespace qv::input
