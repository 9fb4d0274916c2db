#pragma once
// Thinning overlapping matches of one template (all boxes of one size).
#include <cstddef>
#include <span>
#include <vector>

#include "image/match.hpp"

namespace qv::image {

// Greedy non-maximum suppression with an overlap threshold of 0: boxes are
// taken by falling score (equal scores in input order); a box is kept when
// its score is at least `score_threshold` and it shares no area with a box
// kept before it (boxes that only touch both stay). Returns the kept indices
// in the order they were kept.
//
// Every box is `width` x `height`, so two kept boxes never start in one cell
// of a width x height grid: each box needs a look at nine cells, and the
// whole costs a sort, not a comparison of every pair.
std::vector<std::size_t> suppress_overlaps(const std::vector<Match>& boxes, int width, int height,
                                           double score_threshold);

// The same for boxes held as three columns of one length.
struct BoxColumns {
  std::span<const int> x;
  std::span<const int> y;
  std::span<const double> score;
};
std::vector<std::size_t> suppress_overlaps(const BoxColumns& boxes, int width, int height,
                                           double score_threshold);

}  // namespace qv::image
