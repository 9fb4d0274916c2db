#include "desktop/elements/table_rows.hpp"

#include <atspi/atspi.h>

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/program_calls.hpp"
#include "desktop/elements/shown_children.hpp"

namespace qv::desktop::elements {

namespace {

using elements::AccPtr;

// How many rows from the top tell whether a table's rows open: a tree shows
// its roots first, and they open. Every row of a long list would cost two
// calls each on every look at it (3 s for a folder of 2000 files), and Qt
// makes a new object for each cell asked for.
constexpr int kRowsThatTell = 32;

// An error of a call on the table names the table.
void throw_if_table_error(GError* err, AtspiTable* table, const char* what) {
  throw_if_error_naming(err, ATSPI_ACCESSIBLE(table), what);
}

// Whether a row of the table opens onto rows below it: its first cell is
// expandable. A cell that went away meanwhile opens nothing.
bool some_row_expands(AtspiTable* table) {
  GError* err = nullptr;
  const int rows = std::min(atspi_table_get_n_rows(table, &err), kRowsThatTell);
  throw_if_table_error(err, table, "rows");
  for (int row = 0; row < rows; ++row) {
    AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table, row, 0, &err));
    throw_if_table_error(err, table, "cell");
    if (cell == nullptr) continue;
    try {
      if (elements::states(cell->get()).has(ATSPI_STATE_EXPANDABLE)) return true;
    } catch (const core::ElementGone&) {
    }
  }
  return false;
}

bool has_selection(AtspiAccessible* a) {
  return GObjectPtr<AtspiSelection>(atspi_accessible_get_selection_iface(a)) != nullptr;
}

// A tree view of Qt 5, which gives its item views a Table interface and no
// Selection interface.
bool is_tree_without_selection(AtspiAccessible* a) {
  const int r = elements::role(a);
  if (r != ATSPI_ROLE_TREE && r != ATSPI_ROLE_TREE_TABLE) return false;
  return GObjectPtr<AtspiTable>(atspi_accessible_get_table_iface(a)) != nullptr &&
         !has_selection(a);
}

// A table of Qt 5 whose rows select (a QTableView, a file manager's details
// view of its own make), which exports no Selection interface either: its
// first cell is selectable. A table of a page or a document selects nothing.
bool is_selecting_table_without_selection(AtspiTable* table, AtspiAccessible* a) {
  if (elements::role(a) != ATSPI_ROLE_TABLE || has_selection(a)) return false;
  GError* err = nullptr;
  AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table, 0, 0, &err));
  if (elements::failed_as_absent(err, a, "cell") || cell == nullptr) return false;
  try {
    return elements::states(cell->get()).has(ATSPI_STATE_SELECTABLE);
  } catch (const core::ElementGone&) {
    return false;
  }
}

GObjectPtr<AtspiTable> row_table(AtspiAccessible* a) {
  GObjectPtr<AtspiTable> table(atspi_accessible_get_table_iface(a));
  if (table == nullptr || has_selection(a)) return table;
  // A tree or table view of rows that never open (a file manager's detailed
  // list) is a list with columns, and its Table interface selects and
  // reports whole rows. Taken for anything else, it would be clicked in its
  // middle to open it, which selects whatever row lies there.
  if ((is_tree_without_selection(a) || is_selecting_table_without_selection(table.get(), a)) &&
      !some_row_expands(table.get())) {
    return table;
  }
  return GObjectPtr<AtspiTable>();
}

// The header above the first column, or none. A toolkit that has no headers
// may answer with an error rather than with nothing.
AccPtr first_column_header(AtspiTable* table, AtspiAccessible* a) {
  GError* err = nullptr;
  AccPtr header = adopt_accessible(atspi_table_get_column_header(table, 0, &err));
  if (elements::failed_as_absent(err, a, "column header")) return nullptr;
  return header;
}

// A table of a program's own make whose every cell is an item: one without
// a Selection interface and without column headers whose cells select (a
// file manager's icon view, which reports its grid as rows of several
// files, its details view as rows of one). Its rows and columns say where an
// item lies, not which item it is; its children, in their order, are its
// items. A table that reports headers has columns of what its rows hold.
bool cells_are_items(AtspiTable* table, AtspiAccessible* a) {
  return is_selecting_table_without_selection(table, a) && first_column_header(table, a) == nullptr;
}

int column_count(AtspiTable* table) {
  GError* err = nullptr;
  const int columns = atspi_table_get_n_columns(table, &err);
  throw_if_table_error(err, table, "columns");
  return columns;
}

// The rows that the table's items come of, [first, end): every row, or of
// a table of more rows than anyone could walk, those it shows, at most
// kMaxShownChildren. A spreadsheet's table selects, and so passes for a
// list: Calc reports 1,048,576 rows and makes each cell asked for.
struct ItemRows {
  int first = 0;
  int end = 0;
};

