"""Typing into programs whose toolkits leave FOCUSED marks on widgets that do
not get the keys: kwrite's status bar buttons (Qt marks every widget whose
focus proxy holds the focus, and those buttons' proxy is the editor), and
atril's page thumbnail once its side pane is hidden (GTK 3 keeps the mark,
and SHOWING, of a widget hidden while it had the focus). The keys go where
the toolkit announced its focus, as xdotool's do, and the marks refuse
nothing."""
import subprocess

import pytest

from conftest import PYTHON
from desktop_programs import DesktopProgram, pdf_bytes
from uia_helpers import wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}

# Lists the FOCUSED widgets of the window named argv[1] (a part of its name),
# as pyatspi in a process of its own sees them: "role name" lines.
MARKS = """
import sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
def walk(a):
    if a.get_state_set().contains(Atspi.StateType.FOCUSED):
        print(a.get_role_name(), a.get_name())
    for i in range(a.get_child_count()):
        c = a.get_child_at_index(i)
        if c is not None:
            walk(c)
desktop = Atspi.get_desktop(0)
for app in (desktop.get_child_at_index(i) for i in range(desktop.get_child_count())):
    for frame in (app.get_child_at_index(i) for i in range(app.get_child_count()) if app is not None):
        if frame is not None and sys.argv[1] in (frame.get_name() or ""):
            walk(frame)
"""


def focused_marks(window_name):
    out = subprocess.run([PYTHON, "-c", MARKS, window_name], stdout=subprocess.PIPE, text=True, timeout=60)
    return out.stdout.splitlines()


def value_of(qv, element):
    return qv.WinElement.GetValue(element, "value", **QUICK)


@pytest.fixture(scope="module")
def kwrite():
    program = DesktopProgram("kwrite")
    yield program
    program.close()


def test_kwrite_takes_every_typing_command_beside_its_marked_status_bar(qv, kwrite):
    editor = kwrite.window.EditControl(Name="note.txt")
    marks = focused_marks("note.txt")
    assert "push button INSERT" in marks and "text note.txt" in marks, marks
    steps = [
        (lambda: qv.WinKeyboard.InputText(editor, "one", inputInterval=0, **QUICK), "one"),
        (lambda: qv.WinKeyboard.InputText(editor, "two", inputInterval=0, simulateType="simulate", **QUICK), "two"),
        (lambda: qv.WinKeyboard.PressKey(editor, "A", **QUICK), "twoa"),
        (lambda: qv.WinKeyboard.PressKey(editor, "B", simulateType="simulate", **QUICK), "twoab"),
        # Right after a real click on the editor.
        (lambda: (qv.WinMouse.Action(editor, **QUICK),
                  qv.WinKeyboard.InputText(editor, "c", clearOldText=False, inputInterval=0, **QUICK)), "twoabc"),
    ]
    for step, (act, expected) in enumerate(steps):
        act()
        assert wait_until(lambda: value_of(qv, editor) == expected, 5), (step, value_of(qv, editor))
    assert uia.GetFocusedControl().Name == "note.txt"
    # Saved, the program's own file says the same.
    qv.WinKeyboard.PressKey(editor, "S", keyModifiers=["Ctrl"], **QUICK)
    assert wait_until(lambda: open(kwrite.folder + "/note.txt").read().rstrip("\n") == "twoabc", 10)


@pytest.fixture(scope="module")
def atril(qv):
    """atril on three pages with the stale mark made: its side pane shown, a
    page thumbnail given the focus by a message-mode click, the pane hidden.
    Whether atril opens a file with the pane shown depends on the desktop (it
    shows it where file metadata is kept, as under gvfs), so the pane is read
    from atril's own View > Side Pane item before F9 turns it."""
    program = DesktopProgram("atril", files={"three.pdf": pdf_bytes(3)})
    try:
        view = program.window.MenuBarControl(searchDepth=2).MenuItemControl(searchDepth=1, Name="View")
        shown = view.MenuItemControl(searchDepth=1, Name="Side Pane").GetTogglePattern()

        def side_pane(state):
            if shown.ToggleState != state:
                qv.WinKeyboard.PressKey(program.target, "F9", simulateType="simulate", **QUICK)
            assert wait_until(lambda: shown.ToggleState == state, 10), shown.ToggleState

        side_pane(uia.ToggleState.On)
        thumbnail = program.window.ImageControl(searchDepth=12)
        assert wait_until(lambda: thumbnail.Exists(0) and thumbnail.BoundingRectangle.width() > 0, 10)
        qv.WinMouse.Action(thumbnail, simulateType="message", **QUICK)
        side_pane(uia.ToggleState.Off)
        assert wait_until(lambda: "icon " in focused_marks("three.pdf"), 10), focused_marks("three.pdf")
        yield program
    finally:
        program.close()


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_atril_takes_typing_while_its_hidden_thumbnail_keeps_the_mark(qv, atril, mode):
    entry = atril.window.EditControl(Name="page-label-entry")
    view = atril.window.DocumentControl(Name="Document View")
    qv.WinKeyboard.InputText(entry, "2{Enter}", inputInterval=0, simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, entry) == "2", 5), value_of(qv, entry)
    qv.WinKeyboard.PressKey(view, "End", simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, entry) == "3", 5), value_of(qv, entry)
    qv.WinKeyboard.PressKey(view, "Home", simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, entry) == "1", 5), value_of(qv, entry)
    assert "icon " in focused_marks("three.pdf")


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_atril_goes_to_the_page_typed_over_its_selected_number(qv, atril, mode):
    """The page entry's number, selected with Ctrl+A, is typed over as a user's keys type over it, with the old
    text kept (clearOldText=False), and Enter shows that page."""
    entry = atril.window.EditControl(Name="page-label-entry")
    view = atril.window.DocumentControl(Name="Document View")
    pages = entry.GetParentControl().TextControl(foundIndex=1)
    qv.WinKeyboard.PressKey(view, "Home", keyModifiers=["Ctrl"], simulateType=mode, **QUICK)
    assert wait_until(lambda: pages.Name == "(1 of 3)", 5), pages.Name
    qv.WinKeyboard.PressKey(entry, "A", keyModifiers=["Ctrl"], simulateType=mode, **QUICK)
    qv.WinKeyboard.InputText(entry, "3", clearOldText=False, simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, entry) == "3", 5), value_of(qv, entry)
    qv.WinKeyboard.PressKey(entry, "Enter", simulateType=mode, **QUICK)
    assert wait_until(lambda: pages.Name == "(3 of 3)", 5), pages.Name
