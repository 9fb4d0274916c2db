#pragma once
// Keystrokes stopped where another client holds the keyboard grabbed
// (x11/keyboard_grab.hpp): a screen locker would take the text for the
// user's password and an Enter in it for its end, another program's open
// menu would take the keys for its items, and the call would answer done for
// text that never reached the focus. The grab of the program whose window
// has the focus is the keys' own way there: its open menu, driven by Down
// and Enter, takes them as a person's.
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "desktop/x11/keyboard_grab.hpp"

namespace qv::input {

class KeyboardGrabbed : public core::Error {
 public:
  // `holder`: what holds the keyboard, from "another program holds the
  // keyboard grabbed" on. `went_out`: the keystroke before went out to it,
  // which took the keyboard in the moment between the keystroke's read of
  // the keys and its write.
  KeyboardGrabbed(const std::string& holder, bool went_out);
  bool went_out() const { return went_out_; }
  // The text of a typing call that had typed `characters` before the
  // keystroke stopped (or the one that went out to it).
  std::string after(size_t characters) const;

 private:
  std::string holder_;
  bool went_out_;
};

// How a typing call's error counts what it had typed: "1 character", "27
// characters".
std::string characters_words(size_t n);

// Keys typed into an element rather than at the focus, found the keyboard
// grabbed by the element's program for a popup of its own on top (an open
// menu) before any went out: the grab takes them from the element into the
// menu, unless the element lies in that popup. Which it does is for the
// caller to judge, outside the display lock (it reads the element). Raised
// with nothing sent; never let out of the typing call.
class OwnPopupGrab : public std::exception {
 public:
  explicit OwnPopupGrab(desktop::x11::TopWindow popup) : popup_(std::move(popup)) {}
  const desktop::x11::TopWindow& popup() const { return popup_; }
  const char* what() const noexcept override { return "the program holds the keyboard for its open popup"; }

 private:
  desktop::x11::TopWindow popup_;
};

// Raises KeyboardGrabbed, once a look at the keyboard found it grabbed by
// another client, unless the program whose window has the focus holds the
// grab: its popup lies on top (x11::keyboard_grab). With `into_element`
// (keys typed into an element), that program's grab for a popup on top
// raises OwnPopupGrab. A few round trips. Callers may hold the DisplayLock,
// but no server grab.
void require_keyboard_for_focus(bool went_out = false, bool into_element = false);

}  // namespace qv::input
