#include "desktop/elements/element_screen.hpp"

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/frame_windows.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::elements {

namespace {

// The screen, among the display's others, that shows the window of the
// top-level accessible `top`.
std::optional<int> other_screen_of_frame(const Element& top, int default_screen) {
  const FrameFacts facts{process_id(top), name(top), extents(top.accessible()->get())};
  for (int s = 0; s < x11::screen_count(); ++s) {
    if (s == default_screen) continue;
    if (match_frames({facts}, x11::client_windows_on_screen(s)).front() != 0) return s;
  }
  return std::nullopt;
}

int screen_number(const Element& e) {
  const int fallback = x11::default_screen();
  if (x11::screen_count() < 2) return fallback;
  switch (e.kind()) {
    case Element::Kind::Root:
      return fallback;
    case Element::Kind::Window:
      return x11::screen_of_window(e.window()).value_or(fallback);
    case Element::Kind::Accessible: {
      const std::optional<Element> top = top_level(e);
      if (!top) return fallback;
      if (const WindowId w = native_window_handle(*top)) {
        return x11::screen_of_window(w).value_or(fallback);
      }
      return other_screen_of_frame(*top, fallback).value_or(fallback);
    }
  }
  return fallback;
}

}  // namespace

ElementScreen screen_of(const Element& e) {
  const int number = screen_number(e);
  return {number, x11::screen_rect(number)};
}

}  // namespace qv::desktop::elements
