#include "desktop/elements/element_screen.hpp"

#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "desktop/x11/popup_windows.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::elements {

namespace {

ElementScreen numbered(int number) { return {number, x11::screen_rect(number)}; }

// The screen of a popup of the element's program that shows it: an item of
// an open menu belongs to the menu's own top-level, which is no client
// window of any screen, and the program shows the menu on its windows'
// screen, the first one or another. The popup that holds the element's
// middle where one does, else the topmost; none where the program shows
// none.
std::optional<int> popup_screen(const Element& e) {
  const auto popups = x11::popup_windows(process_id(e));
  if (popups.empty()) return std::nullopt;
  // The extents are the program's word: their middle may lie beyond what
  // an int holds, where no popup lies.
  const Rect r = bounding_rectangle(e);
  const long x = static_cast<long>(r.left) + r.width / 2, y = static_cast<long>(r.top) + r.height / 2;
  const bool on_screen = std::in_range<int>(x) && std::in_range<int>(y);
  for (const x11::PopupWindow& p : popups) {
    if (on_screen && holds(p.geometry.client, static_cast<int>(x), static_cast<int>(y))) {
      return x11::screen_of_window(p.id);
    }
  }
  return x11::screen_of_window(popups.front().id);
}

}  // namespace

ElementScreen screen_of(const Element& e) {
  const int fallback = x11::default_screen();
  if (x11::screen_count() < 2) return numbered(fallback);
  if (const auto on = x11::screen_of_window(top_window(e))) return numbered(*on);
  return numbered(popup_screen(e).value_or(fallback));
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
