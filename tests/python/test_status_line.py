"""The status line: its red text shown across the top of the screen, replaced,
hidden after its time or on request, see-through around the letters and never
in the way of a click."""
import json
import subprocess
import threading
import time

import pytest
from Xlib import X, display
from Xlib.ext import shape

from conftest import run_python
from form_app_helpers import Recorder, wait_until


class StripView:
    """The strip as the X server has it, through a connection of the test's own."""

    def __init__(self, strip):
        self.strip = strip
        self.view = display.Display()
        # Shapes and mapping belong to the wrapper Tk puts around its toplevel.
        inner = self.view.create_resource_object("window", strip._root.winfo_id())
        self.window = inner.query_tree().parent

    def shown(self):
        return self.window.get_attributes().map_state == X.IsViewable

    def region(self, kind=shape.SK.Bounding):
        return [(r.x, r.y, r.width, r.height) for r in self.window.shape_get_rectangles(kind).rectangles]

    def geometry(self):
        g = self.window.get_geometry()
        return g.x, g.y, g.width, g.height

    def text(self):
        return self.strip._label.cget("text")

    def showing(self, text):
        """Waits until the strip shows `text` in its final shape."""
        def done():
            return self.shown() and self.text() == text and (self.region() or text == "")
        assert wait_until(done, 5), (self.shown(), self.text())
        # The shape comes a moment after the text: wait until it stays put.
        last = None
        for _ in range(100):
            now = self.region()
            if now == last:
                return now
            last = now
            time.sleep(0.05)
        return last

    def pixels(self, x, y, width, height):
        image = self.view.screen().root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
        data = image.data
        return [[tuple(data[(row * width + col) * 4 + i] for i in (2, 1, 0)) for col in range(width)]
                for row in range(height)]

    def close(self):
        self.view.close()


@pytest.fixture
def strip(qv):
    view = StripView(qv.PrintToScreen)
    yield view
    qv.PrintToScreen.CleanText()
    assert wait_until(lambda: not view.shown(), 5)
    view.close()


def overlay_threads():
    return [t for t in threading.enumerate() if t.name == "OverlayStrip"]


FRESH_IMPORT = r"""
import json, time, threading, subprocess
from Xlib import X, display
from Xlib.ext import shape
import qvrpa.qvworker as q
view = display.Display()
strip = view.create_resource_object("window", q.PrintToScreen._root.winfo_id()).query_tree().parent
deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    if strip.get_attributes().map_state == X.IsViewable and strip.shape_get_rectangles(shape.SK.Bounding).rectangles:
        break
    time.sleep(0.05)
time.sleep(0.3)
ink = [(r.x, r.y, r.width, r.height) for r in strip.shape_get_rectangles(shape.SK.Bounding).rectangles]
x, y, w, h = max(ink, key=lambda r: r[2] * r[3])
px, py = x + w // 2, y + h // 2
subprocess.run(["xdotool", "mousemove", "--sync", str(px), str(py)], check=True)
under = view.screen().root.query_pointer().child
g = strip.get_geometry()
print(json.dumps({
    "text": q.PrintToScreen._label.cget("text"),
    "shown": strip.get_attributes().map_state == X.IsViewable,
    "geometry": [g.x, g.y, g.width, g.height],
    "screen": [view.screen().width_in_pixels, view.screen().height_in_pixels],
    "ink": ink,
    "input": len(strip.shape_get_rectangles(shape.SK.Input).rectangles),
    "pointer_on_strip": under == strip.id,
    "timer": q.PrintToScreen._timer_id,
    "threads": [t.name for t in threading.enumerate() if t.name == "OverlayStrip"],
}))
"""


