#include "image/suppression.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "core/errors.hpp"

namespace qv::image {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

long floor_div(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Which kept box starts in each cell: a dense table when the cells are few
// next to the boxes, a hash table otherwise.
class Grid {
 public:
  Grid(long min_x, long min_y, long columns, long rows, std::size_t boxes)
      : min_x_(min_x), min_y_(min_y), columns_(columns), rows_(rows) {
    if (columns > 0 && rows > 0 && columns * rows <= static_cast<long>(4 * boxes + 1024)) {
      dense_.assign(static_cast<std::size_t>(columns * rows), kNone);
    }
  }
  std::size_t at(long cx, long cy) const {
    if (cx < 0 || cy < 0 || cx >= columns_ || cy >= rows_) return kNone;
    const long key = cy * columns_ + cx;
    if (!dense_.empty()) return dense_[static_cast<std::size_t>(key)];
    auto it = sparse_.find(key);
    return it == sparse_.end() ? kNone : it->second;
  }
  void put(long cx, long cy, std::size_t index) {
    const long key = cy * columns_ + cx;
    if (!dense_.empty()) {
      dense_[static_cast<std::size_t>(key)] = index;
    } else {
      sparse_[key] = index;
    }
  }

 private:
  long min_x_, min_y_, columns_, rows_;
  std::vector<std::size_t> dense_;
  std::unordered_map<long, std::size_t> sparse_;
};

}  // namespace

std::vector<std::size_t> suppress_overlaps(const std::vector<Match>& boxes, int width, int height,
                                           double score_threshold) {
  if (width <= 0 || height <= 0) throw core::InvalidArgument("boxes must have a positive size");
  std::vector<std::size_t> order;
  order.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].score >= score_threshold) order.push_back(i);
  }
  if (order.empty()) return {};
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return boxes[a].score > boxes[b].score; });

  long min_x = boxes[order[0]].x, min_y = boxes[order[0]].y;
  long max_x = min_x, max_y = min_y;
  for (std::size_t i : order) {
    min_x = std::min<long>(min_x, boxes[i].x);
    min_y = std::min<long>(min_y, boxes[i].y);
    max_x = std::max<long>(max_x, boxes[i].x);
    max_y = std::max<long>(max_y, boxes[i].y);
  }
  Grid grid(min_x, min_y, (max_x - min_x) / width + 1, (max_y - min_y) / height + 1, order.size());

  std::vector<std::size_t> kept;
  for (std::size_t i : order) {
    const Match& b = boxes[i];
    const long cx = floor_div(b.x - min_x, width);
    const long cy = floor_div(b.y - min_y, height);
    bool free = true;
    for (long dy = -1; dy <= 1 && free; ++dy) {
      for (long dx = -1; dx <= 1 && free; ++dx) {
        const std::size_t k = grid.at(cx + dx, cy + dy);
        if (k == kNone) continue;
        const long ox = static_cast<long>(b.x) - boxes[k].x;
        const long oy = static_cast<long>(b.y) - boxes[k].y;
        if (ox > -width && ox < width && oy > -height && oy < height) free = false;
      }
    }
    if (!free) continue;
    grid.put(cx, cy, i);
    kept.push_back(i);
  }
  return kept;
}

}  // namespace qv::image
