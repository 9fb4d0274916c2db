"""Scaled screens: GTK 3 with GDK_SCALE and Qt 5 with QT_SCALE_FACTOR count
in their own logical pixels, the screen's divided by the scale, and report
their elements so. Rectangles, and the real clicks placed by them, must be in
the screen's pixels: the program's own allocation times the scale, counted
from the X window that shows it (tests/apps/placement_app.py)."""
import os
import queue
import subprocess
import threading
import uuid

import pytest

from conftest import PYTHON, REPO, end_app
from form_app_helpers import xview  # noqa: F401
from qvrpa import uiautomation as uia

APP = os.path.join(REPO, "tests", "apps", "placement_app.py")
QUICK = {"delayBefore": 0, "delayAfter": 0}
SCALE = 2
SCALED = {"GTK 3": ("gtk", {"GDK_SCALE": str(SCALE)}), "Qt 5": ("qt", {"QT_SCALE_FACTOR": str(SCALE)})}


class PlacementApp:
    def __init__(self, toolkit, env):
        self.title = "placement " + uuid.uuid4().hex[:8]
        # An odd corner, so that the program's rounding to its own pixels shows.
        self.process = subprocess.Popen([PYTHON, APP, "--toolkit", toolkit, "--title", self.title,
                                         "--x", "101", "--y", "67"],
                                        stdout=subprocess.PIPE, text=True, env=dict(os.environ, **env))
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.button_place = self.said("button")
        self.said("ready")
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.split())

    def said(self, word):
        """The numbers of the next line that begins with `word`."""
        while True:
            try:
                line = self.lines.get(timeout=20)
            except queue.Empty:
                raise AssertionError("the program did not say " + word) from None
            if line[0] == word:
                return [int(n) for n in line[1:]]

    def close(self):
        end_app(self.process)


@pytest.fixture(params=list(SCALED))
def app(request):
    program = PlacementApp(*SCALED[request.param])
    yield program
    program.close()


def screen_rect(qv, control):
    r = qv.WinElement.GetRect(control, "screen", **QUICK)
    return r["x"], r["y"], r["width"], r["height"]


def scaled(origin, place):
    """Where the program's own place (x, y, width, height) inside an X window at `origin` lies on the screen."""
    x, y, width, height = place
    return origin[0] + x * SCALE, origin[1] + y * SCALE, width * SCALE, height * SCALE


def near(rect, expected):
    return all(abs(a - b) <= 1 for a, b in zip(rect, expected))


def test_rectangles_and_real_clicks_of_elements_are_in_the_screens_pixels(qv, app, xview):
    button = app.window.ButtonControl(Name="Press me")
    assert button.Exists(10)
    client = xview.client_rect(app.window.NativeWindowHandle)
    rect = screen_rect(qv, button)
    assert near(rect, scaled(client[:2], app.button_place)), (rect, client, app.button_place)
    qv.WinMouse.Action(button, **QUICK)
    assert app.said("clicked") == []

    qv.WinMouse.Action(app.window.MenuItemControl(Name="File"), **QUICK)
    item = app.window.MenuItemControl(Name="Open")
    place = app.said("item")
    rect = screen_rect(qv, item)
    menus = xview.popup_rects(app.process.pid)
    assert any(near(rect, scaled(menu[:2], place)) for menu in menus), (rect, menus, place)
    qv.WinMouse.Action(item, **QUICK)
    assert app.said("open") == []
