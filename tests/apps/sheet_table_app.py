#!/usr/bin/python3
"""A GTK3 window whose table reports 2^31 - 1 cells and manages its
descendants, as a spreadsheet's sheet does (LibreOffice Calc's), between a
button "Before" and a button "After": each cell is made when it is asked
for, named by its column's letters and its row ("A1", "C4"), and the cells
of a block of 80 by 20 pixels each fill the table from its top-left corner.
The table's accessible name is "Sheet". Prints "ready" once shown.

Options of its own:
  --list          a list of 2^31 - 1 items ("Item 1" ...), one a row, with no
                  Table interface, in place of the table
  --scrolled      the view shows the last rows (and the sheet its last columns)
  --cells WHAT    the table answers "none" (no cell) or "merged" (one cell,
                  A1, over and over) to every question for the cell at a row
                  and column, while the cell at its top-left corner is A1
                  and the one at every other point the sheet's last: a view
                  laid out as if zoomed all the way out
  --selection     the table has a Selection interface too, as Calc's has

The table leaves the bus after QUESTIONS_BEFORE_LEAVING questions for a cell
at a row and column, so that a reader that asks without end fails instead of
waiting."""
import os
import sys

import gi

gi.require_version("Atk", "1.0")
from gi.repository import Atk  # noqa: E402

from app_frame import Gtk, make_window, run, take_flag, take_option  # noqa: E402
from atk_children import answer_children_by_index  # noqa: E402

ROWS = 1 << 20
COLUMNS = 1 << 11
# Rows times columns would pass the largest int: the count stops there.
CELL_COUNT = (1 << 31) - 1
CELL_WIDTH, CELL_HEIGHT = 80, 20
# Cells made and kept for their identity on the bus, at most.
KEPT_CELLS = 5000
# Far more than any bounded reader asks of one view.
QUESTIONS_BEFORE_LEAVING = 200000


def column_letters(column):
    letters = ""
    column += 1
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


class Cell(Atk.Object, Atk.Component):
    def __init__(self, view, row, column):
        super().__init__()
        self.view, self.row, self.column = view, row, column
        self.set_role(view.CHILD_ROLE)
        self.set_name(view.child_name(row, column))
        self.set_parent(view)

    def do_get_index_in_parent(self):
        return self.view.index_of(self.row, self.column)

    def do_ref_state_set(self):
        states = Atk.StateSet()
        for state in (Atk.StateType.VISIBLE, Atk.StateType.SHOWING, Atk.StateType.ENABLED,
                      Atk.StateType.SENSITIVE, Atk.StateType.TRANSIENT):
            states.add_state(state)
        return states

    def do_get_extents(self, coord_type):
        return self.view.place(self.row, self.column, coord_type)


