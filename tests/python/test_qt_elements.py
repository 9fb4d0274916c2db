"""Elements of a Qt5 window (tests/apps/qt_form_app.py): its type, its
check box, list, combo box and line edit, and message-mode clicks. Qt names
its actions "Toggle", "Press" and "ShowMenu", gives its lists no Selection
interface and its window the role of a plain container, marks a list's
current row focused whether or not the list has the focus, and lets its
window's accessible name differ from its title."""
import json
import os
import queue
import signal
import subprocess
import threading
import time
import uuid

import pytest

from conftest import PYTHON, REPO, end_app
from logged_apps import LoggedApp
from qvrpa import uiautomation as uia
from qvrpa._engine import native
from uia_helpers import wait_until

QT_APP = os.path.join(REPO, "tests", "apps", "qt_form_app.py")
QUICK = {"delayBefore": 0, "delayAfter": 0}


class QtForm:
    def __init__(self, *args):
        self.title = "qt form " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, QT_APP, "--title", self.title, *args], stdout=subprocess.PIPE,
                                        text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the Qt app did not start")
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.target = "WindowControl(searchDepth=1, Name='%s')" % self.title
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def close(self):
        end_app(self.process)


def qt_form_fixture(*args, scope="module"):
    """A fixture of one form, started with `args`, for each test or for the tests of a module."""
    @pytest.fixture(scope=scope)
    def form():
        app = QtForm(*args)
        yield app
        app.close()
    return form


qt_form = qt_form_fixture(scope="function")


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


def test_the_window_is_a_window_control_that_closes(qv, qt_form):
    # The README's own way to name a window, on a window whose widget is a plain QWidget.
    assert qt_form.window.Exists(10)
    assert qt_form.window.ControlTypeName == "WindowControl"
    assert qt_form.window.CheckBoxControl(Name="Agree").GetTopLevelControl().ControlTypeName == "WindowControl"
    qv.Window.Close(qt_form.target)
    assert qt_form.process.wait(10) == 0


@pytest.mark.parametrize("kind", ["CheckBoxControl", "Control"])
def test_set_check_toggles_the_check_box(WinElement, qt_form, kind):
    target = "%s.%s(Name='Agree')" % (qt_form.target, kind)
    check = qt_form.window.CheckBoxControl(Name="Agree")
    assert WinElement.GetCheck(target, **QUICK) is False
    assert WinElement.SetCheck(target, True, **QUICK) is True
    assert check.GetTogglePattern().ToggleState == 1
    assert WinElement.GetCheck(target, **QUICK) is True
    assert WinElement.SetCheck(target, False, **QUICK) is True
    assert check.GetTogglePattern().ToggleState == 0


def test_set_check_of_a_qt_menu_item_that_checks(qv, WinElement):
    """Qt 5 tells a menu item that checks from one that runs a command only while it is checked: GetCheck reads it
    and SetCheck unchecks it then; unchecked, SetCheck presses nothing that might run a command."""
    app = LoggedApp("qt_form_app.py", "--menus")
    try:
        edit = app.window.MenuItemControl(Name="Edit")
        wrap = app.window.MenuItemControl(Name="Wrap")
        qv.WinMouse.Action(edit, **QUICK)
        assert WinElement.GetCheck(wrap, **QUICK) is False
        assert WinElement.SetCheck(wrap, True, **QUICK) is False
        assert app.said() == ["shown Edit"]
        qv.WinMouse.Action(wrap, **QUICK)
        assert app.said() == ["chosen Wrap"]
        assert WinElement.GetCheck(wrap, **QUICK) is True
        assert WinElement.SetCheck(wrap, True, **QUICK) is True
        assert WinElement.SetCheck(wrap, False, **QUICK) is True
        assert app.said() == ["chosen Wrap"]
        assert WinElement.GetCheck(wrap, **QUICK) is False
    finally:
        app.close()


def test_the_list_reads_and_takes_its_selection(WinElement, qt_form):
    fruits = qt_form.window.ListControl(Name="Fruits")
    assert WinElement.GetSelect(fruits, **QUICK) is None
    # A user's click selects an item; the list has no Selection interface.
    fruits.ListItemControl(Name="Apple").Click(simulateMove=False)
    assert wait_until(lambda: WinElement.GetSelect(fruits, **QUICK) == "Apple")
    assert WinElement.GetSelect(fruits, "index", **QUICK) == 0
    WinElement.SetSelect(fruits, "Banana", **QUICK)
    assert wait_until(lambda: WinElement.GetSelect(fruits, **QUICK) == "Banana")
    WinElement.SetSelect(fruits, 2, "index", simulateType="message", **QUICK)
    assert wait_until(lambda: WinElement.GetSelect(fruits, "index", **QUICK) == 2)


def test_a_list_of_several_choices(WinElement, qt_form):
    tags = qt_form.window.ListControl(Name="Tags")
    with pytest.raises(ValueError, match="selection is more than one"):
        WinElement.GetSelect(tags, **QUICK)
    # Selecting an item already selected keeps it so, though the item's own action toggles.
    old = tags.ListItemControl(Name="old").GetSelectionItemPattern()
    old.Select(waitTime=0)
    assert old.IsSelected is True
    assert [c.Name for c in tags.GetSelectionPattern().GetSelection()] == ["old", "urgent"]


