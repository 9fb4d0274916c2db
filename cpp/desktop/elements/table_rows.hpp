#pragma once
// Tables whose rows are the items of a list: a GTK list or tree view (what
// `zenity --list` and file choosers show), or any table that exports both
// the Table and the Selection interface; and a tree, or a table whose cells
// select, that exports Table without Selection (Qt 5) and whose first rows
// do not expand (a file manager's detailed list). Such a table selects
// whole rows; scripts pick from it as from a list. Where it has no column
// headers either (a view of a program's own make, a file manager's icons
// in rows of several), each of its cells is an item.
#include <optional>
#include <string>
#include <vector>

#include "desktop/elements/element.hpp"

typedef struct _AtspiAccessible AtspiAccessible;

namespace qv::desktop::elements {

// Whether `e` is such a table.
bool is_row_table(const Element& e);

// The items of such a table as a list has them: the first column's header
// when the table has one, then the first cell of every row, top to bottom;
// of a table of more than kMaxWalkedChildren rows (shown_children.hpp), of
// every row it shows. Of a table whose cells are items, its children. None
// for any other element.
std::optional<std::vector<Element>> row_items(const Element& e);

// Where `item` stands among row_items(e), without reading every row: none
// when `e` is no such table or `item` is none of its items.
std::optional<int> row_item_index(const Element& e, const Element& item);

// The first cell of each selected row of such a table, top to bottom: the
// item of the list that each selected row stands for; of a table whose
// cells are items, each selected cell. None for any other element. (A
// table's Selection counts every selected cell.)
std::optional<std::vector<Element>> selected_row_items(const Element& e);

// Selects the row of `cell`, and only that row, when its parent is such a
// table; false when it is not, when the cell shares its row with other
// items, or when the table refuses. Takes the AT-SPI lock.
bool select_row_of_cell(AtspiAccessible* cell);

// Qt 5 makes a new object for a cell or header of a tree view (a tree with
// a Table and no Selection interface) at every question, so such an
// object's path names the question, not the cell. The tree's path and the
// cell's index among the tree's children (Qt's own numbering of its cells)
// name it; none for any other element. Takes the AT-SPI lock.
struct RemadeCell {
  std::string tree_path;
  int index = -1;
};
std::optional<RemadeCell> remade_tree_cell(AtspiAccessible* a);

}  // namespace qv::desktop::elements
