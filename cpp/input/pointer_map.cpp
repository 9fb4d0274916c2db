/*
 * Fetches the display's pointer map and searches it in reverse, from the button programs see to
 * the physical one.
 */
#include "input/pointer_map.hpp"

#include <X11/Xlib.h>

#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

// The core protocol's bound on the length of the map.
constexpr int kMostButtons = 256;

}  // namespace

PointerMap current_pointer_map() {
  desktop::x11::DisplayLock lock;
  unsigned char map[kMostButtons] = {};
  const int n = XGetPointerMapping(lock.display(), map, kMostButtons);
  return PointerMap(map, map + (n > 0 ? n : 0));
}

int physical_button(const PointerMap& map, int button) {
  // A 0 entry disables its physical button, so 0 must not be searched for.
  if (button < 1) return 0;
  for (size_t i = 0; i < map.size(); ++i) {
    // With the map 3 2 1, button 1 is found at index 2 and gives physical button 3.
    if (map[i] == button) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string pointer_map_text(const PointerMap& map) {
  std::string text;
  for (unsigned char b : map) {
    if (!text.empty()) text += ' ';
    text += std::to_string(b);
  }
  return text;
}

}  // namespace qv::input
