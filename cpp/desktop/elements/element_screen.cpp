#include "desktop/elements/element_screen.hpp"

#include "core/errors.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::elements {

namespace {

ElementScreen numbered(int number) { return {number, x11::screen_rect(number)}; }

}  // namespace

ElementScreen screen_of(const Element& e) {
  const int fallback = x11::default_screen();
  if (x11::screen_count() < 2) return numbered(fallback);
  return numbered(x11::screen_of_window(top_window(e)).value_or(fallback));
}

ElementScreen screen_showing(const Element& e) {
  const WindowId w = top_window(e);
  if (w != 0 && !x11::is_viewable(w)) window_not_shown();
  const int fallback = x11::default_screen();
  if (w == 0 || x11::screen_count() < 2) return numbered(fallback);
  return numbered(x11::screen_of_window(w).value_or(fallback));
}

void window_not_shown() {
  throw core::Error(
      "the element's window is not shown (minimised, hidden or on a workspace not shown now): it has no "
      "pixels on the screen");
}

}  // namespace qv::desktop::elements
