#include "image/suppression.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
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

constexpr int kDigitBits = 11;
constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;

// A key whose unsigned order is the falling order of the score.
std::uint64_t falling_key(double score) {
  if (score == 0) score = 0;  // -0 and +0 are one score
  const auto bits = std::bit_cast<std::uint64_t>(score);
  const std::uint64_t rising = (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
  return ~rising;
}

// The indices of the boxes that reach the threshold, by falling score and,
// among equal scores, in input order: a stable radix sort, one pass per
// 11-bit digit of the key that is not the same in every key.
struct SortEntry {
  std::uint64_t key;
  std::size_t index;
};

template <typename Boxes>
std::vector<std::size_t> by_falling_score(const Boxes& boxes, double threshold) {
  // Fresh pages cost more than the sort itself: the two work lists stay
  // with the thread from one call to the next.
  thread_local std::vector<SortEntry> entries, spare;
  entries.clear();
  entries.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const double score = boxes.score(i);
    if (score >= threshold) entries.push_back(SortEntry{falling_key(score), i});
  }
  spare.resize(entries.size());
  std::vector<std::size_t> counts(kDigits + 1);
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const SortEntry& e : entries) ++counts[((e.key >> shift) & (kDigits - 1)) + 1];
    if (!entries.empty() &&
        counts[((entries[0].key >> shift) & (kDigits - 1)) + 1] == entries.size()) {
      continue;
    }
    for (std::size_t b = 0; b < kDigits; ++b) counts[b + 1] += counts[b];
    for (const SortEntry& e : entries) spare[counts[(e.key >> shift) & (kDigits - 1)]++] = e;
    entries.swap(spare);
  }
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].index;
  return order;
}

// Views that give box i's corner and score.
struct MatchList {
  const std::vector<Match>& v;
  std::size_t size() const { return v.size(); }
  int x(std::size_t i) const { return v[i].x; }
  int y(std::size_t i) const { return v[i].y; }
  double score(std::size_t i) const { return v[i].score; }
};

struct Columns {
  const BoxColumns& c;
  std::size_t size() const { return c.x.size(); }
  int x(std::size_t i) const { return c.x[i]; }
  int y(std::size_t i) const { return c.y[i]; }
  double score(std::size_t i) const { return c.score[i]; }
};

template <typename Boxes>
std::vector<std::size_t> suppress(const Boxes& boxes, int width, int height,
                                  double score_threshold) {
  if (width <= 0 || height <= 0) throw core::InvalidArgument("boxes must have a positive size");
  const std::vector<std::size_t> order = by_falling_score(boxes, score_threshold);
  if (order.empty()) return {};

  long min_x = boxes.x(order[0]), min_y = boxes.y(order[0]);
  long max_x = min_x, max_y = min_y;
  for (std::size_t i : order) {
    min_x = std::min<long>(min_x, boxes.x(i));
    min_y = std::min<long>(min_y, boxes.y(i));
    max_x = std::max<long>(max_x, boxes.x(i));
    max_y = std::max<long>(max_y, boxes.y(i));
  }
  Grid grid(min_x, min_y, (max_x - min_x) / width + 1, (max_y - min_y) / height + 1, order.size());

  std::vector<std::size_t> kept;
  for (std::size_t i : order) {
    const long bx = boxes.x(i), by = boxes.y(i);
    const long cx = floor_div(bx - min_x, width);
    const long cy = floor_div(by - min_y, height);
    bool free = true;
    for (long dy = -1; dy <= 1 && free; ++dy) {
      for (long dx = -1; dx <= 1 && free; ++dx) {
        const std::size_t k = grid.at(cx + dx, cy + dy);
        if (k == kNone) continue;
        const long ox = bx - boxes.x(k);
        const long oy = by - boxes.y(k);
        if (ox > -width && ox < width && oy > -height && oy < height) free = false;
      }
    }
    if (!free) continue;
    grid.put(cx, cy, i);
    kept.push_back(i);
  }
  return kept;
}

}  // namespace

std::vector<std::size_t> suppress_overlaps(const std::vector<Match>& boxes, int width, int height,
                                           double score_threshold) {
  return suppress(MatchList{boxes}, width, height, score_threshold);
}

std::vector<std::size_t> suppress_overlaps(const BoxColumns& boxes, int width, int height,
                                           double score_threshold) {
  if (boxes.y.size() != boxes.x.size() || boxes.score.size() != boxes.x.size()) {
    throw core::InvalidArgument("the box columns must have one length");
  }
  return suppress(Columns{boxes}, width, height, score_threshold);
}

}  // namespace qv::image
