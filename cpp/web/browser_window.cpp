/*
 * Finds a browser window by class and title and changes its state through the x11 helpers. The
 * three functions that change state share one pattern: look at the state, ask for the change, look
 * again, and retry after a short pause. Success is judged by the state read back, and a window
 * already in the wanted state is left alone. An interrupt ends the attempts at once.
 */
#include "web/browser_window.hpp"

#include <exception>

#include "core/errors.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::web {

namespace x11 = desktop::x11;

WindowId find_browser_window(const std::string& win_class, const std::string& pattern, bool ends_with) {
  for (const auto& w : x11::client_windows()) {
    if (w.wm_class != win_class) continue;
    const auto& t = w.title;
    // The size test must come first: the subtraction is unsigned and would wrap for a title
    // shorter than the pattern. An empty pattern matches every title.
    const bool match = ends_with
                           ? t.size() >= pattern.size() && t.compare(t.size() - pattern.size(), pattern.size(), pattern) == 0
                           : t.find(pattern) != std::string::npos;
    if (match) return w.id;
  }
  return 0;
}

bool activate_browser_window(WindowId id, const core::InterruptCheck& check) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    try {
      if (x11::active_window() == id) return true;
      if (x11::activate(id, 0.1) && x11::active_window() == id) return true;
    } catch (const core::Interrupted&) {
      // Passed on before the general handler, which would turn it into one more failed attempt.
      throw;
    } catch (const std::exception&) {
      // refused this time: the next attempt asks again
    }
    // No pause after the fifth attempt, so the pauses add up to at most 0.8 s.
    if (attempt < 5) core::interruptible_sleep(0.2, check);
  }
  return false;
}

void restore_browser_window(WindowId id, const std::string& browser_key, const core::InterruptCheck& check) {
  std::string last;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    try {
      // Each throw in this block is caught below: its text is kept in `last` and the attempt is
      // repeated. The minimized state is handled first, and the window is then mapped only if it
      // is still not viewable.
      if (x11::is_minimized(id)) {
        x11::restore(id, 0.1);
        if (x11::is_minimized(id)) throw core::Error("The " + browser_key + " window is not restored");
      }
      if (!x11::is_viewable(id)) {
        x11::map_window(id, 0.1);
        if (!x11::is_viewable(id)) throw core::Error("The " + browser_key + " window is not visible");
      }
      return;
    } catch (const core::Interrupted&) {
      throw;
    } catch (const std::exception& e) {
      last = e.what();
    }
    if (attempt < 5) core::interruptible_sleep(0.1, check);
  }
  throw core::Error("An error occurred while managing the status of the window: " + last);
}

void set_browser_topmost(WindowId id, bool topmost, const core::InterruptCheck& check) {
  std::string last;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    try {
      if (x11::is_above(id) == topmost) return;
      x11::set_above(id, topmost, 0.1);
      if (x11::is_above(id) == topmost) return;
      // Attempts 1 to 4 just pause on a wrong mark. The fifth throws into the handler below, so
      // that this text replaces any earlier error in `last` and ends up in the final message.
      if (attempt == 5)
        throw core::Error(std::string("The ") + (topmost ? "pinned" : "unpinned") + " mark is incorrect");
    } catch (const core::Interrupted&) {
      throw;
    } catch (const std::exception& e) {
      last = e.what();
      if (attempt == 5) break;
    }
    core::interruptible_sleep(0.2, check);
  }
  throw core::Error(std::string("An error occurred while ") + (topmost ? "pinning" : "unpinning") +
                    " the window: " + last);
}

bool close_browser_window(WindowId id) { return x11::close(id); }

std::array<int, 4> browser_window_shadow(WindowId id) {
  const x11::Margins m = x11::shadow_margins(id);
  return {m.left, m.right, m.top, m.bottom};
}

}  // namespace qv::web
