"""Real presses while another program holds the pointer grabbed, as an open
menu does: a program's menu (tests/apps/grabbing_menu.py, an override-redirect
window that grabs the pointer as toolkits' menus do) and the window manager's
root menu. The server would give the press to the menu's program wherever it
lies, so it would only close the menu: a press by element, at a point or
where the pointer is raises naming the menu, with nothing pressed and the
menu left open, and goes through once the menu is closed. A press into the
program that holds the grab (the next menu of its menu bar, a choice of a
list that Swing draws inside its frame) goes out as a person's."""
import os
import subprocess
import threading
import time
import uuid

import pytest
from Xlib import X, XK, display
from Xlib.ext import xtest

from conftest import PYTHON, REPO, end_app
from form_app_helpers import Recorder
from uia_helpers import wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
MENU_AT = (900, 600)


def held_elsewhere():
    """Whether some client holds the pointer grabbed, asked as the engine asks."""
    d = display.Display()
    try:
        status = d.screen().root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                              X.CurrentTime)
        if status == X.GrabSuccess:
            d.ungrab_pointer(X.CurrentTime)
        d.sync()
        return status == X.AlreadyGrabbed
    finally:
        d.close()


class ProgramMenu:
    """The stand-in menu of another program; closed by ending it."""

    def __init__(self):
        self.process = subprocess.Popen([PYTHON, os.path.join(REPO, "tests", "apps", "grabbing_menu.py"),
                                         "--x", str(MENU_AT[0]), "--y", str(MENU_AT[1])],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.words = 'the popup window "grabbing menu" of process %d' % self.process.pid

    def is_open(self):
        return self.process.poll() is None

    def close(self):
        end_app(self.process)


class RootMenu:
    """The window manager's menu of the root window, opened by a right click on the root."""

    def __init__(self):
        self.display = display.Display()
        self.display.screen().root.warp_pointer(*MENU_AT)
        for kind in (X.ButtonPress, X.ButtonRelease):
            xtest.fake_input(self.display, kind, 3)
        self.display.sync()
        assert wait_until(held_elsewhere, 5), "the root menu did not open"
        self.words = "(%d, %d, " % MENU_AT

    def is_open(self):
        return held_elsewhere()

    def close(self):
        code = self.display.keysym_to_keycode(XK.XK_Escape)
        for kind in (X.KeyPress, X.KeyRelease):
            xtest.fake_input(self.display, kind, code)
        self.display.sync()
        wait_until(lambda: not held_elsewhere(), 5)
        self.display.close()


@pytest.fixture(scope="module")
def recorder(qv):
    app = Recorder(x=60, y=60)
    yield app
    app.close()


@pytest.fixture(params=["another program's menu", "the window manager's root menu"])
def menu(request, recorder):
    recorder.window.SetActive(waitTime=0.3)
    recorder.clear()
    opened = (ProgramMenu if request.param.startswith("another") else RootMenu)()
    yield opened
    opened.close()


def button_middle(recorder):
    r = recorder.button.BoundingRectangle
    return (r.left + r.right) // 2, (r.top + r.bottom) // 2


PRESSES = {
    "by element": lambda qv, recorder: qv.WinMouse.Action(recorder.button, setForeground=False, **QUICK),
    "at a point": lambda qv, recorder: uia.Click(*button_middle(recorder), waitTime=0),
    "where the pointer is": lambda qv, recorder: (uia.MoveTo(*button_middle(recorder), waitTime=0),
                                                  qv.WinMouse.Click(**QUICK)),
}


@pytest.mark.parametrize("press", list(PRESSES))
def test_a_press_under_a_menu_that_holds_the_pointer_raises_naming_it(qv, recorder, menu, press):
    before = uia.GetCursorPos()
    with pytest.raises(ValueError) as raised:
        PRESSES[press](qv, recorder)
    text = str(raised.value)
    assert "another program holds the pointer grabbed, and " in text and menu.words in text, text
    if press != "where the pointer is":
        # Refused before the pointer went there: it would have switched a menu bar's menus.
        assert uia.GetCursorPos() == before
    time.sleep(0.3)
    assert menu.is_open()
    assert recorder.events("button-press") == []


def test_a_press_goes_through_once_the_menu_is_closed(qv, recorder):
    menu = ProgramMenu()
    menu.close()
    recorder.clear()
    qv.WinMouse.Action(recorder.button, setForeground=False, **QUICK)
    recorder.wait("clicked")


# --- presses into the program that holds the grab ----------------------------------------------

SWING_FORM = os.path.join(REPO, "tests", "apps", "SwingForm.java")
JAVA_HOME = "/usr/lib/jvm/java-17-openjdk-amd64"
ATK_WRAPPER = "/usr/share/java/java-atk-wrapper.jar"


class LoggedProgram:
    """A test program started with `command`, its window titled `title`, and
    the lines it prints as they come."""

    def __init__(self, command, title):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.lines = []
        threading.Thread(target=self.read, daemon=True).start()
        self.window = uia.WindowControl(searchDepth=1, Name=title)
        assert self.window.Exists(20)

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def said(self, line, seconds=10):
        return wait_until(lambda: line in self.lines, seconds)

    def close(self):
        end_app(self.process)


def gtk_menus(tmp_path, title):
    return [PYTHON, os.path.join(REPO, "tests", "apps", "sample_app.py"), "--edit-menu", "--title", title]


def qt_menus(tmp_path, title):
    return [PYTHON, os.path.join(REPO, "tests", "apps", "qt_form_app.py"), "--menus", "--title", title]


def swing_form(tmp_path, title, *options):
    """Compiled here; with the accessibility bridge on, which Java leaves off. `options`: the form's own
    (tests/apps/SwingForm.java)."""
    java_bin = os.path.join(JAVA_HOME, "bin")
    if not os.path.exists(os.path.join(java_bin, "javac")) or not os.path.exists(ATK_WRAPPER):
        pytest.skip("OpenJDK 17 and its accessibility bridge (libatk-wrapper-java-jni) are not installed")
    subprocess.run([os.path.join(java_bin, "javac"), "-d", str(tmp_path), SWING_FORM], check=True)
    return [os.path.join(java_bin, "java"),
            "-Djavax.accessibility.assistive_technologies=org.GNOME.Accessibility.AtkWrapper",
            "-cp", ATK_WRAPPER + os.pathsep + str(tmp_path), "SwingForm", title, *options]


PROGRAMS = {"GTK 3": gtk_menus, "Qt 5": qt_menus, "Swing": swing_form}


@pytest.fixture(params=list(PROGRAMS))
def program(request, tmp_path):
    title = "own grab %s %s" % (request.param, uuid.uuid4().hex[:8])
    started = LoggedProgram(PROGRAMS[request.param](tmp_path, title), title)
    yield started
    started.close()


def test_a_click_along_a_menu_bar_opens_the_next_menu(qv, program):
    """With its File menu open the program holds the pointer grabbed: the
    press on Edit goes to it, as a person's, and opens Edit."""
    qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
    assert program.said("shown File"), program.lines
    qv.WinMouse.Action(program.window.MenuItemControl(Name="Edit"), **QUICK)
    assert program.said("shown Edit"), program.lines


@pytest.mark.parametrize("path", [("File", "Open"), ("Edit", "Insert", "Date")])
def test_an_item_of_a_menu_drawn_inside_its_frame_is_chosen(qv, tmp_path, path):
    """Swing's bridge reports an open menu's items from the place of the menu
    they open from, over the menu bar, and its popup menu where it shows: the
    press goes to the item where it shows, through a submenu too, and the
    program chooses it."""
    title = "own grab menu " + uuid.uuid4().hex[:8]
    form = LoggedProgram(swing_form(tmp_path, title), title)
    try:
        item = form.window.MenuBarControl()
        for name in path:
            item = item.MenuItemControl(Name=name)
            assert wait_until(lambda: item.Exists(0) and item.BoundingRectangle.width() > 0, 10), name
            qv.WinMouse.Action(item, **QUICK)
        assert form.said("chosen " + path[-1]), form.lines
    finally:
        form.close()


def test_a_choice_of_a_list_drawn_inside_its_frame_is_clicked(qv, tmp_path):
    """Swing draws a combo box's open list inside its own frame, with no
    window of its own over it, and holds the pointer grabbed meanwhile."""
    title = "own grab list " + uuid.uuid4().hex[:8]
    form = LoggedProgram(swing_form(tmp_path, title), title)
    try:
        combo = form.window.ComboBoxControl()
        qv.WinMouse.Action(combo, **QUICK)
        france = combo.Control(Name="France")
        assert wait_until(lambda: france.Exists(0) and france.BoundingRectangle.width() > 0, 10)
        qv.WinMouse.Action(france, **QUICK)
        assert form.said("selected France"), form.lines
    finally:
        form.close()
