#include "desktop/elements/shown_children.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <utility>

#include "desktop/elements/element_words.hpp"

namespace qv::desktop::elements {

namespace {

// The child of `a` at a point of the screen; null where none is there, and
// for a point past what a question can name (a program may place an element
// near 2^31).
AccPtr child_at_point(AtspiComponent* comp, AtspiAccessible* a, long long x, long long y) {
  if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) return nullptr;
  GError* err = nullptr;
  AccPtr child = adopt_accessible(atspi_component_get_accessible_at_point(
      comp, static_cast<int>(x), static_cast<int>(y), ATSPI_COORD_TYPE_SCREEN, &err));
  if (failed_as_absent(err, a, "child at a point")) return nullptr;
  return child;
}

// The cells of the block of rows and columns whose corners are the children
// at `first` and `last`; a cell that spans several comes once. A program may
// answer nothing, or one merged cell, at every place of a block of any size:
// at most kMaxShownChildren places are asked for, whatever they answer.
std::vector<AccPtr> cells_between(AtspiTable* table, AtspiAccessible* a, int first, int last) {
  GError* err = nullptr;
  const int row0 = atspi_table_get_row_at_index(table, first, &err);
  throw_if_error_naming(err, a, "row of a cell");
  const int column0 = atspi_table_get_column_at_index(table, first, &err);
  throw_if_error_naming(err, a, "column of a cell");
  const int row1 = atspi_table_get_row_at_index(table, last, &err);
  throw_if_error_naming(err, a, "row of a cell");
  const int column1 = atspi_table_get_column_at_index(table, last, &err);
  throw_if_error_naming(err, a, "column of a cell");
  std::vector<AccPtr> out;
  if (row0 < 0 || column0 < 0 || row1 < row0 || column1 < column0) return out;
  std::set<std::pair<std::string, std::string>> seen;
  long long questions = 0;
  // Wide: the last row or column a program names may be INT_MAX.
  for (long long row = row0; row <= row1; ++row) {
    for (long long column = column0; column <= column1; ++column) {
      if (++questions > kMaxShownChildren) return out;
      AccPtr cell = adopt_accessible(
          atspi_table_get_accessible_at(table, static_cast<int>(row), static_cast<int>(column), &err));
      throw_if_error_naming(err, a, "cell");
      if (cell != nullptr && seen.insert(identity(cell->get())).second) out.push_back(std::move(cell));
    }
  }
  return out;
}

}  // namespace

std::optional<ShownCorners> shown_corners(AtspiAccessible* a) {
  AtspiLock lock;
  const std::optional<Rect> r = extents(a);
  if (!r || r->width <= 0 || r->height <= 0) return std::nullopt;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) return std::nullopt;
  // A pixel inside the top-left corner (the corner itself may be a border),
  // and the last child shown on the way from the bottom-right one to it: a
  // view whose children end before its bottom shows none there. Sums of a
  // program's numbers are wide: it may place the element near 2^31.
  const long long left = r->left + 1LL;
  const long long top = r->top + 1LL;
  AccPtr top_left = child_at_point(comp.get(), a, left, top);
  if (top_left == nullptr) return std::nullopt;
  const int first = index_in_parent(top_left->get());
  if (first < 0) return std::nullopt;
  int last = first;
  for (const int eighths : {8, 6, 4, 2}) {
    const long long x = left + std::max(r->width - 3LL, 0LL) * eighths / 8;
    const long long y = top + std::max(r->height - 3LL, 0LL) * eighths / 8;
    if (AccPtr shown = child_at_point(comp.get(), a, x, y)) {
      last = std::max(first, index_in_parent(shown->get()));
      break;
    }
  }
  return ShownCorners{first, last};
}

std::vector<AccPtr> shown_children(AtspiAccessible* a) {
  AtspiLock lock;
  std::vector<AccPtr> out;
  const std::optional<ShownCorners> corners = shown_corners(a);
  if (!corners) return out;
  if (GObjectPtr<AtspiTable> table(atspi_accessible_get_table_iface(a)); table != nullptr) {
    return cells_between(table.get(), a, corners->first, corners->last);
  }
  // A list scrolled to its last rows shows children near 2^31.
  const long long end = std::min({static_cast<long long>(corners->last), child_count(a) - 1LL,
                                  corners->first + static_cast<long long>(kMaxShownChildren) - 1});
  for (long long i = corners->first; i <= end; ++i) {
    if (AccPtr c = child_at(a, static_cast<int>(i))) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace qv::desktop::elements
