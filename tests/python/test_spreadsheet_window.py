"""A spreadsheet's table reports every cell of its sheet as a child, 2^31 - 1
of them, and makes each one when asked: LibreOffice Calc as a desktop user
has it (libreoffice-calc with libreoffice-gtk3), and a table of our own that
does the same (tests/apps/sheet_table_app.py) where that office is not
installed. A search reads the table and the cells it shows, never the rest,
so that what the window holds is found, and a lookup that finds nothing says
no more than that."""
import json
import os
import subprocess
import time
from contextlib import contextmanager
from dataclasses import dataclass

import pytest

from conftest import PYTHON, PYTHONPATH, end_app
from desktop_programs import Office
from qvrpa import uiautomation as uia
from uia_helpers import unique_title

SHEET_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "sheet_table_app.py")


@dataclass
class Sheet:
    expression: str  # the window's target expression
    window: uia.WindowControl
    process: subprocess.Popen = None  # our own program's


@pytest.fixture(scope="module")
def calc():
    """One Calc window on a throwaway profile for the module's tests."""
    if not Office.installed("calc"):
        pytest.skip("Calc's own window needs libreoffice-calc with libreoffice-gtk3, which are not installed")
    office = Office("calc")
    yield Sheet('WindowControl(searchDepth=1, ClassName="libreoffice-calc")', office.window)
    office.close()


@contextmanager
def own_window(*options):
    """A window of our own table (or list), started with the app's `options`, and its process."""
    title = unique_title("sheet")
    process = subprocess.Popen([PYTHON, SHEET_APP, "--title", title, *options], stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        yield Sheet('WindowControl(searchDepth=1, Name="%s")' % title, uia.WindowControl(searchDepth=1, Name=title),
                    process)
    finally:
        end_app(process)
        uia.WindowControl(searchDepth=1, Name=title).Disappears(10)


@pytest.fixture(scope="module")
def own_table():
    """One window of a table of our own for the module's tests."""
    with own_window() as sheet:
        yield sheet


# Each program starts once for the module.
BOTH = pytest.mark.parametrize("program", ["calc", "own_table"])


# What the window holds, before the table, in it and after it.
@pytest.mark.parametrize("program, target, kind, name", [
    ("calc", ".TableControl()", "TableControl", "Sheet Sheet1"),
    ("calc", '.MenuItemControl(Name="Format")', "MenuItemControl", "Format"),
    ("calc", '.ToolBarControl(Name="Standard")', "ToolBarControl", "Standard"),
    ("calc", '.ToolBarControl(Name="Formula Tool Bar").ComboBoxControl()', "ComboBoxControl", ""),  # the Name Box
    ("calc", '.DataItemControl(Name="B2")', "DataItemControl", "B2"),
    ("own_table", ".TableControl()", "TableControl", "Sheet"),
    ("own_table", '.ButtonControl(Name="After")', "ButtonControl", "After"),
    ("own_table", '.DataItemControl(Name="C4")', "DataItemControl", "C4"),
], ids=["calc table", "calc menu", "calc tool bar", "calc name box", "calc shown cell", "own table",
        "own button after it", "own shown cell"])
def test_what_a_spreadsheet_window_holds_is_found(pb, request, program, target, kind, name):
    sheet = request.getfixturevalue(program)
    found = pb.FindElement(sheet.expression + target, searchDelay=30000)
    assert (found.ControlType, found.Name) == (kind, name)


@BOTH
def test_the_children_of_the_sheets_table_are_the_cells_it_shows(request, program):
    table = request.getfixturevalue(program).window.TableControl()
    cells = table.GetChildren()
    assert cells[0].Name == "A1"
    assert 20 < len(cells) < 10000
    rect = table.BoundingRectangle
    assert all(rect.contains(c.BoundingRectangle.left + 1, c.BoundingRectangle.top + 1) for c in cells[::50])


@BOTH
def test_a_lookup_that_finds_nothing_in_a_spreadsheet_says_only_that(pb, request, program):
    sheet = request.getfixturevalue(program)
    with pytest.raises(LookupError) as error:
        pb.FindElement(sheet.expression + '.ButtonControl(Name="No such button")', searchDelay=2000)
    said = "No match found: " + sheet.expression + '.ButtonControl(Name="No such button")'
    # The table's cells add nothing; on a loaded machine the program may be
    # too slow for the last attempt's read, which the error then names.
    assert str(error.value) == said or (str(error.value).startswith(said + ": ")
                                        and "did not answer within" in str(error.value)), str(error.value)


# A list, and a sheet, scrolled to their last rows: the children they show lie near 2^31.
@pytest.mark.parametrize("options, control, first, last", [
    (["--list", "--scrolled"], "ListControl", "Item 2147483632", "Item 2147483647"),
    (["--scrolled"], "TableControl", "BZO1048561", "BZT1048576"),
], ids=["list", "sheet"])
def test_a_view_scrolled_to_its_last_rows_shows_them(options, control, first, last):
    with own_window(*options) as sheet:
        children = getattr(sheet.window, control)().GetChildren()
        assert (children[0].Name, children[-1].Name) == (first, last)


# Reads of the table and its window in a process of its own: a reader that asks without end would hold up every
# later call of the test's process.
READER = """
import json, sys
from qvrpa import uiautomation as uia
window = uia.WindowControl(searchDepth=1, Name=sys.argv[1])
table = window.TableControl()
reads = {
    "children": lambda: [c.Name for c in table.GetChildren()],
    "rows": lambda: [c.Name for c in table.GetRowItems()],
    "third row": lambda: table.GetRowItemIndex(table.GetRowItems()[2]),
    "absent": lambda: window.ButtonControl(Name="No such button").Exists(0),
}
print(json.dumps([reads[name]() for name in sys.argv[2:]]))
"""


def read_apart(sheet, *reads):
    """What the reads of READER named give, read while our program answers: it leaves the bus once asked for
    far more cells than any view shows."""
    reader = subprocess.Popen([PYTHON, "-c", READER, sheet.window.Name, *reads], stdout=subprocess.PIPE, text=True,
                              env=dict(os.environ, PYTHONPATH=PYTHONPATH))
    try:
        while reader.poll() is None:
            if sheet.process.poll() is not None:
                pytest.fail("the program was asked for cells without end and left the bus")
            time.sleep(0.1)
        return json.loads(reader.stdout.read())
    finally:
        end_app(reader)


# A table whose corners are its first and its last cell, and which answers no cell, or one merged cell over and
# over, for every row and column asked for.
@pytest.mark.parametrize("cells, shown", [("none", []), ("merged", ["A1"])], ids=["none", "merged"])
def test_a_table_that_answers_nothing_new_is_asked_a_bounded_number_of_times(cells, shown):
    with own_window("--cells", cells) as sheet:
        assert read_apart(sheet, "children", "absent") == [shown, False]


def test_a_sheet_that_selects_lists_the_rows_it_shows():
    # Its Selection makes it pass for a list of its rows, as Calc's does; it reports 2^20 of them.
    with own_window("--selection") as sheet:
        rows, third = read_apart(sheet, "rows", "third row")
    assert rows == ["A%d" % n for n in range(1, len(rows) + 1)] and len(rows) > 10
    assert third == 2
