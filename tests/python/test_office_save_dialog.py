"""LibreOffice Calc's Save dialog, as a robot saves a book through it: a GTK 3
file chooser in a window of its own, which the office runs in a modal loop
of GTK's while widgets come and go under it. The robot waits for the
dialog's Name field (an entry without a name of its own, labelled "Name:"
beside it), types the file's name there and presses Enter; the book is then
on disk and Calc still runs. One office serves every case, reached through
the accessibility bus, where a monitor sees what the lookups ask it."""
import os

import pytest

from desktop_programs import Office, office_on_the_bus
from qvrpa import uiautomation as uia
# The fixture `monitor` too: a monitor on the accessibility bus for a test.
from test_lookup_round_trips import members, monitor  # noqa: F401
from uia_helpers import wait_until

pytestmark = pytest.mark.skipif(
    not Office.installed("calc"),
    reason="Calc's own windows need libreoffice-calc and libreoffice-gtk3 (a headless office shows none)")

QUICK = {"delayBefore": 0, "delayAfter": 0}
NAME_FIELD = 'WindowControl(searchDepth=1, Name="Save").EditControl(Name="Name")'


@pytest.fixture(scope="module")
def calc(tmp_path_factory):
    office = office_on_the_bus("calc", str(tmp_path_factory.mktemp("calc")))
    yield office
    office.close()


def office_runs(office):
    return office.process.poll() is None and uia.WindowControl(searchDepth=1, ClassName=office.class_name).Exists(0)


def open_and_close_format_cells(qv):
    qv.WinKeyboard.Press("1", keyModifiers=["Ctrl"], **QUICK)
    dialog = uia.WindowControl(searchDepth=1, Name="Format Cells")
    assert dialog.Exists(60), [w.Name for w in uia.GetRootControl().GetChildren()]
    qv.WinMouse.Action(dialog.ButtonControl(Name="Cancel"), **QUICK)
    assert dialog.Disappears(60), "Format Cells stayed open"


# What the robot did before it asked for the dialog: the dialog's window is
# built while that of Format Cells has just gone, or straight from the sheet.
@pytest.mark.parametrize("before", [open_and_close_format_cells, lambda qv: None],
                         ids=["after Format Cells", "from the sheet"])
def test_a_book_is_saved_through_the_name_field_of_calcs_save_dialog(qv, calc, monitor, tmp_path, before):
    assert office_runs(calc)
    qv.WinKeyboard.InputText(calc.window.TableControl(), "42", **QUICK)
    qv.WinKeyboard.Press("Enter", **QUICK)
    before(qv)
    qv.WinKeyboard.Press("S", keyModifiers=["Ctrl", "Shift"], **QUICK)
    # The first look may come while the office still builds the dialog.
    calls = monitor.calls_during(lambda: qv.WinElement.Wait(NAME_FIELD, searchDelay=60000, **QUICK))
    # Inside the dialog's loop ATK's bridge can walk its cache into an object
    # that is gone, and the office ends: the lookup never asks for the cache.
    assert "GetItems" not in members(calls)
    saved = os.path.join(str(tmp_path), "book.ods")
    qv.WinKeyboard.InputText(NAME_FIELD, saved, searchDelay=30000, **QUICK)
    qv.WinKeyboard.PressKey(NAME_FIELD, "Enter", searchDelay=30000, **QUICK)
    assert wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 60), os.listdir(str(tmp_path))
    assert uia.WindowControl(searchDepth=1, Name="Save").Disappears(60), "the dialog stayed open"
    assert office_runs(calc), "Calc ended"
