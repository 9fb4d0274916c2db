#include "desktop/elements/frame_geometry.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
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

constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 8;

// The scales that a reported size `f` allows for a true size `w` when the
// toolkit rounds w / scale to a whole pixel, either way.
struct ScaleRange {
  double low = 0;
  double high = 0;
};

std::optional<ScaleRange> scale_range(int w, int f) {
  if (w <= 0 || f <= 0) return std::nullopt;
  return ScaleRange{w / (f + 1.0), f > 1 ? w / (f - 1.0) : kMaxScale};
}

// The scales that both sides of a frame allow for its window; none when no
// scale fits both.
std::optional<ScaleRange> common_range(const Rect& frame, const Rect& window) {
  const auto x = scale_range(window.width, frame.width);
  const auto y = scale_range(window.height, frame.height);
  if (!x || !y) return std::nullopt;
  const ScaleRange both{std::max(x->low, y->low), std::min(x->high, y->high)};
  if (both.low > both.high) return std::nullopt;
  return both;
}

// Of the plausible scales in `range`, the one nearest to `ratio`.
std::optional<double> plausible_scale(const ScaleRange& range, double ratio,
                                      const std::vector<double>& display) {
  std::optional<double> best;
  const auto consider = [&](double s) {
    if (!best || std::abs(s - ratio) < std::abs(*best - ratio)) best = s;
  };
  for (const int steps : {8, 20}) {
    const int first = static_cast<int>(std::ceil(std::max(range.low, kMinScale) * steps));
    const int last = static_cast<int>(std::floor(std::min(range.high, kMaxScale) * steps));
    for (int k = first; k <= last; ++k) consider(static_cast<double>(k) / steps);
  }
  for (const double s : display) {
    if (s >= std::max(range.low, kMinScale) && s <= std::min(range.high, kMaxScale)) consider(s);
  }
  return best;
}

int saturated(double v) {
  return static_cast<int>(std::lround(std::clamp(v, static_cast<double>(INT_MIN),
                                                 static_cast<double>(INT_MAX))));
}

// How far the corner of a frame reported in screen coordinates at `scale`
// lies from the corner of `target`.
double corner_distance(const Rect& frame, double scale, const Rect& target) {
  return std::abs(frame.left * scale - target.left) + std::abs(frame.top * scale - target.top);
}

// What a frame is of its X window: the window's outer or client rectangle
// divided by the scale.
struct ScaledFrame {
  Rect target;
  double scale = 1;
};

bool allows_unscaled(const Rect& frame, const Rect& window) {
  const auto both = common_range(frame, window);
  return both && both->low <= 1 && 1 <= both->high;
}

// The outer or the client rectangle of `window` that `frame` is at a scale,
// and the scale; 1 only where `unscaled` allows it.
std::optional<ScaledFrame> frame_in_window(const Rect& frame, const x11::WindowGeometry& window,
                                           bool unscaled, const std::vector<double>& display) {
  const Rect* targets[] = {&window.outer, &window.client};
  std::optional<ScaledFrame> best;
  for (const Rect* target : targets) {
    const auto scale = unscaled && allows_unscaled(frame, *target) ? std::optional<double>(1)
                                                                   : frame_scale(frame, *target, display);
    if (!scale) continue;
    // The corner tells the outer from the client rectangle where the sizes
    // allow both.
    if (!best || corner_distance(frame, *scale, *target) <
                     corner_distance(frame, best->scale, best->target)) {
      best = ScaledFrame{*target, *scale};
    }
  }
  return best;
}

// A frame that is its X window divided by a scale other than 1. None for a
// frame of the screen's pixels, or one that is no window at any scale.
std::optional<ScaledFrame> scaled_frame(const Rect& frame, const x11::WindowGeometry& window,
                                        const std::vector<double>& display) {
  for (const Rect* target : {&window.outer, &window.client}) {
    if (allows_unscaled(frame, *target)) return std::nullopt;
  }
  return frame_in_window(frame, window, false, display);
}

// The frame's corner, too, is the window's divided by the scale (within the
// toolkit's rounding).
bool corner_fits(const Rect& frame, const ScaledFrame& s) {
  return corner_distance(frame, s.scale, s.target) <= 2 * (s.scale + 1);
}

// Where the widgets of a frame that is its window's `target` rectangle at
// `scale` lie: counted from the client area's corner, which the toolkit
// counts them from in its logical pixels. A frame that is the client area
// gives that corner itself. One that is the frame window around it (GTK)
// gives that window's corner, rounded on its own; the client's is the
// client's divided by the scale as that toolkit divides, towards zero (C's
// integer division), so that a client area at an odd place is not a pixel
// off.
Placement client_placement(const Rect& frame, const ScaledFrame& s, const x11::WindowGeometry& window) {
  const Rect& c = window.client;
  if (s.target == c) return Placement{frame.left, frame.top, c.left, c.top, s.scale};
  return Placement{saturated(std::trunc(c.left / s.scale)), saturated(std::trunc(c.top / s.scale)), c.left,
                   c.top, s.scale};
}

}  // namespace