ItemRows item_rows(AtspiTable* table, AtspiAccessible* a) {
  GError* err = nullptr;
  const int rows = atspi_table_get_n_rows(table, &err);
  throw_if_table_error(err, table, "rows");
  if (rows < 0) elements::ensure_alive(a);
  if (rows <= kMaxWalkedChildren) return {0, std::max(rows, 0)};
  const std::optional<ShownCorners> corners = shown_corners(a);
  if (!corners) return {};
  const int first = atspi_table_get_row_at_index(table, corners->first, &err);
  throw_if_table_error(err, table, "row of a cell");
  const int last = atspi_table_get_row_at_index(table, corners->last, &err);
  throw_if_table_error(err, table, "row of a cell");
  if (first < 0 || last < first) return {};
  // Wide: the last row a program names may be INT_MAX.
  return {first, static_cast<int>(std::min({last + 1LL, first + static_cast<long long>(kMaxShownChildren),
                                            static_cast<long long>(rows)}))};
}

// A cell that the table calls selected: its row and column.
struct CellAt {
  int row = 0;
  int column = 0;
};

// The cells of the first `columns` columns of the rows among the table's
// items that the table calls selected, each cell asked at once: a table
// without a Selection interface may answer for no selected rows while its
// cells are (Dolphin's views answer so). One batch of questions.
std::vector<CellAt> cells_selected(AtspiTable* table, AtspiAccessible* a, int columns) {
  const ItemRows rows = item_rows(table, a);
  std::vector<Question> questions;
  std::vector<CellAt> asked;
  for (int row = rows.first; row < rows.end; ++row) {
    for (int column = 0; column < columns; ++column) {
      Question q = method_question(a, "org.a11y.atspi.Table", "IsSelected");
      const dbus_int32_t at_row = row;
      const dbus_int32_t at_column = column;
      if (q.message != nullptr && !dbus_message_append_args(q.message.get(), DBUS_TYPE_INT32, &at_row,
                                                            DBUS_TYPE_INT32, &at_column, DBUS_TYPE_INVALID)) {
        q.message.reset();
      }
      questions.push_back(std::move(q));
      asked.push_back({row, column});
    }
  }
  const std::vector<Answer> answers = ask_together(std::move(questions));
  std::vector<CellAt> selected;
  for (size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i].ok()) throw_for_error(answers[i], a, "selected cell");
    dbus_bool_t yes = FALSE;
    if (dbus_message_get_args(answers[i].reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &yes, DBUS_TYPE_INVALID) &&
        yes) {
      selected.push_back(asked[i]);
    }
  }
  return selected;
}

// The selected items of a table whose cells are items, each one a cell that
// says so itself: the table names the cells it calls selected by row and
// column, which a program may map to its cells otherwise than its children.
std::vector<Element> selected_cells(AtspiTable* table, AtspiAccessible* a) {
  std::vector<Element> items;
  for (const CellAt at : cells_selected(table, a, column_count(table))) {
    GError* err = nullptr;
    AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table, at.row, at.column, &err));
    throw_if_table_error(err, table, "cell");
    if (cell == nullptr) continue;
    try {
      if (elements::states(cell->get()).has(ATSPI_STATE_SELECTED)) {
        items.push_back(Element::from_accessible(std::move(cell)));
      }
    } catch (const core::ElementGone&) {
      // A cell that went away meanwhile is not selected.
    }
  }
  return items;
}

// Where `cell` stands among the children of a table whose cells are items;
// none where it is none of them.
std::optional<int> cell_item_index(AtspiAccessible* a, AtspiAccessible* cell, const Element& item) {
  const auto wanted = runtime_id(item);
  if (elements::child_count(a) > kMaxWalkedChildren) {
    const std::vector<AccPtr> shown = elements::children(a);
    for (size_t i = 0; i < shown.size(); ++i) {
      if (runtime_id(Element::from_accessible(shown[i])) == wanted) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  const int index = elements::index_in_parent(cell);
  AccPtr at = index >= 0 ? elements::child_at(a, index) : nullptr;
  if (at == nullptr || runtime_id(Element::from_accessible(std::move(at))) != wanted) return std::nullopt;
  return index;
}

}  // namespace

bool is_row_table(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiLock lock;
  if (row_table(e.accessible()->get()) != nullptr) return true;
  elements::ensure_alive(e.accessible()->get());
  return false;
}

std::optional<std::vector<Element>> row_items(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  GObjectPtr<AtspiTable> table = row_table(a);
  if (table == nullptr) {
    elements::ensure_alive(a);
    return std::nullopt;
  }
  std::vector<Element> items;
  if (cells_are_items(table.get(), a)) {
    for (AccPtr& cell : elements::children(a)) items.push_back(Element::from_accessible(std::move(cell)));
    return items;
  }
  const ItemRows rows = item_rows(table.get(), a);
  GError* err = nullptr;
  if (AccPtr header = first_column_header(table.get(), a)) {
    items.push_back(Element::from_accessible(std::move(header)));
  }
  for (int row = rows.first; row < rows.end; ++row) {
    AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table.get(), row, 0, &err));
    throw_if_table_error(err, table.get(), "cell");
    // A row that went away meanwhile is simply not there any more.
    if (cell != nullptr) items.push_back(Element::from_accessible(std::move(cell)));
  }
  return items;
}

