// The grid suppression against the plain greedy rule on random boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "core/errors.hpp"
#include "image/suppression.hpp"

namespace qv::image {
namespace {

// Every box against every kept one: falling score, equal scores in input
// order, kept when at or above the threshold and sharing no area.
std::vector<std::size_t> reference(const std::vector<Match>& boxes, int w, int h, double threshold) {
  std::vector<std::size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return boxes[a].score > boxes[b].score; });
  std::vector<std::size_t> kept;
  for (std::size_t i : order) {
    if (!(boxes[i].score >= threshold)) continue;
    bool overlaps = false;
    for (std::size_t k : kept) {
      const int ix = std::min(boxes[i].x, boxes[k].x) + w - std::max(boxes[i].x, boxes[k].x);
      const int iy = std::min(boxes[i].y, boxes[k].y) + h - std::max(boxes[i].y, boxes[k].y);
      if (ix > 0 && iy > 0) overlaps = true;
    }
    if (!overlaps) kept.push_back(i);
  }
  return kept;
}

TEST(Suppression, AgreesWithTheGreedyRuleOnRandomBoxes) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    const int w = 1 + static_cast<int>(rng() % 40);
    const int h = 1 + static_cast<int>(rng() % 40);
    const int spread = 1 + static_cast<int>(rng() % 300);
    const int count = static_cast<int>(rng() % 400);
    // Few score levels, so that ties are common.
    const int levels = 1 + static_cast<int>(rng() % 20);
    std::vector<Match> boxes;
    for (int i = 0; i < count; ++i) {
      boxes.push_back(Match{static_cast<int>(rng() % spread) - spread / 3,
                            static_cast<int>(rng() % spread) - spread / 3,
                            0.5 + 0.5 * static_cast<double>(rng() % levels) / levels});
    }
    const double threshold = 0.5 + 0.5 * static_cast<double>(rng() % levels) / levels;
    EXPECT_EQ(suppress_overlaps(boxes, w, h, threshold), reference(boxes, w, h, threshold))
        << "round " << round;
  }
}

TEST(Suppression, SparseBoxesFarApart) {
  // Cells far outnumber the boxes: the hash table is used.
  std::vector<Match> boxes{{0, 0, 0.9}, {1000000, 5, 0.95}, {3, 2, 0.99}, {999990, 0, 0.91}};
  EXPECT_EQ(suppress_overlaps(boxes, 10, 10, 0.5), reference(boxes, 10, 10, 0.5));
}

TEST(Suppression, TouchingBoxesBothStayAndTheThresholdIsInclusive) {
  // (10, 10) meets the others at edges and corners only; (5, 5) overlaps them.
  const std::vector<Match> boxes{{0, 0, 0.9}, {10, 0, 0.9}, {0, 10, 0.8}, {10, 10, 0.95}, {5, 5, 0.85}};
  EXPECT_EQ(suppress_overlaps(boxes, 10, 10, 0.8), (std::vector<std::size_t>{3, 0, 1, 2}));
  const std::vector<Match> row{{0, 0, 0.9}, {10, 0, 0.9}, {20, 0, 0.9}};
  EXPECT_EQ(suppress_overlaps(row, 10, 10, 0.9), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(suppress_overlaps(row, 10, 10, std::nextafter(0.9, 1.0)).empty());
  EXPECT_TRUE(suppress_overlaps(std::vector<Match>{}, 10, 10, 0.5).empty());
  EXPECT_THROW(suppress_overlaps(row, 0, 10, 0.5), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::image
