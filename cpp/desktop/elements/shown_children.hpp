#pragma once
// Elements that report more children than anyone could walk: a spreadsheet's
// table reports every cell of its sheet (LibreOffice Calc: 2^31 - 1), and
// makes each one when it is asked for. Asking for them one by one takes
// days; a Collection query that visits them keeps the program at work, and
// deaf to every other question, for as long. Such an element is read
// itself, and of its children only those it shows.
#include <atspi/atspi.h>

#include <optional>
#include <vector>

#include "desktop/elements/accessible_reads.hpp"

namespace qv::desktop::elements {

// More children than any list a user scrolls through holds (a detailed
// file list of 10,000 files in five columns reports 60,000 cells): past it
// an element's children are those it shows.
inline constexpr int kMaxWalkedChildren = 100000;
// More cells than a screen shows at a size one can read (a 4K screen of
// cells 20 pixels wide, 10 high: 41,472): a block past it comes of corners
// read while the view was being laid out, and each cell asked for is one the
// program builds and keeps (10 kB each in Calc).
inline constexpr int kMaxShownChildren = 50000;

// The children that `a` shows: those at the points of its rectangle, from
// the one at its top-left corner to the one at its bottom-right (through its
// Table interface, the block of rows and columns between them), at most
// kMaxShownChildren, in the order of their indices; at most as many children
// are asked for, whatever the program answers. None where it is placed
// nowhere or shows no child at its top-left corner.
std::vector<AccPtr> shown_children(AtspiAccessible* a);

// The indices of the children that shown_children goes from and to: the one
// at the top-left corner of `a` and the last on the way from its
// bottom-right corner. None where it is placed nowhere or shows no child at
// its top-left corner.
struct ShownCorners {
  int first = 0;
  int last = 0;
};
std::optional<ShownCorners> shown_corners(AtspiAccessible* a);

}  // namespace qv::desktop::elements
