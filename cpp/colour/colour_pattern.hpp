#pragma once
// The multi-point colour pattern: an anchor colour whose pixels at given
// offsets have given colours.
//
// The description is entries joined by ","; an entry is fields joined by
// "|". One or two fields: an anchor entry, its colour in the first field; its
// pixels become the anchor candidates, replacing earlier ones. Three or more:
// an offset entry "dx|dy|colour" (base-10 integers, the host language's
// integer forms): each candidate whose pixel at (x + dx, y + dy) has the
// colour is confirmed once. Colours are read by read_pattern_colour.
//
// The winner is the candidate confirmed most often, the smallest row, then
// column, among equals. It is accepted when `accuracy` is exactly 1, or when
// its count reaches (entries - 1) * accuracy rounded half to even.
#include <optional>
#include <string_view>

#include "colour/colour_search.hpp"
#include "core/picture.hpp"

namespace qv::colour {

// The winner's column and row plus `origin`, or none. Raises
// core::InvalidArgument for an offset that is no base-10 integer (dy is read
// before dx) and for a colour that read_pattern_colour rejects; an empty
// entry is an anchor entry with an empty colour. Entries are processed in
// order, so a fault shows only when its entry is reached.
std::optional<Point> find_colour_pattern(const core::PixelView& image, std::string_view description,
                                         double accuracy, Point origin);

}  // namespace qv::colour
