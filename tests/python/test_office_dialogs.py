"""LibreOffice Calc's dialogs, as a robot goes through them. Its Save
dialog: a GTK 3 file chooser in a window of its own, which the office runs
in a modal loop of GTK's while widgets come and go under it. The robot waits
for the dialog's Name field (an entry without a name of its own, labelled
"Name:" beside it), types the file's name there and presses Enter; the book
is then on disk and Calc still runs. A robot that searches the dialog over
and over, by a part of its file type combo box's name, leaves Calc running
too. Format Cells and Save As, each filled in and closed, and a cell read
right after, many times: the office keeps running, though its bridge holds
objects that the closed dialog freed. One office serves every case, reached
through the accessibility bus, where a monitor sees what the lookups ask it."""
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
FORMAT_CELLS = 'WindowControl(searchDepth=1, Name="Format Cells")'
FIRST_CELL = 'WindowControl(searchDepth=1, ClassName="libreoffice-calc").DataItemControl(Name="A1")'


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
    # The office's bridge can walk its cache into an object that is gone, and
    # the office ends: the lookup never asks for the cache.
    assert "GetItems" not in members(calls)
    saved = os.path.join(str(tmp_path), "book.ods")
    qv.WinKeyboard.InputText(NAME_FIELD, saved, searchDelay=30000, **QUICK)
    qv.WinKeyboard.PressKey(NAME_FIELD, "Enter", searchDelay=30000, **QUICK)
    assert wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 60), os.listdir(str(tmp_path))
    assert uia.WindowControl(searchDepth=1, Name="Save").Disappears(60), "the dialog stayed open"
    assert office_runs(calc), "Calc ended"


# A robot that reads the dialog before it picks a file type: the combo box by a part of the name it shows (the
# type chosen), and by a part that no combo box shows, which reads every widget of the dialog, its hidden list
# of types included. The first searches run while the office still builds the dialog.
@pytest.mark.parametrize("part, found", [("ODF Spreadsheet", True), ("Excel 2007", False)], ids=["shown", "absent"])
def test_calcs_save_dialog_searched_many_times_by_part_of_a_combo_boxs_name(qv, calc, monitor, part, found):
    dialog = uia.WindowControl(searchDepth=1, Name="Save")

    def searches():
        for _ in range(8):
            combo = dialog.ComboBoxControl(SubName=part)
            assert combo.Exists(30 if found else 1) is found
            if found:
                assert part in combo.Name

    for _ in range(3):
        assert office_runs(calc), "Calc ended"
        assert not dialog.Exists(0)
        qv.WinKeyboard.Press("S", keyModifiers=["Ctrl", "Shift"], **QUICK)
        try:
            calls = monitor.calls_during(searches)
            # The bridge's answer to it takes every object it keeps, one gone among them.
            assert "GetItems" not in members(calls)
            assert office_runs(calc), "Calc ended while its Save dialog was searched"
        finally:
            if office_runs(calc) and dialog.Exists(0):
                qv.WinKeyboard.Press("Esc", **QUICK)
        assert dialog.Disappears(60), "the dialog stayed open"
    assert office_runs(calc), "Calc ended"


def format_cells(qv, turn, folder):
    """Format > Cells filled in for the selected cell: a category chosen, the format code read (the one the turn
    before wrote) and written, the thousands separator set, then OK. The dialog."""
    qv.WinKeyboard.Press("1", keyModifiers=["Ctrl"], **QUICK)
    qv.WinElement.Wait(FORMAT_CELLS, "show", searchDelay=60000, **QUICK)
    code = FORMAT_CELLS + '.EditControl(Name="Format Code")'
    if turn > 0:
        assert qv.WinElement.GetValue(code, **QUICK) == "0." + "0" * turn
    qv.WinMouse.Action(FORMAT_CELLS + '.DataItemControl(Name="%s")' % ("Number", "Currency")[turn % 2], **QUICK)
    qv.WinElement.SetCheck(FORMAT_CELLS + '.CheckBoxControl(Name="Thousands separator")', turn % 2 == 1, **QUICK)
    qv.WinElement.SetValue(code, "0." + "0" * (turn + 1), **QUICK)
    qv.WinMouse.Action(FORMAT_CELLS + '.ButtonControl(Name="OK")', **QUICK)
    return FORMAT_CELLS


def save_as(qv, turn, folder):
    """File > Save As: the name read, a new one written, and saved. The dialog."""
    qv.WinKeyboard.Press("S", keyModifiers=["Ctrl", "Shift"], **QUICK)
    qv.WinElement.Wait(NAME_FIELD, "show", searchDelay=60000, **QUICK)
    saved = os.path.join(folder, "book%d.ods" % turn)
    assert qv.WinElement.GetValue(NAME_FIELD, **QUICK) != saved
    qv.WinElement.SetValue(NAME_FIELD, saved, **QUICK)
    qv.WinKeyboard.PressKey(NAME_FIELD, "Enter", **QUICK)
    assert wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 60), os.listdir(folder)
    return 'WindowControl(searchDepth=1, Name="Save")'


# The office's accessibility bridge keeps objects that a closed dialog has
# freed, and reaches them in its answer to the one request that reads all it
# keeps: seconds after the dialog closed as much as at once. A robot reads a
# cell as soon as the dialog has gone.
@pytest.mark.parametrize("dialog", [format_cells, save_as], ids=["Format Cells", "Save As"])
def test_a_cell_is_read_right_after_a_dialog_of_calc_closes(qv, calc, monitor, tmp_path, dialog):
    assert office_runs(calc)
    qv.WinKeyboard.Press("Home", keyModifiers=["Ctrl"], **QUICK)
    qv.WinKeyboard.Input("42", **QUICK)
    qv.WinKeyboard.Press("Enter", **QUICK)
    qv.WinKeyboard.Press("Home", keyModifiers=["Ctrl"], **QUICK)

    def turns():
        for turn in range(4):
            qv.WinElement.Wait(dialog(qv, turn, str(tmp_path)), "hide", searchDelay=60000, **QUICK)
            assert qv.WinElement.GetValue(FIRST_CELL, searchDelay=30000, **QUICK) == "42"
            assert office_runs(calc), "Calc ended after turn %d" % turn

    calls = monitor.calls_during(turns)
    assert "GetItems" not in members(calls)
    assert office_runs(calc), "Calc ended"
