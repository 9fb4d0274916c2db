#include "desktop/elements/shown_children.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "desktop/elements/element_words.hpp"

namespace qv::desktop::elements {

namespace {

// The child of `a` at a point of the screen; null where none is there.
AccPtr child_at_point(AtspiComponent* comp, AtspiAccessible* a, int x, int y) {
  GError* err = nullptr;
  AccPtr child = adopt_accessible(
      atspi_component_get_accessible_at_point(comp, x, y, ATSPI_COORD_TYPE_SCREEN, &err));
  if (failed_as_absent(err, a, "child at a point")) return nullptr;
  return child;
}

// The cells of the block of rows and columns whose corners are the children
// at `first` and `last`; a cell that spans several comes once.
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
  for (int row = row0; row <= row1; ++row) {
    for (int column = column0; column <= column1; ++column) {
      if (out.size() >= static_cast<size_t>(kMaxShownChildren)) return out;
      AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table, row, column, &err));
      throw_if_error_naming(err, a, "cell");
      if (cell != nullptr && seen.insert(identity(cell->get())).second) out.push_back(std::move(cell));
    }
  }
  return out;
}

}  // namespace

std::vector<AccPtr> shown_children(AtspiAccessible* a) {
  AtspiLock lock;
  std::vector<AccPtr> out;
  const std::optional<Rect> r = extents(a);
  if (!r || r->width <= 0 || r->height <= 0) return out;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) return out;
  // A pixel inside the top-left corner (the corner itself may be a border),
  // and the last child shown on the way from the bottom-right one to it: a
  // view whose children end before its bottom shows none there.
  AccPtr top_left = child_at_point(comp.get(), a, r->left + 1, r->top + 1);
  if (top_left == nullptr) return out;
  const int first = index_in_parent(top_left->get());
  int last = first;
  for (const int eighths : {8, 6, 4, 2}) {
    const int x = r->left + 1 + static_cast<int>(std::max(r->width - 3LL, 0LL) * eighths / 8);
    const int y = r->top + 1 + static_cast<int>(std::max(r->height - 3LL, 0LL) * eighths / 8);
    if (AccPtr shown = child_at_point(comp.get(), a, x, y)) {
      last = std::max(first, index_in_parent(shown->get()));
      break;
    }
  }
  if (GObjectPtr<AtspiTable> table(atspi_accessible_get_table_iface(a)); table != nullptr) {
    return cells_between(table.get(), a, first, last);
  }
  const int end = std::min({last, child_count(a) - 1, first + kMaxShownChildren - 1});
  for (int i = first; i <= end; ++i) {
    if (AccPtr c = child_at(a, i)) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace qv::desktop::elements