bool shows_screen_coordinates(const Rect& frame) { return frame.left != 0 || frame.top != 0; }

Rect place(const Rect& r, const Placement& p) {
  const double s = p.scale;
  return Rect{saturated(p.to_left + (static_cast<double>(r.left) - p.from_left) * s),
              saturated(p.to_top + (static_cast<double>(r.top) - p.from_top) * s),
              saturated(r.width * s), saturated(r.height * s)};
}

bool may_report_manager_frame(const Rect& frame, const x11::WindowGeometry& window) {
  return !allows_unscaled(frame, window.outer) && !allows_unscaled(frame, window.client);
}

bool is_manager_frame(const Rect& frame, const x11::WindowGeometry& window) {
  return frame == window.outer &&
         (window.outer.width != window.client.width || window.outer.height != window.client.height);
}

bool fits_unscaled(const Rect& frame, const Rect& window) {
  const auto both = common_range(frame, window);
  return !both || (both->low <= 1 && 1 <= both->high);
}

std::optional<double> frame_scale(const Rect& frame, const Rect& window,
                                  const std::vector<double>& display) {
  if (fits_unscaled(frame, window)) return std::nullopt;
  const auto both = common_range(frame, window);
  // The frame's size is its program's word, any int: the sums are taken wide.
  return plausible_scale(*both, static_cast<double>(std::int64_t{window.width} + window.height) /
                                    static_cast<double>(std::int64_t{frame.width} + frame.height),
                         display);
}

std::optional<Placement> frame_placement(const Rect& frame, const x11::WindowGeometry& window,
                                         const x11::Margins& shadow, bool screen,
                                         const std::vector<double>& display) {
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  // The frame's corner, too, is the window's divided by the scale (within
  // the toolkit's rounding): else the window is not the frame's (a
  // sibling's, matched on the process alone), or the frame is a
  // window-relative toolkit's at 0,0 that happens to have the proportions
  // of its window.
  if (const auto scaled = scaled_frame(frame, window, display); scaled && corner_fits(frame, *scaled)) {
    return client_placement(frame, *scaled, window);
  }
  if (screen || shows_screen_coordinates(frame)) return std::nullopt;
  // A frame at 0,0 that is its window's rectangle is a window in the
  // screen's corner, whichever coordinates its toolkit uses.
  if (frame == window.outer || frame == window.client) return std::nullopt;
  return surface_placement(frame, window, shadow);
}

std::optional<Placement> window_placement(const Rect& frame, const x11::WindowGeometry& window,
                                          const std::vector<double>& display) {
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  const auto shown = frame_in_window(frame, window, true, display);
  if (!shown || !corner_fits(frame, *shown)) return std::nullopt;
  return client_placement(frame, *shown, window);
}

Placement surface_placement(const Rect& surface, const x11::WindowGeometry& window,
                            const x11::Margins& shadow) {
  const Rect& c = window.client;
  // The surface's size is its program's word, any int: the sums are taken
  // wide, and the corner cut to what a Rect holds.
  const std::int64_t spare_x = std::int64_t{c.width} - shadow.left - shadow.right - surface.width;
  const std::int64_t spare_y = std::int64_t{c.height} - shadow.top - shadow.bottom - surface.height;
  return Placement{surface.left, surface.top, saturated(static_cast<double>(c.left + shadow.left + spare_x / 2)),
                   saturated(static_cast<double>(c.top + shadow.top + spare_y / 2)), 1};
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

std::vector<size_t> popups_ending_as(const Rect& surface, const Rect& origin,
                                     const std::vector<x11::PopupWindow>& windows) {
  std::vector<size_t> out;
  // Both corners are the program's word, any int: the sums are taken wide.
  const std::int64_t left = std::int64_t{surface.left} - origin.left;
  const std::int64_t top = std::int64_t{surface.top} - origin.top;
  if (surface.width <= 0 || surface.height <= 0 || left < 0 || top < 0) return out;
  const std::int64_t right = left + surface.width;
  const std::int64_t bottom = top + surface.height;
  for (size_t i = 0; i < windows.size(); ++i) {
    const Rect content = popup_content(windows[i]);
    if (content.width == right && content.height == bottom) out.push_back(i);
  }
  return out;
}

Placement surface_corner_placement(const x11::PopupWindow& window, const Rect& origin) {
  const Rect content = popup_content(window);
  return Placement{origin.left, origin.top, content.left, content.top, 1};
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

std::optional<size_t> popup_holding(const Rect& r, const std::vector<x11::PopupWindow>& windows,
                                    int slack) {
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  // The rectangle is placed from its program's extents, any int: the sums
  // are taken wide, and the corner cut to what a Rect holds, where no popup
  // lies.
  const std::int64_t margin = std::int64_t{2} * slack;
  const Rect inner = r.width > margin && r.height > margin
                         ? Rect{saturated(static_cast<double>(r.left) + slack),
                                saturated(static_cast<double>(r.top) + slack),
                                static_cast<int>(r.width - margin), static_cast<int>(r.height - margin)}
                         : r;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (intersect(inner, popup_content(windows[i])) == inner) return i;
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
