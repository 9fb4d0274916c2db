#include "input/keys/keyboard_grabbed.hpp"

#include "desktop/x11/keyboard_grab.hpp"
#include "desktop/x11/window_words.hpp"

namespace qv::input {

std::string characters_words(size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

KeyboardGrabbed::KeyboardGrabbed(const std::string& holder, bool went_out)
    : core::Error(holder + (went_out ? ": a key went out to it, and nothing more was typed"
                                     : ": nothing more was typed")),
      holder_(holder),
      went_out_(went_out) {}

std::string KeyboardGrabbed::after(size_t characters) const {
  if (!went_out_) return holder_ + ": " + characters_words(characters) + " had been typed, nothing more was";
  return holder_ + ": " + characters_words(characters) +
         " had been typed, the keystroke after them went out to it as it took the keyboard, and nothing "
         "more was typed";
}

std::string keyboard_holder_words(const desktop::x11::KeyboardGrab& grab) {
  std::string holder = "another program holds the keyboard grabbed";
  if (grab.screen_saver != nullptr) {
    holder += " (a screen locker: " + std::string(grab.screen_saver) + ")";
  } else if (grab.top && grab.window_manager_menu) {
    holder += " (the window manager's open menu: " + desktop::x11::window_words(*grab.top) + " lies on top)";
  } else if (grab.top && grab.covers_screen) {
    holder += " (a screen locker, as a rule: " + desktop::x11::window_words(*grab.top) + " covers the screen)";
  } else if (grab.above) {
    holder += " (a screen locker, as a rule: it holds it on a window above the focused one, the screen's or its "
              "frame)";
  } else if (grab.hidden) {
    holder += " (a screen locker, as a rule: " + desktop::x11::window_words(*grab.hidden) +
              " shows nothing but takes the input, under " + desktop::x11::window_words(*grab.top) + ")";
  } else if (grab.top && grab.top->input_only) {
    holder += " (a screen locker, as a rule: " + desktop::x11::window_words(*grab.top) +
              " shows nothing but takes the input, on top)";
  } else if (grab.top && grab.top->popup) {
    holder += " (an open menu, as a rule: " + desktop::x11::window_words(*grab.top) + " lies on top)";
  } else {
    holder += " (a screen locker, or another program's open menu)";
  }
  return holder;
}

void require_keyboard_for_focus(bool went_out, bool into_element) {
  const desktop::x11::KeyboardGrab grab = desktop::x11::keyboard_grab();
  if (grab.focused_program) {
    // A grab for the window itself (a menu drawn inside it), or for a popup
    // that is no menu or combo list (a Qt completer's list of matches, which
    // hands the keys on to its field), leaves the keys to the window's own
    // widgets as far as anyone can tell.
    if (into_element && grab.top && grab.top->popup && grab.top_menu) throw OwnPopupGrab(*grab.top);
    return;
  }
  throw KeyboardGrabbed(keyboard_holder_words(grab) + ", and would take the keys wherever the focus is", went_out);
}

}  // namespace qv::input
