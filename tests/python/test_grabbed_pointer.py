"""Real presses while another program holds the pointer grabbed, as an open
menu does: a program's menu (tests/apps/grabbing_menu.py, an override-redirect
window that grabs the pointer as toolkits' menus do) and the window manager's
root menu. The server would give the press to the menu's program wherever it
lies, so it would only close the menu: a press by element, at a point or
where the pointer is raises naming the menu, with nothing pressed and the
menu left open, and goes through once the menu is closed."""
import os
import subprocess
import time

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
    with pytest.raises(ValueError) as raised:
        PRESSES[press](qv, recorder)
    text = str(raised.value)
    assert "another program holds the pointer grabbed, and " in text and menu.words in text, text
    time.sleep(0.3)
    assert menu.is_open()
    assert recorder.events("button-press") == []


def test_a_press_goes_through_once_the_menu_is_closed(qv, recorder):
    menu = ProgramMenu()
    menu.close()
    recorder.clear()
    qv.WinMouse.Action(recorder.button, setForeground=False, **QUICK)
    recorder.wait("clicked")
