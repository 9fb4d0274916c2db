#!/usr/bin/python3
"""A GTK3 window whose table reports 2^31 - 1 cells and manages its
descendants, as a spreadsheet's sheet does (LibreOffice Calc's), between a
button "Before" and a button "After": each cell is made when it is asked
for, named by its column's letters and its row ("A1", "C4"), and the cells
of a block of 80 by 20 pixels each fill the table from its top-left corner.
The table's accessible name is "Sheet". Prints "ready" once shown."""
import sys

import gi

gi.require_version("Atk", "1.0")
from gi.repository import Atk  # noqa: E402

from app_frame import Gtk, make_window, run  # noqa: E402

ROWS = 1 << 20
COLUMNS = 1 << 11
# Rows times columns would pass the largest int: the count stops there.
CELL_COUNT = (1 << 31) - 1
CELL_WIDTH, CELL_HEIGHT = 80, 20
# Cells made and kept for their identity on the bus, at most.
KEPT_CELLS = 5000


def column_letters(column):
    letters = ""
    column += 1
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


class Cell(Atk.Object, Atk.Component):
    def __init__(self, sheet, row, column):
        super().__init__()
        self.sheet, self.row, self.column = sheet, row, column
        self.set_role(Atk.Role.TABLE_CELL)
        self.set_name("%s%d" % (column_letters(column), row + 1))
        self.set_parent(sheet)

    def do_get_index_in_parent(self):
        return self.row * COLUMNS + self.column

    def do_ref_state_set(self):
        states = Atk.StateSet()
        for state in (Atk.StateType.VISIBLE, Atk.StateType.SHOWING, Atk.StateType.ENABLED,
                      Atk.StateType.SENSITIVE, Atk.StateType.TRANSIENT):
            states.add_state(state)
        return states

    def do_get_extents(self, coord_type):
        x, y, _, _ = self.sheet.get_extents(coord_type)
        return x + self.column * CELL_WIDTH, y + self.row * CELL_HEIGHT, CELL_WIDTH, CELL_HEIGHT


class SheetAccessible(Gtk.WidgetAccessible, Atk.Table):
    def __init__(self):
        super().__init__()
        self.cells = {}

    def cell(self, row, column):
        if not (0 <= row < ROWS and 0 <= column < COLUMNS):
            return None
        if (row, column) not in self.cells:
            if len(self.cells) >= KEPT_CELLS:
                self.cells.clear()
            self.cells[row, column] = Cell(self, row, column)
        return self.cells[row, column]

    def do_get_name(self):
        return "Sheet"

    def do_get_role(self):
        return Atk.Role.TABLE

    def do_ref_state_set(self):
        states = Gtk.WidgetAccessible.do_ref_state_set(self)
        states.add_state(Atk.StateType.MANAGES_DESCENDANTS)
        return states

    def do_get_n_children(self):
        return CELL_COUNT

    def do_ref_child(self, index):
        return self.cell(index // COLUMNS, index % COLUMNS)

    def do_get_n_rows(self):
        return ROWS

    def do_get_n_columns(self):
        return COLUMNS

    def do_ref_at(self, row, column):
        return self.cell(row, column)

    def do_get_index_at(self, row, column):
        return row * COLUMNS + column

    def do_get_row_at_index(self, index):
        return index // COLUMNS

    def do_get_column_at_index(self, index):
        return index % COLUMNS

    def do_ref_accessible_at_point(self, x, y, coord_type):
        left, top, width, height = self.get_extents(coord_type)
        if not (left <= x < left + width and top <= y < top + height):
            return None
        return self.cell((y - top) // CELL_HEIGHT, (x - left) // CELL_WIDTH)


class Sheet(Gtk.DrawingArea):
    def __init__(self):
        super().__init__()
        self.set_size_request(400, 300)
        self.accessible = None

    def do_get_accessible(self):
        if self.accessible is None:
            self.accessible = SheetAccessible()
            self.accessible.set_widget(self)
        return self.accessible


def main():
    window, args = make_window("qvworker sheet", 420, 380)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    window.add(box)
    box.pack_start(Gtk.Button(label="Before"), False, False, 0)
    box.pack_start(Sheet(), True, True, 0)
    box.pack_start(Gtk.Button(label="After"), False, False, 0)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
