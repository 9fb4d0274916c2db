#include "input/typing/focus_watch.hpp"

#include <string>

#include "desktop/x11/display.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/windows.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace {

namespace x11 = desktop::x11;

// How an error names the window that took the focus: by its title; a window
// manager's own window (where openbox puts the focus while no window has
// it) is no window.
std::string taker_words(desktop::WindowId w) {
  if (w == 0) return "no window";
  {
    x11::DisplayLock lock;
    if (w == x11::wm_check_window(lock.display(), lock.root())) return "no window";
  }
  const std::string title = x11::window_title(w);
  return title.empty() ? "a window without a title" : "the window \"" + title + "\"";
}

}  // namespace

FocusWatch::FocusWatch(const std::vector<KeyStroke>& strokes, FocusRule rule)
    : strokes_(strokes), on_(rule.stay) {
  if (!on_) return;
  {
    x11::DisplayLock lock;
    focus_ = x11::focus_window(lock.display());
    window_ = x11::key_window(lock.display(), focus_);
    if (rule.window == 0 || window_ == rule.window ||
        x11::same_process(lock.display(), static_cast<Window>(window_), static_cast<Window>(rule.window))) {
      return;
    }
  }
  lost(window_);
}

void FocusWatch::count_before(size_t i) {
  for (; counted_ < i && counted_ < strokes_.size(); ++counted_) {
    if (gives_character(strokes_[counted_])) ++typed_;
  }
}

void FocusWatch::before_stroke(size_t i) {
  if (!on_) return;
  unsigned long focus = 0;
  {
    x11::DisplayLock lock;
    focus = x11::focus_window(lock.display());
  }
  // The last stroke's own look came in with that read: the keys it counts
  // as typed are those that reached the call's window.
  take_stroke_look();
  count_before(i);
  require_window(focus);
}

void FocusWatch::after_stroke(size_t i) {
  if (on_) looked_ = i;
}

void FocusWatch::settle(bool wait) {
  if (!looked_ || (!wait && !xtest::stroke_focus_in())) return;
  take_stroke_look();
}

void FocusWatch::take_stroke_look() {
  if (!looked_) return;
  const size_t i = *looked_;
  looked_.reset();
  const std::optional<unsigned long> focus = xtest::stroke_focus();
  if (!focus) return;
  count_before(i);
  require_window(*focus);
}

void FocusWatch::require_window(unsigned long focus) {
  desktop::WindowId now = 0;
  {
    x11::DisplayLock lock;
    // The same focus window, the common case, costs nothing more.
    // PointerRoot and the root send keys to the window under the pointer,
    // which moves.
    if (focus == focus_ && focus != PointerRoot && focus != lock.root()) return;
    now = x11::key_window(lock.display(), focus);
    if (now == window_) {
      focus_ = focus;
      return;
    }
  }
  lost(now);
}

void FocusWatch::lost(desktop::WindowId taker) const {
  throw FocusLost("the keyboard focus left the element's window after " + std::to_string(typed_) +
                  (typed_ == 1 ? " character" : " characters") + " had been typed: " +
                  taker_words(taker) + " took it, and nothing more was typed");
}

}  // namespace qv::input
