#pragma once
// Screen rectangles and X window ids: the words that every part of the
// desktop area, and the areas above it, share.
#include <algorithm>
#include <cstdint>

namespace qv::desktop {

using WindowId = std::uint64_t;  // an X11 window id; 0 for none

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The common part of two rectangles; an empty Rect when they do not overlap.
inline Rect intersect(const Rect& a, const Rect& b) {
  const long left = std::max<long>(a.left, b.left);
  const long top = std::max<long>(a.top, b.top);
  const long right = std::min<long>(static_cast<long>(a.left) + a.width,
                                    static_cast<long>(b.left) + b.width);
  const long bottom = std::min<long>(static_cast<long>(a.top) + a.height,
                                     static_cast<long>(b.top) + b.height);
  if (right <= left || bottom <= top) return Rect{};
  return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top)};
}

// Whether the point lies in the rectangle (its right and bottom edges
// outside).
inline bool holds(const Rect& r, int x, int y) {
  return x >= r.left && y >= r.top && static_cast<long>(x) - r.left < r.width &&
         static_cast<long>(y) - r.top < r.height;
}

}  // namespace qv::desktop
