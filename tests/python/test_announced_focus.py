"""Typing into programs whose announcements of their focus say more than one
widget took it, or name one that has lost it without a word: LibreOffice
Writer announces its window's root pane after the paragraph that has the
caret as its window comes to the front, and never that the paragraph lost
the focus; Qt announces the item of a menu chosen with the pointer and, the
menu gone, never again the editor that kept the focus throughout
(SpeedCrunch, kwrite). The keys go where xdotool's go, and what each program
shows afterwards says they arrived."""
import contextlib
import os
import signal
import subprocess
import threading

import pytest

from conftest import PYTHON
from desktop_programs import DesktopProgram, Office
from test_desktop_session import _accessibility_bus_address
from uia_helpers import unique_title, wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}

# The text of Writer's document as pyatspi in a process of its own reads it:
# its paragraphs, one a line.
DOCUMENT_TEXT = """
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
def document(a, depth=0):
    if a is None or depth > 20:
        return None
    if a.get_role() == Atspi.Role.DOCUMENT_TEXT:
        return a
    for i in range(a.get_child_count()):
        found = document(a.get_child_at_index(i), depth + 1)
        if found is not None:
            return found
desktop = Atspi.get_desktop(0)
for app in (desktop.get_child_at_index(i) for i in range(desktop.get_child_count())):
    found = document(app) if app is not None and app.get_name() == "soffice" else None
    if found is not None:
        for i in range(found.get_child_count()):
            print(Atspi.Text.get_text(found.get_child_at_index(i), 0, -1))
        break
"""


def writer_text():
    out = subprocess.run([PYTHON, "-c", DOCUMENT_TEXT], stdout=subprocess.PIPE, text=True, timeout=60)
    return out.stdout.rstrip("\n")


def office(program):
    """The office's own window of `program`, for a module's tests."""
    if not Office.installed(program):
        pytest.skip("its own window needs libreoffice-%s with libreoffice-gtk3, which are not installed" % program)
    started = Office(program)
    yield started
    started.close()


@pytest.fixture(scope="module")
def writer():
    yield from office("writer")


@pytest.mark.parametrize("call, text", [
    (lambda qv, doc: qv.WinKeyboard.InputText(doc, "one", **QUICK), "one"),
    (lambda qv, doc: qv.WinKeyboard.InputText(doc, "two", simulateType="simulate", **QUICK), "two"),
    (lambda qv, doc: qv.WinKeyboard.InputText(doc, "three", simulateType="simulate", clickBeforeInput=True,
                                              **QUICK), "three"),
    (lambda qv, doc: qv.WinKeyboard.PressKey(doc, "X", **QUICK), "threex"),
    (lambda qv, doc: qv.WinKeyboard.PressKey(doc, "Y", simulateType="simulate", **QUICK), "threexy"),
    (lambda qv, doc: doc.SendKeys("{End}z"), "threexyz"),
], ids=["InputText", "InputText-simulate", "InputText-click", "PressKey", "PressKey-simulate", "SendKeys"])
def test_writer_takes_the_keys_as_its_window_comes_back_to_the_front(qv, writer, sample_app, call, text):
    # Another program's window had the focus: the call brings Writer's back.
    title = unique_title("over writer")
    sample_app(title)
    assert wait_until(lambda: getattr(uia.GetForegroundControl(), "Name", None) == title, 10)
    call(qv, writer.document)
    assert wait_until(lambda: writer_text() == text, 10), writer_text()


@pytest.fixture(scope="module")
def speedcrunch(tmp_path_factory):
    program = DesktopProgram("speedcrunch", home=tmp_path_factory.mktemp("speedcrunch"))
    yield program
    program.close()


@pytest.fixture(scope="module")
def kwrite():
    program = DesktopProgram("kwrite")
    yield program
    program.close()


def choose(qv, program, *path):
    """Chooses a menu item with the pointer, as a user does."""
    item = program.window.MenuBarControl()
    for name in path:
        item = item.MenuItemControl(Name=name)
        assert wait_until(lambda: item.Exists(0) and item.BoundingRectangle.width() > 0, 10), name
        qv.WinMouse.Action(item, **QUICK)


def test_speedcrunch_takes_the_keys_after_a_menu_chosen_with_the_pointer(qv, speedcrunch):
    # The first of its editable texts is the result display, which takes no focus.
    display = speedcrunch.window.EditControl(foundIndex=1)
    editor = speedcrunch.window.EditControl(foundIndex=2)
    qv.Clipboard.SetText("6*7")
    steps = [
        (lambda: editor.SendKeys("{Ctrl}v"), "6*7"),
        (lambda: editor.SendKeys("9{Esc}8"), "8"),
        (lambda: qv.WinKeyboard.PressKey(editor, "Esc", **QUICK), ""),
        (lambda: qv.WinKeyboard.PressKey(editor, "5", simulateType="simulate", **QUICK), "5"),
        (lambda: qv.WinKeyboard.InputText(editor, "2+3", simulateType="simulate", **QUICK), "2+3"),
    ]
    for step, (call, value) in enumerate(steps):
        choose(qv, speedcrunch, "Edit", "Clear Expression")
        call()
        assert wait_until(lambda: editor.GetValuePattern().Value == value, 5), (step, editor.GetValuePattern().Value)
    # Its own evaluation of what the keys typed.
    choose(qv, speedcrunch, "Edit", "Clear Expression")
    editor.SendKeys("{Ctrl}v{Enter}")
    assert wait_until(lambda: "= 42" in display.GetValuePattern().Value, 5), display.GetValuePattern().Value


