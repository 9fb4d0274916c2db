"""Typing into programs right after a menu command chosen with the pointer
changed their status bar or tool bar, and after a dialog of theirs closed:
the keys go where xdotool's go, and the program's own state says they
arrived (SpeedCrunch's result, the page Okular shows, Writer's paragraph,
Calc's cells). Kate and kwrite have their own module
(test_kde_editor_keys.py)."""
import pytest

from desktop_programs import DesktopProgram, pdf_bytes
from test_announced_focus import QUICK, choose, office, writer_text
from uia_helpers import wait_until
from qvrpa import uiautomation as uia


def close_dialog(qv, name, button):
    dialog = uia.WindowControl(searchDepth=1, Name=name)
    assert dialog.Exists(20), [w.Name for w in uia.GetRootControl().GetChildren()]
    qv.WinMouse.Action(dialog.ButtonControl(Name=button), **QUICK)
    assert dialog.Disappears(20), "the dialog stayed open"


def test_speedcrunch_takes_the_keys_after_its_result_format_changed_and_a_dialog(qv, tmp_path):
    with DesktopProgram("speedcrunch", home=tmp_path) as program:
        display = program.window.EditControl(foundIndex=1)
        editor = program.window.EditControl(foundIndex=2)
        # The status bar, shown by the menu, names the result format that the next command changes.
        choose(qv, program, "View", "Status Bar")
        choose(qv, program, "Settings", "Result Format", "Hexadecimal")
        qv.WinKeyboard.InputText(editor, "255", **QUICK)
        qv.WinKeyboard.PressKey(editor, "Enter", **QUICK)
        assert wait_until(lambda: "0xFF" in display.GetValuePattern().Value, 5), display.GetValuePattern().Value
        choose(qv, program, "Settings", "Result Format", "Octal")
        editor.SendKeys("6*7{Enter}")
        assert wait_until(lambda: "= 0o52" in display.GetValuePattern().Value, 5), display.GetValuePattern().Value
        choose(qv, program, "Help", "About SpeedCrunch")
        close_dialog(qv, "About SpeedCrunch", "Close")
        qv.WinKeyboard.InputText(editor, "2+3", simulateType="simulate", **QUICK)
        qv.WinKeyboard.PressKey(editor, "Enter", simulateType="simulate", **QUICK)
        assert wait_until(lambda: "= 0o5" in display.GetValuePattern().Value, 5), display.GetValuePattern().Value


@pytest.fixture
def writer():
    yield from office("writer")


def test_writer_takes_the_keys_after_its_tool_bar_changed_and_a_dialog(qv, writer):
    # Bold, as its tool bar's button shows it.
    choose(qv, writer, "Format", "Text", "Bold")
    qv.WinKeyboard.InputText(writer.document, "one", **QUICK)
    choose(qv, writer, "Format", "Text", "Bold")
    qv.WinKeyboard.PressKey(writer.document, "X", **QUICK)
    choose(qv, writer, "Format", "Character...")
    close_dialog(qv, "Character", "Cancel")
    qv.WinKeyboard.InputText(writer.document, "two", clearOldText=False, simulateType="simulate", **QUICK)
    assert wait_until(lambda: writer_text() == "onextwo", 10), writer_text()


@pytest.fixture
def calc():
    yield from office("calc")


def test_calc_takes_the_keys_after_its_tool_bar_changed_and_a_dialog(qv, calc):
    # Looked up for each command, as a robot's target is: Calc may put a new
    # table in place of the sheet's when its window's layout changes.
    def table():
        return calc.window.TableControl()
    choose(qv, calc, "Format", "Text", "Bold")
    qv.WinKeyboard.InputText(table(), "42", **QUICK)
    qv.WinKeyboard.PressKey(table(), "Enter", **QUICK)
    choose(qv, calc, "Format", "Cells...")
    close_dialog(qv, "Format Cells", "Cancel")
    table().SendKeys("43{Enter}")

    def column():
        return {c.Name: c.GetValuePattern().Value for c in table().GetChildren() if c.Name in ("A1", "A2", "A3")}
    assert wait_until(lambda: column() == {"A1": "42", "A2": "43", "A3": ""}, 5), column()


def test_okular_takes_the_keys_after_its_zoom_changed_and_a_dialog(qv):
    with DesktopProgram("okular", files={"three.pdf": pdf_bytes(3)}) as program:
        # The page view, which has the keys as Okular starts and which they scroll, and the page bar's
        # number, which says where it is.
        view = uia.GetFocusedControl()
        assert view.ControlTypeName == "PaneControl", (view.ControlTypeName, view.Name)
        page = program.window.EditControl(foundIndex=2)
        zoom = program.window.ComboBoxControl(foundIndex=1)
        for fit, key, shown in [("Fit Page", "End", "3"), ("Fit Width", "Home", "1")]:
            # The tool bar's zoom box shows the fit chosen by the menu.
            choose(qv, program, "View", fit)
            assert wait_until(lambda: zoom.GetValuePattern().Value == fit, 10), zoom.GetValuePattern().Value
            qv.WinKeyboard.PressKey(view, key, keyModifiers=["Ctrl"], **QUICK)
            assert wait_until(lambda: page.GetValuePattern().Value == shown, 10), (fit, page.GetValuePattern().Value)
        choose(qv, program, "Help", "About Okular")
        close_dialog(qv, "About Okular", "Close")
        qv.WinKeyboard.PressKey(view, "End", keyModifiers=["Ctrl"], simulateType="simulate", **QUICK)
        assert wait_until(lambda: page.GetValuePattern().Value == "3", 10), page.GetValuePattern().Value


OWN_MENU = "the element refused the keyboard focus while its program holds the keyboard for an open menu"


def test_writer_refuses_keys_into_its_document_under_its_open_menu(qv, writer):
    """Writer's document keeps its focus mark while the office's menu is
    open, and the menu holds the keyboard grabbed: keys typed into the
    document, in either mode, would go to the menu's items. Refused with
    nothing typed and the menu left open; typed once Escape closed it."""
    qv.WinKeyboard.InputText(writer.document, "start", simulateType="simulate", **QUICK)
    assert wait_until(lambda: writer_text() == "start", 10), writer_text()
    choose(qv, writer, "Edit")
    calls = [
        lambda: qv.WinKeyboard.InputText(writer.document, " end", clearOldText=False, simulateType="simulate",
                                         **QUICK),
        lambda: qv.WinKeyboard.InputText(writer.document, " end", clearOldText=False, **QUICK),
        lambda: qv.WinKeyboard.PressKey(writer.document, "Home", simulateType="simulate", **QUICK),
        lambda: writer.document.SendKeys("X"),
    ]
    for step, call in enumerate(calls):
        with pytest.raises(TypeError) as raised:
            call()
        assert OWN_MENU in str(raised.value), (step, str(raised.value))
    assert writer_text().lower() == "start"
    qv.WinKeyboard.Input("{Esc}", simulateType="simulate", **QUICK)
    qv.WinKeyboard.InputText(writer.document, " end", clearOldText=False, simulateType="simulate", **QUICK)
    assert wait_until(lambda: writer_text().lower() == "start end", 10), writer_text()
