#pragma once
// What the matcher finds: placements of a template and the points they give.
namespace qv::image {

// A placement of a template: its top-left pixel in the searched area and
// its score (image/template_scores.hpp).
struct Match {
  int x = 0;
  int y = 0;
  double score = 0;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace qv::image
