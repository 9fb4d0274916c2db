"""LibreOffice Calc as a desktop user has it (libreoffice-calc with
libreoffice-gtk3): its sheet's table reports every cell of the sheet as a
child, 2^31 - 1 of them, and makes each one when asked. A search reads the
table and the cells it shows, never the rest, so that what the window holds
is found, and a lookup that finds nothing says no more than that."""
import pytest

from desktop_programs import OfficeCalc

pytestmark = pytest.mark.skipif(
    not OfficeCalc.installed(),
    reason="Calc's own window needs libreoffice-calc with libreoffice-gtk3, which are not installed")

WINDOW = 'WindowControl(searchDepth=1, ClassName="libreoffice-calc")'


@pytest.fixture(scope="module")
def calc():
    """One Calc window on a throwaway profile for the module's tests."""
    office = OfficeCalc()
    yield office.window
    office.close()


# What the window holds, before the table, in it and after it.
@pytest.mark.parametrize("target, kind, name", [
    (".TableControl()", "TableControl", "Sheet Sheet1"),
    ('.MenuItemControl(Name="Format")', "MenuItemControl", "Format"),
    ('.ToolBarControl(Name="Standard")', "ToolBarControl", "Standard"),
    ('.ToolBarControl(Name="Formula Tool Bar").ComboBoxControl()', "ComboBoxControl", ""),  # the Name Box
    ('.DataItemControl(Name="B2")', "DataItemControl", "B2"),
], ids=["table", "menu", "tool bar", "name box", "shown cell"])
def test_what_a_calc_window_holds_is_found(pb, calc, target, kind, name):
    found = pb.FindElement(WINDOW + target, searchDelay=30000)
    assert (found.ControlType, found.Name) == (kind, name)


def test_the_children_of_the_sheets_table_are_the_cells_it_shows(calc):
    table = calc.TableControl()
    cells = table.GetChildren()
    assert cells[0].Name == "A1"
    assert 20 < len(cells) < 10000
    rect = table.BoundingRectangle
    assert all(rect.contains(c.BoundingRectangle.left + 1, c.BoundingRectangle.top + 1) for c in cells[::50])


def test_a_lookup_that_finds_nothing_in_calc_says_only_that(pb, calc):
    with pytest.raises(LookupError) as error:
        pb.FindElement(WINDOW + '.ButtonControl(Name="No such button")', searchDelay=2000)
    assert str(error.value) == "No match found: " + WINDOW + '.ButtonControl(Name="No such button")'
