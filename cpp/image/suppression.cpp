#include "image/suppression.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "core/errors.hpp"

namespace qv::image {
namespace {

// The kept box that starts in a cell, if any.
struct Cell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool used = false;
};

// The cell of a corner offset `v` (not negative) from the grid's origin,
// without a division per box: the reciprocal's estimate, corrected.
long cell_of(long v, long size, double inverse) {
  long q = static_cast<long>(static_cast<double>(v) * inverse);
  if (q * size > v) {
    --q;
  } else if ((q + 1) * size <= v) {
    ++q;
  }
  return q;
}

// Which kept box starts in each cell: a dense table with a border of empty
// cells when the cells are few next to the boxes, a hash table otherwise.
class Grid {
 public:
  Grid(long columns, long rows, std::size_t boxes) : columns_(columns), rows_(rows) {
    const long most = static_cast<long>(4 * boxes + 1024);
    if (columns <= most && rows <= most && (columns + 2) * (rows + 2) <= most) {
      dense_.resize(static_cast<std::size_t>((columns + 2) * (rows + 2)));
    }
  }
  bool dense() const { return !dense_.empty(); }

  // Whether a kept box overlaps a box at (x, y) in cell (cx, cy). Two
  // corners in one cell are less than a box apart both ways, so a kept box
  // in the box's own cell settles it at once; once the boxes kept cover the
  // area, that is the common case. The neighbours are read without a branch
  // per cell: whether boxes there overlap is as good as random, and
  // mispredicted branches cost more than the reads.
  [[gnu::always_inline]] bool overlaps(long cx, long cy, long x, long y, long width,
                                       long height) const {
    if (dense()) {
      if (dense_[static_cast<std::size_t>((cy + 1) * (columns_ + 2) + cx + 1)].used) return true;
      bool hit = false;
      for (long dy = 0; dy < 3; ++dy) {
        const Cell* row = &dense_[static_cast<std::size_t>((cy + dy) * (columns_ + 2) + cx)];
        for (long dx = 0; dx < 3; ++dx) {
          const long ox = x - row[dx].x, oy = y - row[dx].y;
          hit |= row[dx].used & (ox > -width) & (ox < width) & (oy > -height) & (oy < height);
        }
      }
      return hit;
    }
    for (long dy = -1; dy <= 1; ++dy) {
      for (long dx = -1; dx <= 1; ++dx) {
        if (cx + dx < 0 || cy + dy < 0 || cx + dx >= columns_ || cy + dy >= rows_) continue;
        auto it = sparse_.find({cx + dx, cy + dy});
        if (it == sparse_.end()) continue;
        const long ox = x - it->second.x, oy = y - it->second.y;
        if (ox > -width && ox < width && oy > -height && oy < height) return true;
      }
    }
    return false;
  }

  void put(long cx, long cy, int x, int y) {
    const Cell cell{x, y, true};
    if (dense()) {
      dense_[static_cast<std::size_t>((cy + 1) * (columns_ + 2) + cx + 1)] = cell;
    } else {
      sparse_[{cx, cy}] = cell;
    }
  }

 private:
  long columns_, rows_;
  std::vector<Cell> dense_;
  struct CellHash {
    std::size_t operator()(const std::pair<long, long>& c) const {
      return std::hash<long>()(c.first) * 31 + std::hash<long>()(c.second);
    }
  };
  std::unordered_map<std::pair<long, long>, Cell, CellHash> sparse_;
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

// A box that reaches the threshold, with what the suppression reads of it,
// so that the pass in score order reads memory in order too.
struct Candidate {
  std::uint64_t key;
  std::uint32_t index;
  std::int32_t x;
  std::int32_t y;
};

struct Extent {
  long min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The boxes that reach the threshold, by falling score and, among equal
// scores, in input order (a stable radix sort, one pass per 11-bit digit of
// the key that is not the same in every key), and the extent of their
// corners. The lists stay with the thread from one call to the next: fresh
// pages cost more than the sort itself.
template <typename Boxes>
const std::vector<Candidate>& by_falling_score(const Boxes& boxes, double threshold,
                                               Extent& extent) {
  if (boxes.size() > UINT32_MAX) throw core::InvalidArgument("too many boxes");
  thread_local std::vector<Candidate> entries, spare;
  entries.clear();
  entries.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const double score = boxes.score(i);
    if (!(score >= threshold)) continue;
    const int x = boxes.x(i), y = boxes.y(i);
    if (entries.empty()) extent = Extent{x, y, x, y};
    extent.min_x = std::min<long>(extent.min_x, x);
    extent.min_y = std::min<long>(extent.min_y, y);
    extent.max_x = std::max<long>(extent.max_x, x);
    extent.max_y = std::max<long>(extent.max_y, y);
    entries.push_back(Candidate{falling_key(score), static_cast<std::uint32_t>(i), x, y});
  }
  spare.resize(entries.size());
  std::vector<std::size_t> counts(kDigits + 1);
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const Candidate& e : entries) ++counts[((e.key >> shift) & (kDigits - 1)) + 1];
    if (!entries.empty() &&
        counts[((entries[0].key >> shift) & (kDigits - 1)) + 1] == entries.size()) {
      continue;
    }
    for (std::size_t b = 0; b < kDigits; ++b) counts[b + 1] += counts[b];
    for (const Candidate& e : entries) spare[counts[(e.key >> shift) & (kDigits - 1)]++] = e;
    entries.swap(spare);
  }
  return entries;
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
  Extent extent;
  const std::vector<Candidate>& order = by_falling_score(boxes, score_threshold, extent);
  if (order.empty()) return {};
  Grid grid((extent.max_x - extent.min_x) / width + 1, (extent.max_y - extent.min_y) / height + 1,
            order.size());
  const double inverse_width = 1.0 / width, inverse_height = 1.0 / height;

  std::vector<std::size_t> kept;
  for (const Candidate& c : order) {
    const long cx = cell_of(c.x - extent.min_x, width, inverse_width);
    const long cy = cell_of(c.y - extent.min_y, height, inverse_height);
    if (grid.overlaps(cx, cy, c.x, c.y, width, height)) continue;
    grid.put(cx, cy, c.x, c.y);
    kept.push_back(c.index);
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
