"""A click is a press and a release at one point with nothing between, as a
person's is: a canvas that paints what button 1 strokes (a pencil tool, a
slider that moves by the pixel, a curve editor) paints one dot for it, never
a line. The GTK recorder's pad and a Tk canvas of our own, which compresses
no motion, log every motion they get with button 1 down; each click and
double click, by element, at a point and where the pointer is, must show
none between its first press and its last release."""
import json
import os
import subprocess
import threading
import time
import uuid

import numpy as np
import pytest

from conftest import PYTHON, REPO, SampleApp, end_app
from form_app_helpers import Recorder, xview  # noqa: F401
from image_helpers import save_png
from uia_helpers import wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
TK_CANVAS = os.path.join(REPO, "tests", "apps", "tk_canvas_app.py")


class TkCanvas:
    """The Tk canvas's presses, motions with button 1 down and releases, as it logs them."""

    def __init__(self, x, y):
        self.process = subprocess.Popen([PYTHON, TK_CANVAS, "--title", "canvas " + uuid.uuid4().hex[:8],
                                         "--x", str(x), "--y", str(y)], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.origin = (x, y)
        self.lock = threading.Lock()
        self.logged = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.logged.append(json.loads(line))

    def point(self, dx, dy):
        return self.origin[0] + dx, self.origin[1] + dy

    def clear(self):
        with self.lock:
            self.logged.clear()

    def strokes(self):
        """(kind, x, y) of each press, motion with button 1 down and release."""
        with self.lock:
            return [(e["type"], e["x_root"], e["y_root"]) for e in self.logged]

    def close(self):
        end_app(self.process)


class GtkPad:
    """The recorder's pad: the same from its own log of GTK's events."""

    KINDS = {"button-press": "press", "button-release": "release", "motion": "motion"}

    def __init__(self, x, y):
        self.rec = Recorder(x=x, y=y)
        self.element = self.rec.pad

    def point(self, dx, dy):
        rect = self.element.BoundingRectangle
        return rect.left + dx, rect.top + dy

    def clear(self):
        self.rec.clear()

    def strokes(self):
        return [(self.KINDS[e["type"]], e["x_root"], e["y_root"]) for e in self.rec.events()
                if e["type"] in ("button-press", "button-release")
                or (e["type"] == "motion" and "button1" in e["state"])]

    def close(self):
        self.rec.close()


@pytest.fixture(scope="module", params=["GTK 3 pad", "Tk canvas"])
def canvas(request):
    made = (GtkPad if request.param.startswith("GTK") else TkCanvas)(300, 200)
    yield made
    made.close()


def element_of(canvas):
    if not hasattr(canvas, "element"):
        pytest.skip("Tk tells the accessibility bus of no element")
    return canvas.element


def action(clicks):
    """WinMouse.Action on the canvas at the point: a double click holds each press 0.05 s."""
    def command(qv, canvas, x, y):
        element = element_of(canvas)
        rect = element.BoundingRectangle
        qv.WinMouse.Action(element, clickType="dblclick" if clicks == 2 else "click", setForeground=False,
                           cursorPosition="topLeft", cursorOffsetX=x - rect.left, cursorOffsetY=y - rect.top,
                           **QUICK)
    return command


def control_double_click(qv, canvas, x, y):
    """Both clicks at once, with no hold."""
    element = element_of(canvas)
    rect = element.BoundingRectangle
    element.DoubleClick(x - rect.left, y - rect.top, simulateMove=False, waitTime=0)


def where_the_pointer_is(clicks):
    def command(qv, canvas, x, y):
        uia.MoveTo(x, y, moveSpeed=0, waitTime=0)
        qv.WinMouse.Click(clickType="dblclick" if clicks == 2 else "click", **QUICK)
    return command


COMMANDS = {
    "WinMouse.Action": (action(1), 1),
    "WinMouse.Action double click": (action(2), 2),
    "Control.DoubleClick": (control_double_click, 2),
    "uia.Click at a point": (lambda qv, canvas, x, y: uia.Click(x, y, waitTime=0), 1),
    "WinMouse.Click where the pointer is": (where_the_pointer_is(1), 1),
    "WinMouse.Click double click where the pointer is": (where_the_pointer_is(2), 2),
}


@pytest.mark.parametrize("name", list(COMMANDS))
def test_a_click_presses_and_releases_at_one_point_with_no_stroke_between(qv, canvas, name):
    command, clicks = COMMANDS[name]
    x, y = canvas.point(50, 30)
    uia.MoveTo(*canvas.point(120, 90), moveSpeed=0, waitTime=0)
    canvas.clear()
    command(qv, canvas, x, y)
    assert wait_until(lambda: [s[0] for s in canvas.strokes()].count("release") >= clicks, 5), canvas.strokes()
    strokes = canvas.strokes()
    first = next(i for i, s in enumerate(strokes) if s[0] == "press")
    assert strokes[first:] == [("press", x, y), ("release", x, y)] * clicks, strokes


def test_a_gtk_button_looks_after_an_image_click_as_after_xdotools_click(qv, tmp_path, xview):
    """A screen check after a click sees what a person's click leaves: the button's picture, taken with the
    pointer away, is found before and after Image.Click of it, and the button shows the same pixels then as
    after xdotool's click at the same point."""
    app = SampleApp("button look " + uuid.uuid4().hex[:8])
    try:
        window = "WindowControl(searchDepth=1, Name='%s')" % app.title
        ok = uia.WindowControl(searchDepth=1, Name=app.title).ButtonControl(Name="OK")
        assert ok.Exists(10)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        r = qv.WinElement.GetRect(ok, "screen", **QUICK)
        rect = (r["x"], r["y"], r["width"], r["height"])
        grab = lambda: np.array(xview.grab(*rect), dtype=np.uint8)
        before = settled(grab)
        picture = save_png(tmp_path / "ok.png", before[:, :, ::-1])
        found = lambda: qv.Image.Exists(picture, window, setForeground=False, **QUICK)
        assert found()
        qv.Image.Click(picture, window, **QUICK)
        after_ours = settled(grab)
        assert found()
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        assert wait_until(lambda: np.array_equal(grab(), before), 5), "the hover look stayed"
        subprocess.run(["xdotool", "mousemove", str(rect[0] + rect[2] // 2), str(rect[1] + rect[3] // 2),
                        "click", "1"], check=True)
        after_xdotool = settled(grab)
        assert found()
        assert np.array_equal(after_ours, after_xdotool)
    finally:
        app.close()


def settled(grab):
    """The pixels once two looks 0.3 s apart show the same (a toolkit's hover look fades in)."""
    last = grab()
    for _ in range(20):
        time.sleep(0.3)
        now = grab()
        if np.array_equal(now, last):
            return now
        last = now
    raise AssertionError("the button's look kept changing")