def test_import_shows_running_without_taking_clicks(tmp_path):
    done = run_python(FRESH_IMPORT, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    facts = json.loads(done.stdout.strip().splitlines()[-1])
    width, height = facts["screen"]
    assert facts["text"] == "Running" and facts["shown"] is True
    assert facts["geometry"][:3] == [0, 0, width] and 0 < facts["geometry"][3] < 60
    # Only the letters show, in the middle of the strip.
    ink = facts["ink"]
    left, right = min(r[0] for r in ink), max(r[0] + r[2] for r in ink)
    assert 0 < right - left < 200 and abs((left + right) / 2 - width / 2) < 20
    assert all(0 <= r[1] and r[1] + r[3] <= facts["geometry"][3] for r in ink)
    # Not even its letters take the pointer.
    assert facts["input"] == 0 and facts["pointer_on_strip"] is False
    assert facts["timer"] is None and facts["threads"] == ["OverlayStrip"]


def test_shown_replaced_and_cleared(qv, strip):
    screen_width = qv.PrintToScreen._root.winfo_screenwidth()
    qv.PrintToScreen.DrawText("first")
    first = strip.showing("first")
    _, _, width, one_line = strip.geometry()
    assert width == screen_width and strip.geometry()[:2] == (0, 0)
    qv.PrintToScreen.DrawText("second\nand third line")
    second = strip.showing("second\nand third line")
    assert second != first
    # As tall as the lines need.
    assert strip.geometry()[3] > one_line * 1.5
    qv.PrintToScreen.CleanText()
    assert wait_until(lambda: not strip.shown() and strip.text() == "", 5)
    # Clearing what is hidden is no error; the stored text stays.
    qv.PrintToScreen.CleanText()
    assert qv.PrintToScreen._label_text == "second\nand third line"
    assert overlay_threads() == [qv.PrintToScreen._thread]


def test_an_empty_text_shows_a_see_through_strip(qv, strip):
    qv.PrintToScreen.DrawText("something")
    strip.showing("something")
    qv.PrintToScreen.DrawText("")
    assert strip.showing("") == []


def test_draw_then_clean_at_once_ends_hidden(qv, strip):
    qv.PrintToScreen.DrawText("before")
    strip.showing("before")
    qv.PrintToScreen.DrawText("after")
    qv.PrintToScreen.CleanText()
    assert wait_until(lambda: not strip.shown() and strip.text() == "", 5)
    time.sleep(0.3)
    assert not strip.shown()


@pytest.mark.parametrize("seconds", [1, True])
def test_hidden_after_its_time(qv, strip, seconds):
    qv.PrintToScreen.DrawText("brief", seconds)
    strip.showing("brief")
    assert wait_until(lambda: not strip.shown(), 5)
    assert strip.text() == "" and qv.PrintToScreen._timer_id is None
    # The timer hides the strip but leaves what was stored.
    assert (qv.PrintToScreen._label_text, qv.PrintToScreen._show_sec) == ("brief", seconds)


def test_a_new_text_without_time_cancels_the_timer(qv, strip):
    qv.PrintToScreen.DrawText("brief", 1)
    strip.showing("brief")
    qv.PrintToScreen.DrawText("stays")
    strip.showing("stays")
    time.sleep(1.5)
    assert strip.shown() and strip.text() == "stays"


def test_clicks_and_captures_go_through_the_strip(qv, strip):
    recorder = Recorder(x=700, y=0)
    try:
        text = "status line over a window\n" * 4
        qv.PrintToScreen.DrawText(text)
        ink = strip.showing(text)
        pad = recorder.pad.BoundingRectangle
        x, y, w, h = next(r for r in ink if pad.left < r[0] and r[0] + r[2] < pad.right
                          and pad.top < r[1] and r[1] + r[3] < pad.bottom)
        recorder.clear()
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)
        events = recorder.wait_for(lambda events: any(e["type"] == "button-press" for e in events))
        press = next(e for e in events if e["type"] == "button-press")
        assert (press["widget"], press["x_root"], press["y_root"]) == ("pad", x, y)

        # Around the letters the screen is what lies beneath: a grab with the
        # strip shown and one without it differ only where it has ink.
        left, top = pad.left, pad.top
        width, height = pad.right - pad.left, strip.geometry()[3] - pad.top
        with_strip = strip.pixels(left, top, width, height)
        qv.PrintToScreen.CleanText()
        assert wait_until(lambda: not strip.shown(), 5)
        time.sleep(0.2)
        without = strip.pixels(left, top, width, height)
        inked = {(col, row) for rx, ry, rw, rh in ink for row in range(ry - top, ry - top + rh)
                 for col in range(rx - left, rx - left + rw)}
        changed = {(col, row) for row in range(height) for col in range(width)
                   if with_strip[row][col] != without[row][col]}
        assert changed and changed <= inked
        reds = [with_strip[row][col] for col, row in changed]
        assert any(r > 200 and g < 60 and b < 60 for r, g, b in reds)
    finally:
        recorder.close()


def test_a_compositing_manager_starts_while_the_status_line_shows(qv, strip):
    text = "status line under a compositing manager"
    qv.PrintToScreen.DrawText(text)
    before = strip.showing(text)
    selection = strip.view.intern_atom("_NET_WM_CM_S%d" % strip.view.get_default_screen())
    manager = subprocess.Popen(["xcompmgr"], stderr=subprocess.PIPE, text=True)
    try:
        owned = wait_until(lambda: manager.poll() is not None
                           or strip.view.get_selection_owner(selection) != X.NONE, 5)
        assert owned and manager.poll() is None, manager.stderr.read() if manager.poll() is not None else ""
        # Still only its letters show, and a new text gets its own shape.
        text = "status line, changed under a compositing manager"
        qv.PrintToScreen.DrawText(text)
        after = strip.showing(text)
        assert after and after != before and len(after) > 1
    finally:
        manager.terminate()
        manager.wait(timeout=10)
        manager.stderr.close()


@pytest.mark.parametrize("arguments, text", [
    ((1,), "1 type should be str"),
    ((None,), "None type should be str"),
    (("x", 1.5), "1.5 type should be int"),
    (("x", "3"), "3 type should be int"),
    (("x", 0, 1), "1 type should be bool"),
    (("x", 0, None), "None type should be bool"),
])
def test_bad_arguments_change_nothing(qv, arguments, text):
    stored = qv.PrintToScreen._label_text, qv.PrintToScreen._show_sec
    with pytest.raises(TypeError) as error:
        qv.PrintToScreen.DrawText(*arguments)
    assert str(error.value) == text
    assert (qv.PrintToScreen._label_text, qv.PrintToScreen._show_sec) == stored


HANGING_START = r"""
import sys, threading, time, tkinter
import qvrpa.qvworker as q
other = sys.modules["qvrpa.qvworker._other"]
real = tkinter.Tk
def hanging(*args, **kwargs):
    if threading.current_thread().name == "OverlayStrip":
        time.sleep(3600)
    return real(*args, **kwargs)
tkinter.Tk = hanging
# As before the first start, with a short bound.
other.PrintToScreen._thread, other.PrintToScreen._root = None, None
other.PrintToScreen._ready = threading.Event()
other._STATUS_START_SECONDS = 1
try:
    q.PrintToScreen.DrawText("late")
except RuntimeError as error:
    print(error)
"""


def test_a_start_that_hangs_raises_instead(tmp_path):
    done = run_python(HANGING_START, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip().splitlines()[-1] == "the status line did not start within 1 seconds"