std::optional<int> row_item_index(const Element& e, const Element& item) {
  if (e.kind() != Element::Kind::Accessible || item.kind() != Element::Kind::Accessible) {
    return std::nullopt;
  }
  AtspiAccessible* a = e.accessible()->get();
  AtspiAccessible* cell = item.accessible()->get();
  AtspiLock lock;
  GObjectPtr<AtspiTable> table = row_table(a);
  if (table == nullptr) return std::nullopt;
  if (cells_are_items(table.get(), a)) return cell_item_index(a, cell, item);
  // The table says which row a child of its own lies on; a cell that is not
  // the very first cell of that row (another column, another table, a
  // header) is told by its runtime id, which names Qt's remade cells too.
  const auto wanted = runtime_id(item);
  GError* err = nullptr;
  AccPtr header = first_column_header(table.get(), a);
  if (header != nullptr && runtime_id(Element::from_accessible(header)) == wanted) return 0;
  const int row = atspi_table_get_row_at_index(table.get(), elements::index_in_parent(cell), &err);
  if (elements::failed_as_absent(err, a, "row") || row < 0) return std::nullopt;
  const ItemRows rows = item_rows(table.get(), a);
  if (row < rows.first || row >= rows.end) return std::nullopt;
  AccPtr first = adopt_accessible(atspi_table_get_accessible_at(table.get(), row, 0, &err));
  throw_if_table_error(err, table.get(), "cell");
  if (first == nullptr || runtime_id(Element::from_accessible(std::move(first))) != wanted) {
    return std::nullopt;
  }
  return row - rows.first + (header != nullptr ? 1 : 0);
}

std::optional<std::vector<Element>> selected_row_items(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  GObjectPtr<AtspiTable> table = row_table(a);
  if (table == nullptr) return std::nullopt;
  if (cells_are_items(table.get(), a)) return selected_cells(table.get(), a);
  GError* err = nullptr;
  GArrayPtr answered(atspi_table_get_selected_rows(table.get(), &err));
  throw_if_table_error(err, table.get(), "selected rows");
  if (answered == nullptr) elements::ensure_alive(a);
  std::vector<int> rows;
  for (guint i = 0; answered != nullptr && i < answered->len; ++i) {
    rows.push_back(g_array_index(answered.get(), gint, i));
  }
  // Qt's own views answer for their rows, and report their columns'
  // headers: a table that reports none may be a view of a program's own
  // make, whose rows are asked of its cells.
  if (rows.empty() && !has_selection(a) && first_column_header(table.get(), a) == nullptr) {
    for (const CellAt at : cells_selected(table.get(), a, 1)) rows.push_back(at.row);
  }
  std::vector<Element> items;
  for (const int row : rows) {
    AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table.get(), row, 0, &err));
    throw_if_table_error(err, table.get(), "cell");
    if (cell != nullptr) items.push_back(Element::from_accessible(std::move(cell)));
  }
  return items;
}

bool select_row_of_cell(AtspiAccessible* cell) {
  AtspiLock lock;
  AccPtr parent = elements::parent(cell);
  if (parent == nullptr) return false;
  GObjectPtr<AtspiTable> table = row_table(parent->get());
  if (table == nullptr) return false;
  // A row of a grid of items holds other items than the cell's: it is no
  // way to select the cell.
  if (column_count(table.get()) > 1 && cells_are_items(table.get(), parent->get())) return false;
  GError* err = nullptr;
  const int row = atspi_table_get_row_at_index(table.get(), elements::index_in_parent(cell), &err);
  throw_if_table_error(err, table.get(), "row");
  // A header has no row.
  if (row < 0) return false;
  if (change(cell, "select row", [&](GError** e) {
        return atspi_table_add_row_selection(table.get(), row, e);
      }) == Change::Refused)
    return false;
  // Selecting an item makes it the selection, but a table that selects
  // several rows (a file manager's list) keeps those selected before.
  GArrayPtr rows(atspi_table_get_selected_rows(table.get(), &err));
  throw_if_table_error(err, table.get(), "selected rows");
  for (guint i = 0; rows != nullptr && i < rows->len; ++i) {
    const gint other = g_array_index(rows.get(), gint, i);
    if (other == row) continue;
    change(cell, "deselect row",
           [&](GError** e) { return atspi_table_remove_row_selection(table.get(), other, e); });
  }
  return true;
}

std::optional<RemadeCell> remade_tree_cell(AtspiAccessible* a) {
  AtspiLock lock;
  const int r = elements::role(a);
  if (r != ATSPI_ROLE_TABLE_CELL && r != ATSPI_ROLE_TABLE_COLUMN_HEADER &&
      r != ATSPI_ROLE_TABLE_ROW_HEADER && r != ATSPI_ROLE_TREE_ITEM) {
    return std::nullopt;
  }
  AccPtr tree = elements::parent(a);
  if (tree == nullptr || !is_tree_without_selection(tree->get())) return std::nullopt;
  const int index = elements::index_in_parent(a);
  if (index < 0) return std::nullopt;
  return RemadeCell{elements::identity(tree->get()).second, index};
}

}  // namespace qv::desktop::elements
