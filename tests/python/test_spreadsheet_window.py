"""A spreadsheet's table reports every cell of its sheet as a child, 2^31 - 1
of them, and makes each one when asked: LibreOffice Calc as a desktop user
has it (libreoffice-calc with libreoffice-gtk3), and a table of our own that
does the same (tests/apps/sheet_table_app.py) where that office is not
installed. A search reads the table and the cells it shows, never the rest,
so that what the window holds is found, and a lookup that finds nothing says
no more than that."""
import os
import subprocess
from dataclasses import dataclass

import pytest

from conftest import PYTHON, end_app
from desktop_programs import Office
from qvrpa import uiautomation as uia
from uia_helpers import unique_title

SHEET_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "sheet_table_app.py")


@dataclass
class Sheet:
    expression: str  # the window's target expression
    window: uia.WindowControl


@pytest.fixture(scope="module")
def calc():
    """One Calc window on a throwaway profile for the module's tests."""
    if not Office.installed("calc"):
        pytest.skip("Calc's own window needs libreoffice-calc with libreoffice-gtk3, which are not installed")
    office = Office("calc")
    yield Sheet('WindowControl(searchDepth=1, ClassName="libreoffice-calc")', office.window)
    office.close()


@pytest.fixture(scope="module")
def own_table():
    """One window of a table of our own for the module's tests."""
    title = unique_title("sheet")
    process = subprocess.Popen([PYTHON, SHEET_APP, "--title", title], stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        yield Sheet('WindowControl(searchDepth=1, Name="%s")' % title, uia.WindowControl(searchDepth=1, Name=title))
    finally:
        end_app(process)
        uia.WindowControl(searchDepth=1, Name=title).Disappears(10)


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
    assert str(error.value) == "No match found: " + sheet.expression + '.ButtonControl(Name="No such button")'
