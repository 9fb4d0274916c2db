#include "input/keys/keyboard_grabbed.hpp"

#include "desktop/x11/grab_words.hpp"
#include "desktop/x11/keyboard_grab.hpp"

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

void require_keyboard_for_focus(bool went_out, bool into_element) {
  const desktop::x11::GrabHolder grab = desktop::x11::keyboard_grab();
  if (grab.focused_program) {
    // A grab for the window itself (a menu drawn inside it), or for a popup
    // that is no menu or combo list (a Qt completer's list of matches, which
    // hands the keys on to its field), leaves the keys to the window's own
    // widgets as far as anyone can tell.
    if (into_element && grab.own_popup && grab.top->menu) throw OwnPopupGrab(*grab.top);
    return;
  }
  throw KeyboardGrabbed(desktop::x11::keyboard_holder_words(grab) + ", and would take the keys wherever the focus is",
                        went_out);
}

}  // namespace qv::input
