#include "desktop/elements/frame_geometry.hpp"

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
  const Rect& c = window.client;
  const int spare_x = c.width - shadow.left - shadow.right - frame.width;
  const int spare_y = c.height - shadow.top - shadow.bottom - frame.height;
  return Offset{c.left + shadow.left + spare_x / 2, c.top + shadow.top + spare_y / 2};
}

bool reports_screen_coordinates(const std::string& bus_name) {
  return screen_reporters().has(bus_name);
}

void remember_screen_coordinates(const std::string& bus_name) {
  screen_reporters().add(bus_name);
}

}  // namespace qv::desktop::elements
