/*
 * Reads the display's pointer map afresh for each lookup and searches it in reverse, from the
 * button a program should see to the physical one XTest must press, with errors that quote the
 * map.
 */
#include "input/pointer/pointer_map.hpp"

#include <X11/Xlib.h>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

// The core protocol's bound on the length of the map.
constexpr int kMostButtons = 256;

}  // namespace

PointerMap current_pointer_map() {
  desktop::x11::DisplayLock lock;
  unsigned char map[kMostButtons] = {};
  // Xlib returns the length of the server's whole map, however little it copied, so the array must
  // hold the longest one or the range below would run past its end.
  const int n = XGetPointerMapping(lock.display(), map, kMostButtons);
  return PointerMap(map, map + (n > 0 ? n : 0));
}

int physical_button(const PointerMap& map, int button) {
  // An entry of 0 is a physical button turned off; a search for 0 would answer that one.
  if (button < 1) return 0;
  for (size_t i = 0; i < map.size(); ++i) {
    // On the map 3 2 1, button 1 is found at index 2, which answers physical button 3.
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

int physical_button_for(int button, bool down) {
  const PointerMap map = current_pointer_map();
  const int physical = physical_button(map, button);
  // Callers look the button up before they send its event, so the text can say that nothing went
  // out.
  if (physical == 0) {
    throw core::Unsupported("the pointer map (" + pointer_map_text(map) + ") makes pointer button " +
                            std::to_string(button) + " from no physical button: nothing was " +
                            (down ? "pressed" : "released"));
  }
  return physical;
}

void throw_xtest_lacks(int button, int physical) {
  // Read again here: the text shows the map at the throw, `physical` comes from the caller's
  // earlier lookup.
  throw core::Unsupported("the pointer map (" + pointer_map_text(current_pointer_map()) +
                          ") makes pointer button " + std::to_string(button) +
                          " from physical button " + std::to_string(physical) +
                          ", which XTest's pointer does not have: nothing was pressed");
}

}  // namespace qv::input