def test_kwrite_takes_the_keys_after_a_menu_chosen_with_the_pointer(qv, kwrite):
    editor = kwrite.window.EditControl(Name="note.txt")
    calls = [
        lambda: qv.WinKeyboard.PressKey(editor, "End", keyModifiers=["Ctrl"], **QUICK),
        lambda: qv.WinKeyboard.InputText(editor, "one", clearOldText=False, **QUICK),
        lambda: qv.WinKeyboard.InputText(editor, "two", clearOldText=False, simulateType="simulate", **QUICK),
        lambda: qv.WinKeyboard.PressKey(editor, "A", simulateType="simulate", **QUICK),
        lambda: editor.SendKeys("b"),
    ]
    for call in calls:
        choose(qv, kwrite, "View", "Reset Font Size")
        call()
    # A status bar button, marked FOCUSED for the editor that Qt hands its
    # focus to, takes no keys: none go to the editor in its name.
    choose(qv, kwrite, "View", "Reset Font Size")
    with pytest.raises(TypeError, match="refused the keyboard focus"):
        qv.WinKeyboard.InputText(kwrite.window.ButtonControl(Name="INSERT"), "zz", clearOldText=False,
                                 simulateType="simulate", **QUICK)
    # The widget that has the keys, though a menu's item was announced last.
    assert uia.GetFocusedControl().Name == "note.txt"
    # Saved, the program's own file.
    qv.WinKeyboard.PressKey(editor, "S", keyModifiers=["Ctrl"], **QUICK)
    saved = lambda: open(kwrite.folder + "/note.txt").read().rstrip("\n")
    assert wait_until(lambda: saved() == "hello world\nsecond line\nonetwoab", 10), saved()


@contextlib.contextmanager
def busy_registry(seconds):
    """The accessibility registry stopped for `seconds`, as a loaded desktop leaves it waiting."""
    bus = _accessibility_bus_address(os.environ)
    done = subprocess.run(["dbus-send", "--bus=" + bus, "--print-reply=literal", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                           "string:org.a11y.atspi.Registry"], capture_output=True, text=True, check=True)
    pid = int(done.stdout.split()[-1])
    os.kill(pid, signal.SIGSTOP)
    timer = threading.Timer(seconds, os.kill, (pid, signal.SIGCONT))
    try:
        timer.start()
        yield
    finally:
        timer.cancel()
        os.kill(pid, signal.SIGCONT)


def test_speedcrunch_takes_its_keys_in_order_while_the_registry_answers_late(qv, speedcrunch):
    # Its toolkit holds each key until the accessibility registry has answered
    # for it; its Esc, a shortcut that clears the editor, acts as X gives it,
    # ahead of the keys still held.
    editor = speedcrunch.window.EditControl(foundIndex=2)
    steps = [
        lambda: editor.SendKeys("9{Esc}8"),
        lambda: qv.WinKeyboard.InputText(editor, "7{Esc}8", simulateType="simulate", **QUICK),
        lambda: (qv.WinKeyboard.InputText(editor, "7", clearOldText=False, **QUICK),
                 qv.WinKeyboard.PressKey(editor, "Esc", **QUICK), editor.SendKeys("8")),
    ]
    for step, call in enumerate(steps):
        qv.WinKeyboard.PressKey(editor, "Esc", **QUICK)
        assert wait_until(lambda: editor.GetValuePattern().Value == "", 5), step
        # Found before: the registry lists the desktop's programs.
        assert editor.Exists(0)
        with busy_registry(0.3):
            call()
        assert wait_until(lambda: editor.GetValuePattern().Value == "8", 5), (step, editor.GetValuePattern().Value)


@pytest.fixture(scope="module")
def calc():
    yield from office("calc")


def test_calc_takes_the_keys_while_a_cell_is_edited(qv, calc):
    # Typing into the sheet opens the cell's editor, which Calc lays beside
    # the table; Enter there ends the edit and moves to the next row.
    table = calc.document
    qv.WinKeyboard.InputText(table, "42", **QUICK)
    qv.WinKeyboard.PressKey(table, "Enter", **QUICK)
    qv.WinKeyboard.InputText(table, "43", clearOldText=False, simulateType="simulate", **QUICK)
    qv.WinKeyboard.PressKey(table, "Enter", simulateType="simulate", **QUICK)
    table.SendKeys("44{Enter}")

    def column():
        # Calc makes a cell's element anew as an edit of it ends, which on a
        # loaded machine may come between the listing and the read: the cell
        # is looked up again with the next listing, as a robot would.
        try:
            return {c.Name: c.GetValuePattern().Value for c in table.GetChildren()
                    if c.Name in ("A1", "A2", "A3", "A4")}
        except LookupError:
            return None
    assert wait_until(lambda: column() == {"A1": "42", "A2": "43", "A3": "44", "A4": ""}, 30), column()
