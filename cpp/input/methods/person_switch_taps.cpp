/*
 * Counts taps of Shift alone by watching raw key events from start() onwards and running them
 * through shift_taps at each taps() call, once this process's own events are taken out. start()
 * gives null without a keyboard, a Shift keycode or a raw watch, so its callers have to test for
 * that. The count is a running total, not the taps since the last call.
 */
#include "input/methods/person_switch_taps.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <utility>

#include "desktop/x11/display.hpp"
#include "input/records/device_activity.hpp"

namespace qv::input {

std::unique_ptr<PersonSwitchTaps> PersonSwitchTaps::start() {
  std::vector<int> ids;
  std::vector<unsigned> shift_keys;
  {
    desktop::x11::DisplayLock lock;
    for (const KeyboardKeys& kb : user_keyboard_keys(lock.display())) {
      ids.push_back(static_cast<int>(kb.device->device_id));
    }
    for (KeySym ks : {XK_Shift_L, XK_Shift_R}) {
      // Keycode 0 means that no key carries the keysym; one Shift key found is enough to go on.
      if (const KeyCode code = XKeysymToKeycode(lock.display(), ks); code != 0) shift_keys.push_back(code);
    }
  }
  if (ids.empty() || shift_keys.empty()) return nullptr;
  std::optional<RawKeyWatch> watch = RawKeyWatch::start(ids);
  if (!watch) return nullptr;
  return std::unique_ptr<PersonSwitchTaps>(new PersonSwitchTaps(std::move(*watch), std::move(shift_keys)));
}

PersonSwitchTaps::PersonSwitchTaps(RawKeyWatch watch, std::vector<unsigned> shift_keys)
    : watch_(std::move(watch)), shift_keys_(std::move(shift_keys)) {}

unsigned PersonSwitchTaps::taps() {
  watch_.refresh();
  return shift_taps(others_events(watch_.events(), own_.sent()), shift_keys_);
}

unsigned shift_taps(const std::vector<RawKeyWatch::Event>& events, const std::vector<unsigned>& shift_keys) {
  // The Shift keys the person has pressed, and whether each is alone yet.
  std::map<std::pair<int, unsigned>, bool> down;
  unsigned taps = 0;
  for (const RawKeyWatch::Event& e : events) {
    const std::pair<int, unsigned> key{e.device_id, e.keycode};
    const bool shift = std::find(shift_keys.begin(), shift_keys.end(), e.keycode) != shift_keys.end();
    // Any other key's press spoils the Shifts already down, on whichever device; releases spoil
    // nothing, and a repeated press of the same key does not spoil itself. Shift down, Shift up
    // counts 1; Shift down, A down, A up, Shift up counts 0. Where a Shift is entered,
    // down.empty() is evaluated before down[key] makes the entry, so a first Shift starts out
    // alone.
    if (e.down) {
      for (auto& [other, alone] : down) {
        if (other != key) alone = false;
      }
      // Pressed beside another Shift: a chord, no tap.
      if (shift && !down.contains(key)) down[key] = down.empty();
    } else if (auto it = down.find(key); it != down.end()) {
      if (it->second) ++taps;
      down.erase(it);
    }
  }
  return taps;
}

}  // namespace qv::input
