#pragma once
// The score of a template of one colour. Such a template has no pattern for
// the correlation to follow (it would score the same everywhere): what it
// shows is its colour, so a placement scores the share of its pixels that are
// exactly that colour: 1 only on a whole block of it, 0 where the colour is
// not, on the same 0 to 1 scale as the correlation's matches.
#include <cstddef>
#include <vector>

#include "core/picture.hpp"

namespace qv::image {

class OneColourShares {
 public:
  // `area` and `templ` have the same channels; the template's colour is that
  // of its first pixel.
  OneColourShares(const core::PixelView& area, const core::PixelView& templ);

  // The share at the placement with its top-left pixel at (x, y).
  double at(int x, int y) const {
    const int* above = counts_.data() + static_cast<std::size_t>(y) * stride_;
    const int* below = above + static_cast<std::size_t>(height_) * stride_;
    const int count = below[x + width_] - below[x] - above[x + width_] + above[x];
    return static_cast<double>(count) / pixels_;
  }

 private:
  int width_;
  int height_;
  double pixels_;
  std::size_t stride_;
  std::vector<int> counts_;  // pixels of the colour above and left of each point
};

}  // namespace qv::image
