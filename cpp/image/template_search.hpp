#pragma once
// Every place where a template shows in an area, one per appearance.
#include <vector>

#include "core/picture.hpp"
#include "image/match.hpp"

namespace qv::image {

// The placements that score at least `accuracy`, thinned by
// suppress_overlaps with `accuracy` as its threshold, each given as
// `origin` + its top-left pixel + `offset`, ordered top to bottom and, on
// one row, left to right. Empty when nothing matches.
std::vector<Point> find_template(const core::PixelView& area, const core::PixelView& templ,
                                 double accuracy, Point origin, Point offset);

}  // namespace qv::image
