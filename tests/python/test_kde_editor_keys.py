"""Typing into KDE's editors after menu commands that change their status bar,
and after a dialog of theirs closed. Qt announces a view's current row taking
the focus whenever the row changes, the keyboard in the view or not (Kate's
document lists, as a file opens, changes or is saved), and marks the row
FOCUSED for good; the keys go where xdotool's go, and the saved file says
they arrived. A module of its own: the editors name their windows after the
file, as another module's kwrite does."""
import pytest

from desktop_programs import DesktopProgram
from test_announced_focus import QUICK, choose
from uia_helpers import wait_until
from qvrpa import uiautomation as uia


@pytest.mark.parametrize("name, about", [("kate", "About Kate"), ("kwrite", "About KWrite")])
def test_a_kde_editor_takes_the_keys_after_a_menu_changed_its_status_bar_and_after_a_dialog(qv, name, about):
    with DesktopProgram(name) as program:
        editor = program.window.EditControl(Name="note.txt")
        qv.WinKeyboard.PressKey(editor, "End", keyModifiers=["Ctrl"], **QUICK)
        qv.WinKeyboard.InputText(editor, "one", clearOldText=False, **QUICK)
        # The line ends switched back and forth, each saved, as the status
        # bar's button of the line ends shows.
        for line, ends in enumerate(["CRLF", "LF", "CRLF"]):
            choose(qv, program, "Tools", "End of Line", "Windows/DOS" if ends == "CRLF" else "UNIX")
            assert program.window.ButtonControl(Name=ends).Exists(10), "the line ends did not change"
            qv.WinKeyboard.PressKey(editor, "S", keyModifiers=["Ctrl"], **QUICK)
            qv.WinKeyboard.InputText(editor, "x%d" % line, clearOldText=False, **QUICK)
        choose(qv, program, "Help", about)
        dialog = uia.WindowControl(searchDepth=1, Name=about)
        qv.WinMouse.Action(dialog.ButtonControl(Name="Close"), **QUICK)
        assert dialog.Disappears(10), "the dialog stayed open"
        qv.WinKeyboard.InputText(editor, "three", clearOldText=False, simulateType="simulate", **QUICK)
        qv.WinKeyboard.PressKey(editor, "S", keyModifiers=["Ctrl"], **QUICK)
        # Each save ended the text with a line end, after which the next text went.
        saved = lambda: open(program.folder + "/note.txt", "rb").read().rstrip(b"\r\n")
        assert wait_until(lambda: saved() == b"hello world\r\nsecond line\r\none\r\nx0\r\nx1\r\nx2three", 10), \
            saved()


def test_keys_into_the_editor_while_its_menu_is_open_are_refused_naming_the_menu(qv):
    """KWrite's editor takes no focus while its open menu holds the keyboard
    (xdotool's keys go to the menu then too): the refusal says so."""
    with DesktopProgram("kwrite") as program:
        editor = program.window.EditControl(Name="note.txt")
        qv.WinMouse.Action(program.window.MenuItemControl(searchDepth=3, Name="Tools"), **QUICK)
        with pytest.raises(TypeError, match="refused the keyboard focus while its program holds the keyboard for an "
                                            "open menu, which takes every key until it is closed \\(the popup window"):
            qv.WinKeyboard.InputText(editor, "x", clearOldText=False, **QUICK)
        # The first Esc closes the menu and leaves the menu bar with the keys, the second the menu bar.
        qv.WinKeyboard.Input("{Esc}{Esc}", **QUICK)
        qv.WinKeyboard.InputText(editor, "x", clearOldText=False, **QUICK)
        assert wait_until(lambda: "x" in editor.GetValuePattern().Value, 5)
