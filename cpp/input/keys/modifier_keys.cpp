/*
 * Reads the keyboard's modifier bindings once into tables indexed by keycode, so that masks, names
 * and filtering need no further round trip, while keys_down() asks the server for the live state.
 */
#include "input/keys/modifier_keys.hpp"

namespace qv::input {

ModifierKeys ModifierKeys::fetch(Display* dpy) {
  ModifierKeys keys;
  keys.actions_ = GroupActions::fetch(dpy);
  for (unsigned code = 0; code < keys.mask_.size(); ++code) {
    keys.mask_[code] = static_cast<std::uint16_t>(keys.actions_.held(code));
    // Keys that hold nothing keep keysym 0 (NoSymbol), for which name() falls back to "keycode
    // 38".
    if (keys.mask_[code] != 0) keys.keysym_[code] = static_cast<KeySym>(keys.actions_.keysym(code));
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

std::bitset<256> keys_down(Display* dpy) {
  char bits[32] = {};
  XQueryKeymap(dpy, bits);
  std::bitset<256> down;
  for (unsigned code = 0; code < 256; ++code) {
    // One bit for each keycode, lowest first: keycode 37 is bit 5 of byte 4.
    if (bits[code / 8] & (1 << (code % 8))) down.set(code);
  }
  return down;
}

}  // namespace qv::input
