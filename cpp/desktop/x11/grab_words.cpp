/*
 * Turns a filled-in GrabHolder into the text of a refusal. Several of its signs can be set at
 * once, so the order of the tests decides which one is named, with what locked the screen ahead of
 * the others in the pointer's and the keyboard's words. The words for an element's focus speak of
 * the focused program only where focused_program is set, and otherwise pass on the keyboard's.
 */
#include "desktop/x11/grab_words.hpp"

#include "desktop/x11/window_words.hpp"

namespace qv::desktop::x11 {

namespace {

// A locker that shows nothing of its own, as a rule.
std::string shows_nothing(const TopWindow& w) {
  return "a screen locker, as a rule: " + window_words(w) + " shows nothing but takes the input";
}

}  // namespace

// The screen's lock and a hidden taker come before the overview and menus, because only the last
// two texts tell the reader to close something first. The null test also guards the std::string
// built from screen_saver, which must not be given a null pointer.
std::string pointer_refusal_words(const GrabHolder& g) {
  const std::string to_it = ": the press would go to it, not to the window under the point, so nothing is pressed";
  if (g.screen_saver != nullptr) {
    return std::string(g.screen_saver) + " and holds the pointer grabbed (a screen locker)" + to_it;
  }
  if (g.hidden) return "another program holds the pointer grabbed (" + shows_nothing(*g.hidden) + ")" + to_it;
  if (g.overview) {
    return "GNOME Shell's overview (Activities) is open and holds the pointer grabbed: the press would go to "
           "the overview, not to the window under it, so nothing is pressed; the overview is to be closed "
           "first (activating the window does, as Window.SetActive or setForeground=True does, or Escape)";
  }
  const TopWindow* popup = g.popup();
  // Uses popup() rather than top, so a window on top that the window manager frames is not named
  // as a menu; the sentence then reads on without a holder.
  const std::string holder = popup ? ", and " + window_words(*popup) + " lies on top (a menu, as a rule)" : "";
  return "another program holds the pointer grabbed" + holder +
         ": the press would go to that program wherever it lies and only close its menu, so nothing "
         "is pressed; the menu is to be closed first (Escape, or a click on it)";
}

std::string keyboard_holder_words(const GrabHolder& g) {
  std::string holder = "another program holds the keyboard grabbed";
  if (g.screen_saver != nullptr) {
    holder += " (a screen locker: " + std::string(g.screen_saver) + ")";
  } else if (g.top && g.window_manager_menu) {
    holder += " (the window manager's open menu: " + window_words(*g.top) + " lies on top)";
  } else if (g.top && g.covers_screen) {
    holder += " (a screen locker, as a rule: " + window_words(*g.top) + " covers the screen)";
  } else if (g.above) {
    holder += " (a screen locker, as a rule: it holds it on a window above the focused one, the screen's or its "
              "frame)";
  } else if (g.hidden) {
    // Reads top without a test of its own: grab_holder looks for a hidden taker only after it has
    // set top, so hidden never comes without it.
    holder += " (" + shows_nothing(*g.hidden) + ", under " + window_words(*g.top) + ")";
  } else if (g.top && g.top->input_only) {
    holder += " (" + shows_nothing(*g.top) + ", on top)";
  } else if (g.top && g.top->popup) {
    holder += " (an open menu, as a rule: " + window_words(*g.top) + " lies on top)";
  } else if (g.top) {
    holder += " (as a rule the program of " + window_words(*g.top) + ", which lies on top)";
  } else {
    holder += " (a screen locker, or another program's open menu)";
  }
  return holder;
}

std::string focus_grab_words(const GrabHolder& g) {
  // Has to come before the own_popup test: own_popup may be set together with hidden, and then
  // focused_program is false and the hidden window is the one to name.
  if (!g.focused_program) return keyboard_holder_words(g);
  if (g.own_popup) {
    return "its program holds the keyboard for an open menu, which takes every key until it is closed (" +
           window_words(*g.top) + " lies on top)";
  }
  // Its own window on top tells its own grab as much as another program's
  // that shows nothing over it (a kiosk's under the window activated).
  return "the keyboard is held grabbed by a program that X does not name (its own, or another that shows nothing "
         "over its window)";
}

}  // namespace qv::desktop::x11
