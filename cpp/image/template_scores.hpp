#pragma once
// Scores of a template at every placement in an area: the normalised
// correlation coefficient (the matching library's TM_CCOEFF_NORMED, computed
// in single precision), with the placements near a threshold scored again
// exactly. Single precision can put an exact copy a little under 1 and, in
// flat bright areas, wander by a few thousandths; only exact scores decide
// whether a placement reaches the threshold.
//
// A template of one colour has no pattern to correlate (the coefficient
// would be the same everywhere): it scores the share of the placement's
// pixels that are its colour (image/one_colour_shares.hpp). A template with
// a pattern in any channel keeps the coefficient, and with it the freedom of
// each channel's level.
//
// A gray template (one channel) is matched against the gray form of a BGR
// area. A template larger than the area in either direction has no
// placement: it matches nowhere.
#include <vector>

#include "core/picture.hpp"
#include "image/match.hpp"

namespace qv::image {

// Every placement whose score is at least `accuracy` (equal included), row
// by row from the top, left to right. core::InvalidArgument for pictures
// without pixels or with channels that do not fit together.
std::vector<Match> matches_at_least(const core::PixelView& area, const core::PixelView& templ,
                                    double accuracy);

// Whether any placement's score is at least `accuracy`; stops at the first.
bool any_match_at_least(const core::PixelView& area, const core::PixelView& templ, double accuracy);

// The exact score of the template with its top-left pixel at (x, y) of the
// area (channels alike): 1 exactly when the area's pixels there are the
// template's (or a brighter or stronger copy of them), never 1 otherwise. A
// flat area scores 0, as the matching library has it; a template of one
// colour scores the share of the area's pixels there that are its colour.
double exact_score(const core::PixelView& area, const core::PixelView& templ, int x, int y);

}  // namespace qv::image