def test_the_combo_box_opens_and_takes_a_choice(WinElement, qt_form):
    combo = qt_form.window.ComboBoxControl()
    # Closed, although Qt marks its list as showing.
    assert combo.GetExpandCollapsePattern().ExpandCollapseState == 0
    WinElement.SetSelect(combo, "Blue", **QUICK)
    assert wait_until(lambda: WinElement.GetSelect(combo, **QUICK) == "Blue")
    assert combo.GetExpandCollapsePattern().ExpandCollapseState == 0


def test_values_and_message_mode_clicks_and_text(qv, WinElement, qt_form):
    name = qt_form.window.EditControl(Name="Name")
    WinElement.SetValue(name, "Ada", checkResultMethod="value", **QUICK)
    # Qt windows take synthetic X events: message mode reaches them as they are.
    qv.WinMouse.Action(qt_form.window.ButtonControl(Name="Apply"), simulateType="message", **QUICK)
    assert qt_form.lines.get(timeout=5) == "clicked"
    # Text goes in at the caret through the line edit's own text, where Qt counts a character beyond the
    # Basic Multilingual Plane as two.
    native().input.message_key_text(name.Element, qt_form.window.NativeWindowHandle, "😀b😀中", 0)
    assert name.GetValuePattern().Value == "Ada😀b😀中"



def test_message_text_goes_to_its_element_while_another_window_of_the_program_has_the_focus(qv):
    form = QtForm("--note")
    try:
        name = form.window.EditControl(Name="Name")
        note = uia.WindowControl(searchDepth=1, Name=form.title + " note").EditControl(Name="Note")
        qv.WinKeyboard.InputText(note, "", simulateType="simulate", **QUICK)
        window = form.window.NativeWindowHandle
        # Qt hands keys sent to any of its windows to the one it regards as active.
        native().input.message_key_text(name.Element, window, "abc", 0)
        with pytest.raises(TypeError, match='regards its window ".* note" as the active one.*nothing was sent$'):
            native().input.message_key_text(name.Element, window, "{Shift}x", 0)
        time.sleep(0.2)
        assert (name.GetValuePattern().Value, note.GetValuePattern().Value) == ("abc", "")
    finally:
        form.close()


def test_a_window_goes_by_its_title_as_well_as_its_accessible_name(qv):
    name = "accessible " + uuid.uuid4().hex[:8]
    form = QtForm("--name", name)
    try:
        by_title = "WindowControl(searchDepth=1, Name='%s')" % form.title
        by_name = "WindowControl(searchDepth=1, Name='%s')" % name
        assert qv.Window.GetPID(by_name) == qv.Window.GetPID(by_title) == form.process.pid
        assert qv.Window.Show(by_title, "min") is True
        assert qv.Window.Show(by_title, "restore") is True
        assert qv.Window.GetSize(by_title) == qv.Window.GetSize(by_name)
        assert qv.WinElement.GetRect("[%s]" % json.dumps({"ControlType": "WindowControl", "Name": form.title}),
                                     **QUICK) == qv.WinElement.GetRect(by_name, **QUICK)
    finally:
        form.close()


def test_the_focused_control_is_the_one_that_has_the_keyboard_focus(WinElement, qt_form):
    fruits = qt_form.window.ListControl(Name="Fruits")
    fruits.ListItemControl(Name="Banana").Click(simulateMove=False)
    assert wait_until(lambda: uia.GetFocusedControl().Name == "Banana")
    # The list keeps Banana as its current row, and Qt keeps it marked focused.
    qt_form.window.EditControl(Name="Name").Click(simulateMove=False)
    assert wait_until(lambda: uia.GetFocusedControl().ControlTypeName == "EditControl")
    assert uia.GetFocusedControl().Name == "Name"


def test_reads_of_a_busy_program_wait_within_the_commands_bounds(WinElement, qt_form):
    name = qt_form.window.EditControl(Name="Name")
    WinElement.SetValue(name, "Ada", **QUICK)
    held = next(c for c in qt_form.window.GetChildren() if c.ControlTypeName == "EditControl")
    # A program only just started: libatspi alone would wait 15 s for it.
    os.kill(qt_form.process.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        with pytest.raises(TimeoutError, match='did not answer within 2 s: EditControl "Name"'):
            WinElement.GetValue(name, searchDelay=2000, **QUICK)
        # Its own 2 s and far less than libatspi's 15 s.
        assert time.monotonic() - started < 10
        # Busy, not gone: the element is still there.
        uia.SetGlobalSearchTimeout(1)
        with pytest.raises(TimeoutError, match='EditControl "Name"'):
            name.Name
        assert held.Exists(0) is True
    finally:
        uia.SetGlobalSearchTimeout(10)
        threading.Timer(1, os.kill, (qt_form.process.pid, signal.SIGCONT)).start()
    # A program busy for a while that answers within the command's time is read.
    assert WinElement.GetValue(name, searchDelay=8000, **QUICK) == "Ada"
