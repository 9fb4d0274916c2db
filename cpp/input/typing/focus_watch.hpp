#pragma once
// The keyboard focus watched while one call types into an element. X sends
// each key to wherever the focus is when the key goes out, so a dialog or a
// notification that takes the focus halfway would get the rest of the text,
// and a window manager that ends or is replaced leaves the focus nowhere (or
// on its own window) and the rest typed into nothing. Before each key the
// window that key events reach is read, one round trip, and compared with
// the one the call began in; the focus moving inside that window (Tab, Enter
// in a form) is the typed keys' own doing and typing goes on.
//
// The look is not made with the server grabbed: the grab would last across
// the round trip, and a script stopped (SIGSTOP, a debugger) in the middle of
// it would hold up the whole desktop until it went on. So a window that takes
// the focus in the moment between the look and the key gets that one key. The
// focus is therefore read again with each key that goes out whole
// (xtest::stroke_at_focus: inside the key's own grab, as the server sent the
// key), and a key that went to another window is not counted as typed: the
// count a stop reports is what reached the call's window. That answer is
// taken with the look before the next key, whose round trip brings it in,
// or at the call's end: no key goes out before it is taken, and a key
// costs the one round trip of its look.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "desktop/rect.hpp"
#include "desktop/x11/window_at_point.hpp"
#include "input/keys/key_text.hpp"

namespace qv::input {

// Where the keys of one typing call may go: wherever the focus goes (typing
// at the focus), or into the window that holds the focus when typing begins
// (typing into an element). That window must be the element's, or another
// window of its process where its program put the focus (a dialog of its
// own, a popup): the focus was given to the element before typing, and a
// window that took it since must not be the one the keys are watched into.
//
// Keys typed into an element that find its program holding the keyboard
// for a popup on top before the first of them goes out would go into that
// popup (an open menu) rather than into the element: `own_popup` is given
// the popup, and raises where the element does not lie in it.
struct FocusRule {
  bool stay = false;
  desktop::WindowId window = 0;  // the element's top-level window; 0 for none
  std::function<void(const desktop::x11::TopWindow&)> own_popup;

  static FocusRule follow() { return {}; }
  static FocusRule stay_in(desktop::WindowId element_window,
                           std::function<void(const desktop::x11::TopWindow&)> own_popup = {}) {
    return {true, element_window, std::move(own_popup)};
  }
};

// The focus went to another window, or to none, while a call was typing.
class FocusLost : public core::Error {
 public:
  using core::Error::Error;
};

class FocusWatch {
 public:
  // Reads where the focus is now, where the rule stays; watches nothing
  // where it follows. Raises FocusLost, with nothing typed, where the focus
  // has left the rule's window already. `strokes` outlives the watch.
  FocusWatch(const std::vector<KeyStroke>& strokes, FocusRule rule);

  // Before stroke `i` (called in order): raises FocusLost, saying how many
  // characters were typed before it and which window took the focus
  // ("no window" for none, or a window manager's own), when key events no
  // longer reach the window the call began in. Takes the look of the stroke
  // before it first, whose answer comes in with the read of the focus.
  void before_stroke(size_t i);
  // Whether the focus is watched: where the rule stays.
  bool on() const { return on_; }
  // After stroke `i` (following its before_stroke), where it went out with
  // a look at the focus its key went to (xtest::stroke_at_focus): the next
  // before_stroke, or settle(), raises FocusLost as before_stroke does
  // where the key went elsewhere, with stroke `i` not counted.
  void after_stroke(size_t i);
  // Takes the look of the last stroke where one is due, as before_stroke
  // does: after the last stroke, once a round trip has brought its answer
  // in, and before what may wait between two strokes (a loan, the keys
  // that a program holds), which waits for it. Without `wait`, only where
  // its answer has come in already (after a pause between keys).
  void settle(bool wait = true);

 private:
  void take_stroke_look();
  void count_before(size_t i);
  // Raises FocusLost unless key events sent to `focus` reach the call's window.
  void require_window(unsigned long focus);
  [[noreturn]] void lost(desktop::WindowId taker) const;

  const std::vector<KeyStroke>& strokes_;
  bool on_ = false;
  unsigned long focus_ = 0;  // the focus window last seen inside the call's window
  desktop::WindowId window_ = 0;
  size_t typed_ = 0;    // characters among the strokes before `counted_`
  size_t counted_ = 0;
  std::optional<size_t> looked_;  // the stroke whose look at the focus is due
};

}  // namespace qv::input
