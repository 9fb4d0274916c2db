/*
 * Scores every placement, thins overlapping hits by score, then shifts the survivors into the
 * caller's coordinates and sorts them.
 */
#include "image/template_search.hpp"

#include <algorithm>

#include "image/suppression.hpp"
#include "image/template_scores.hpp"

namespace qv::image {

std::vector<Point> find_template(const core::PixelView& area, const core::PixelView& templ,
                                 double accuracy, Point origin, Point offset) {
  const std::vector<Match> candidates = matches_at_least(area, templ, accuracy);
  if (candidates.empty()) return {};
  // These are indices into `candidates`, so that list must stay unchanged until the loop has read
  // it.
  const auto kept = suppress_overlaps(candidates, templ.width, templ.height, accuracy);
  std::vector<Point> points;
  points.reserve(kept.size());
  for (std::size_t i : kept) {
    points.push_back(Point{origin.x + candidates[i].x + offset.x,
                           origin.y + candidates[i].y + offset.y});
  }
  // Suppression hands back falling score order, so position order has to be restored here.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return points;
}

}  // namespace qv::image
