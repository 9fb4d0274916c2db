#include "desktop/elements/frame_geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

namespace qv::desktop::elements {

namespace {

class ScreenReporters {
 public:
  bool has(const std::string& bus_name) {
    std::lock_guard<std::mutex> guard(mutex_);
    return names_.count(bus_name) != 0;
  }

  void add(const std::string& bus_name) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Programs come and go over a long run; forgetting them all only costs
    // each one a look at its window again.
    if (names_.size() >= kMaxNames) names_.clear();
    names_.insert(bus_name);
  }

 private:
  static constexpr size_t kMaxNames = 1024;
  std::mutex mutex_;
  std::set<std::string> names_;
};

ScreenReporters& screen_reporters() {
  static ScreenReporters r;
  return r;
}

}  // namespace

bool shows_screen_coordinates(const Rect& frame) { return frame.left != 0 || frame.top != 0; }

std::optional<Offset> window_relative_offset(const Rect& frame, const x11::WindowGeometry& window,
                                             const x11::Margins& shadow) {
  if (shows_screen_coordinates(frame) || frame.width <= 0 || frame.height <= 0) return std::nullopt;
  // A frame at 0,0 that is its window's rectangle is a window in the
  // screen's corner, whichever coordinates its toolkit uses.
  if (frame == window.outer || frame == window.client) return std::nullopt;
  return surface_offset(frame, window, shadow);
}

Offset surface_offset(const Rect& surface, const x11::WindowGeometry& window,
                      const x11::Margins& shadow) {
  const Rect& c = window.client;
  const int spare_x = c.width - shadow.left - shadow.right - surface.width;
  const int spare_y = c.height - shadow.top - shadow.bottom - surface.height;
  return Offset{c.left + shadow.left + spare_x / 2 - surface.left,
                c.top + shadow.top + spare_y / 2 - surface.top};
}

Rect popup_content(const x11::PopupWindow& window) {
  const Rect& c = window.geometry.client;
  const x11::Margins& s = window.shadow;
  return Rect{c.left + s.left, c.top + s.top, c.width - s.left - s.right,
              c.height - s.top - s.bottom};
}

std::vector<size_t> popups_sized_as(const Rect& surface,
                                    const std::vector<x11::PopupWindow>& windows) {
  std::vector<size_t> out;
  if (surface.width <= 0 || surface.height <= 0) return out;
  for (size_t i = 0; i < windows.size(); ++i) {
    const Rect content = popup_content(windows[i]);
    if (content.width == surface.width && content.height == surface.height) out.push_back(i);
  }
  return out;
}

size_t nearest_popup(const std::vector<size_t>& candidates, const Rect& expected,
                     const std::vector<x11::PopupWindow>& windows) {
  auto distance = [&](size_t i) {
    const Rect c = popup_content(windows[i]);
    return std::llabs(std::int64_t{c.left} - expected.left) +
           std::llabs(std::int64_t{c.top} - expected.top);
  };
  // Ties go to the first, the topmost.
  return *std::min_element(candidates.begin(), candidates.end(),
                           [&](size_t a, size_t b) { return distance(a) < distance(b); });
}

std::optional<size_t> popup_holding(const Rect& r, const std::vector<x11::PopupWindow>& windows) {
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (intersect(r, popup_content(windows[i])) == r) return i;
  }
  return std::nullopt;
}

bool reports_screen_coordinates(const std::string& bus_name) {
  return screen_reporters().has(bus_name);
}

void remember_screen_coordinates(const std::string& bus_name) {
  screen_reporters().add(bus_name);
}

}  // namespace qv::desktop::elements