class ShownView(Gtk.WidgetAccessible):
    """What the list and the sheet share: children made when asked for, placed from the first row and column
    the view shows."""
    ROLE, CHILD_ROLE, NAME = Atk.Role.LIST, Atk.Role.LIST_ITEM, "List"
    ROWS, COLUMNS = CELL_COUNT, 1

    def __init__(self, scrolled):
        super().__init__()
        self.cells = {}
        self.scrolled = scrolled
        answer_children_by_index(self)

    def child_name(self, row, column):
        return "Item %d" % (row + 1)

    def index_of(self, row, column):
        return row * self.COLUMNS + column

    def cell(self, row, column):
        if not (0 <= row < self.ROWS and 0 <= column < self.COLUMNS):
            return None
        if (row, column) not in self.cells:
            if len(self.cells) >= KEPT_CELLS:
                self.cells.clear()
            self.cells[row, column] = Cell(self, row, column)
        return self.cells[row, column]

    def first_shown(self):
        """The first row and column shown: the last ones end at the view's bottom and right where scrolled."""
        if not self.scrolled:
            return 0, 0
        _, _, width, height = self.get_extents(Atk.CoordType.SCREEN)
        shown_rows = -(-height // CELL_HEIGHT)
        shown_columns = -(-width // CELL_WIDTH) if self.COLUMNS > 1 else 1
        return max(0, self.ROWS - shown_rows), max(0, self.COLUMNS - shown_columns)

    def place(self, row, column, coord_type):
        x, y, _, _ = self.get_extents(coord_type)
        first_row, first_column = self.first_shown()
        width = CELL_WIDTH if self.COLUMNS > 1 else self.get_extents(coord_type)[2]
        return x + (column - first_column) * width, y + (row - first_row) * CELL_HEIGHT, width, CELL_HEIGHT

    def do_get_name(self):
        return self.NAME

    def do_get_role(self):
        return self.ROLE

    def do_ref_state_set(self):
        states = Gtk.WidgetAccessible.do_ref_state_set(self)
        states.add_state(Atk.StateType.MANAGES_DESCENDANTS)
        return states

    def do_get_n_children(self):
        return CELL_COUNT

    def child_at_index(self, index):
        return self.cell(index // self.COLUMNS, index % self.COLUMNS)

    def do_ref_accessible_at_point(self, x, y, coord_type):
        left, top, width, height = self.get_extents(coord_type)
        if not (left <= x < left + width and top <= y < top + height):
            return None
        return self.child_at(x - left, y - top)

    # The toolkit's methods are overridden here alone: PyGObject would hook a subclass's override of an
    # interface's method into this class too.
    def child_at(self, x, y):
        """The child at a point of the view, from its top-left corner."""
        first_row, first_column = self.first_shown()
        column = first_column + (x // CELL_WIDTH if self.COLUMNS > 1 else 0)
        return self.cell(first_row + y // CELL_HEIGHT, column)


class SheetAccessible(ShownView, Atk.Table):
    ROLE, CHILD_ROLE, NAME = Atk.Role.TABLE, Atk.Role.TABLE_CELL, "Sheet"
    ROWS, COLUMNS = ROWS, COLUMNS

    def __init__(self, scrolled, cells):
        super().__init__(scrolled)
        self.answers = cells
        self.questions = 0

    def child_name(self, row, column):
        return "%s%d" % (column_letters(column), row + 1)

    def do_get_n_rows(self):
        return self.ROWS

    def do_get_n_columns(self):
        return self.COLUMNS

    def do_ref_at(self, row, column):
        self.questions += 1
        if self.questions > QUESTIONS_BEFORE_LEAVING:
            os._exit(3)
        if self.answers == "cells":
            return self.cell(row, column)
        return None if self.answers == "none" else self.cell(0, 0)

    def do_get_index_at(self, row, column):
        return self.index_of(row, column)

    def do_get_row_at_index(self, index):
        return index // self.COLUMNS

    def do_get_column_at_index(self, index):
        return index % self.COLUMNS

    def child_at(self, x, y):
        if self.answers == "cells":
            return ShownView.child_at(self, x, y)
        if x < CELL_WIDTH and y < CELL_HEIGHT:
            return self.cell(0, 0)
        return self.cell(self.ROWS - 1, self.COLUMNS - 1)


class SelectingSheet(SheetAccessible, Atk.Selection):
    """A sheet with a Selection interface, as Calc's has: tables that select pass for lists of their rows."""

    def do_get_selection_count(self):
        return 0

    def do_ref_selection(self, index):
        return None

    def do_is_child_selected(self, index):
        return False


class Sheet(Gtk.DrawingArea):
    def __init__(self, make_accessible):
        super().__init__()
        self.set_size_request(400, 300)
        self.make_accessible = make_accessible
        self.accessible = None

    def do_get_accessible(self):
        if self.accessible is None:
            self.accessible = self.make_accessible()
            self.accessible.set_widget(self)
        return self.accessible


def main():
    as_list = take_flag("--list")
    scrolled = take_flag("--scrolled")
    cells = take_option("--cells", "cells")
    sheet = SelectingSheet if take_flag("--selection") else SheetAccessible
    window, args = make_window("qvworker sheet", 420, 380)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    window.add(box)
    box.pack_start(Gtk.Button(label="Before"), False, False, 0)
    box.pack_start(Sheet(lambda: ShownView(scrolled) if as_list else sheet(scrolled, cells)), True, True, 0)
    box.pack_start(Gtk.Button(label="After"), False, False, 0)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
