#include "desktop/elements/table_rows.hpp"

#include <atspi/atspi.h>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/change_calls.hpp"

namespace qv::desktop::elements {

namespace {

using elements::AccPtr;

GObjectPtr<AtspiTable> row_table(AtspiAccessible* a) {
  GObjectPtr<AtspiTable> table(atspi_accessible_get_table_iface(a));
  if (table == nullptr) return table;
  if (GObjectPtr<AtspiSelection>(atspi_accessible_get_selection_iface(a)) == nullptr) {
    return GObjectPtr<AtspiTable>();
  }
  return table;
}

// The header above the first column, or none. A toolkit that has no headers
// may answer with an error rather than with nothing.
AccPtr first_column_header(AtspiTable* table, AtspiAccessible* a) {
  GError* err = nullptr;
  AccPtr header = adopt_accessible(atspi_table_get_column_header(table, 0, &err));
  if (elements::failed_as_absent(err, a, "column header")) return nullptr;
  return header;
}

}  // namespace

bool is_row_table(AtspiAccessible* a) {
  AtspiLock lock;
  return row_table(a) != nullptr;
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
  GError* err = nullptr;
  const int rows = atspi_table_get_n_rows(table.get(), &err);
  throw_if_error(err, "rows");
  std::vector<Element> items;
  if (AccPtr header = first_column_header(table.get(), a)) {
    items.push_back(Element::from_accessible(std::move(header)));
  }
  for (int row = 0; row < rows; ++row) {
    AccPtr cell = adopt_accessible(atspi_table_get_accessible_at(table.get(), row, 0, &err));
    throw_if_error(err, "cell");
    // A row that went away meanwhile is simply not there any more.
    if (cell != nullptr) items.push_back(Element::from_accessible(std::move(cell)));
  }
  if (rows < 0) elements::ensure_alive(a);
  return items;
}

std::optional<std::vector<Element>> selected_row_items(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  GObjectPtr<AtspiTable> table = row_table(a);
  if (table == nullptr) return std::nullopt;
  GError* err = nullptr;
  GArrayPtr rows(atspi_table_get_selected_rows(table.get(), &err));
  throw_if_error(err, "selected rows");
  std::vector<Element> items;
  if (rows == nullptr) {
    elements::ensure_alive(a);
    return items;
  }
  for (guint i = 0; i < rows->len; ++i) {
    AccPtr cell = adopt_accessible(
        atspi_table_get_accessible_at(table.get(), g_array_index(rows.get(), gint, i), 0, &err));
    throw_if_error(err, "cell");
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
  GError* err = nullptr;
  const int row = atspi_table_get_row_at_index(table.get(), elements::index_in_parent(cell), &err);
  throw_if_error(err, "row");
  // A header has no row.
  if (row < 0) return false;
  return change(cell, "select row", [&](GError** e) {
           return atspi_table_add_row_selection(table.get(), row, e);
         }) != Change::Refused;
}

}  // namespace qv::desktop::elements
