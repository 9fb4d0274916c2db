"""The colour commands of Image on the colours that tests/apps/colour_app.py
draws at known places: pixel probes, colour searches, multi-point patterns,
areas at the screen's edges and windows covered by others."""
import importlib
import os
import subprocess
import time
import uuid

import numpy
import pytest

from conftest import PROGRAM_START, PYTHON, REPO
from form_app_helpers import put_away, xview  # noqa: F401
from image_helpers import save_png
from qvrpa import uiautomation as uia

COLOUR_APP = os.path.join(REPO, "tests", "apps", "colour_app.py")
QUICK = {"delayBefore": 0}
PATTERN = "40b7ff-101010,-16|-14|58c0ff-101010,-17|5|4ebbff-101010,17|-3|26adff-101010,17|15|42b7ff-101010"


class ColourApp:
    def __init__(self, x=300, y=300):
        self.title = "colours " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, COLOUR_APP, "--title", self.title, "--x", str(x), "--y", str(y)],
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the colour app did not start")
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        self.canvas = self.window.Control(AutomationId="canvas")
        assert self.canvas.Exists(PROGRAM_START), "the canvas is not on the accessibility bus"
        self.target = "WindowControl(searchDepth=1, Name='%s').Control(AutomationId='canvas')" % self.title

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def wait_for_canvas(Image, colours):
    """"ready" comes when the window is mapped; the canvas is drawn a moment later."""
    deadline = time.monotonic() + 10
    while Image.GetColor(colours.canvas, beginPosition="topLeft", **QUICK) != "ABCDEF":
        assert time.monotonic() < deadline, "the canvas never showed its colours"
        time.sleep(0.1)


@pytest.fixture(scope="module")
def Image(qv):
    return qv.Image


@pytest.fixture(scope="module")
def app(qv, Image):
    colours = ColourApp()
    wait_for_canvas(Image, colours)
    rect = qv.WinElement.GetRect(colours.canvas, relativeType="screen", delayAfter=0, delayBefore=0)
    colours.left, colours.top = rect["x"], rect["y"]
    assert (rect["width"], rect["height"]) == (240, 160)
    yield colours
    colours.close()


@pytest.mark.parametrize("position, dx, dy, colour", [
    ("topLeft", 0, 0, "ABCDEF"),
    ("center", 0, 0, "0A0B0C"),            # half of 240 and of 160
    ("topLeft", 20, 30, "FF0000"),
    ("topLeft", 60, 30, "F01010"),
    ("topLeft", 19, True, "FFFFFF"),         # True is an int: 1
    ("topLeft", True, 29, "FFFFFF"),
    ("bottomRight", -40, -140, "0000FF"),  # the right and bottom edges lie one past the element
    ("topRight", -230, 140, "0000FF"),
    ("bottomLeft", 150, -60, "40B7FF"),
])
def test_get_color_reads_the_sample_point_in_upper_case(Image, app, position, dx, dy, colour):
    assert Image.GetColor(app.target, beginPosition=position, positionOffsetX=dx, positionOffsetY=dy,
                          **QUICK) == colour


@pytest.mark.parametrize("color, dx, dy, expected", [
    ("FF0000", 20, 30, True),
    ("ff0000", 20, 30, True),
    ("FE0000", 20, 30, False),
    ("FE0000-010000", 20, 30, True),
    ("FF0000-0F1010", 60, 30, True),    # F01010 at the very edge of every bound
    ("FF0000-0F0F10", 60, 30, False),   # green one beyond its bound
    ("FF0000-0E1010", 60, 30, False),   # red one beyond its bound
])
def test_com_color_tests_the_pixel_against_inclusive_bounds(Image, app, color, dx, dy, expected):
    assert Image.ComColor(color, app.canvas, beginPosition="topLeft", positionOffsetX=dx, positionOffsetY=dy,
                          **QUICK) is expected


def test_find_color_picks_in_screen_or_image_coordinates(Image, app):
    L, T = app.left, app.top
    first = Image.FindColor("FF0000", app.target, **QUICK)
    assert first == [L + 20, T + 30]
    assert isinstance(first, list) and all(isinstance(v, numpy.int64) for v in first)
    area = {"x": 10, "y": 20, "width": 100, "height": 50}
    assert Image.FindColor("FF0000", app.canvas, rect=area, relativeType="image", **QUICK) == [10, 10]
    assert Image.FindColor("FF0000", app.canvas, rect=area, **QUICK) == [L + 20, T + 30]
    # the near red counts within the tolerance and is the rightmost of the top row
    assert Image.FindColor("FF0000-101010", app.canvas, searchOrder="topRight", **QUICK) == [L + 60, T + 30]
    assert Image.FindColor("FF0000", app.canvas, searchOrder=["bottomRight", "topLeft", "bottomRight"],
                           **QUICK) == [[L + 39, T + 49], [L + 20, T + 30]]
    assert Image.FindColor("0000FF", app.canvas, searchOrder="leftTop", **QUICK) == [L + 10, T + 140]
    assert Image.FindColor("0000FF", app.canvas, searchOrder="rightTop", **QUICK) == [L + 200, T + 20]


def test_find_color_all_gives_an_array_and_nothing_found_gives_none(Image, app):
    L, T = app.left, app.top
    both = Image.FindColor("0000FF|ABCDEF", app.canvas, searchOrder=["topLeft", "all"], **QUICK)
    assert isinstance(both, numpy.ndarray) and both.dtype == numpy.int64
    assert both.tolist() == [[L, T], [L + 200, T + 20], [L + 10, T + 140]]
    one = Image.FindColor("ABCDEF", app.canvas, searchOrder="all", **QUICK)
    assert isinstance(one, numpy.ndarray) and one.tolist() == [[L, T]]
    assert Image.FindColor("123456", app.canvas, searchOrder="all", **QUICK) is None
    assert Image.FindColor("FF0000", app.canvas, searchOrder=[], **QUICK) is None
    red = Image.FindColor("FF0000", app.canvas, searchOrder="all", relativeType="image", **QUICK)
    assert len(red) == 400 and red[0].tolist() == [20, 30] and red[-1].tolist() == [39, 49]


def test_find_mult_color_returns_the_best_confirmed_anchor(Image, app):
    L, T = app.left, app.top
    assert Image.FindMultColor(PATTERN, app.target, **QUICK) == {"x": L + 150, "y": T + 100}
    assert Image.FindMultColor(PATTERN, app.canvas, accuracy=0.9, relativeType="image",
                               **QUICK) == {"x": 150, "y": 100}
    # Only the decoy lies in this part: one of four offsets confirms it, which
    # the accuracy 1 accepts and 0.9 (four of four) does not.
    lower_left = {"x": 0, "y": 110, "width": 140, "height": 50}
    assert Image.FindMultColor(PATTERN, app.canvas, rect=lower_left, **QUICK) == {"x": L + 100, "y": T + 130}
    assert Image.FindMultColor(PATTERN, app.canvas, rect=lower_left, accuracy=0.9, **QUICK) is None
    assert Image.FindMultColor(PATTERN, app.canvas, rect=lower_left, accuracy=True,
                               relativeType="image", **QUICK) == {"x": 100, "y": 20}
    assert Image.FindMultColor("40B7FF", app.canvas, **QUICK) is None  # an anchor alone confirms nothing


def test_areas_beyond_the_screen_edges_keep_their_coordinates(Image, app, qv):
    L, T = app.left, app.top
    width, height = uia.GetScreenSize()
    # From 50 left of and 40 above the screen's corner down to the canvas.
    area = {"x": -(L + 50), "y": -(T + 40), "width": L + 50 + 100, "height": T + 40 + 100}
    assert Image.FindColor("FF0000", app.canvas, rect=area, **QUICK) == [L + 20, T + 30]
    assert Image.FindColor("FF0000", app.canvas, rect=area, relativeType="image", **QUICK) == [L + 70, T + 70]
    # what lies off the screen reads black
    assert Image.FindColor("000000", app.canvas, rect=area, relativeType="image", **QUICK) == [0, 0]
    assert Image.GetColor(app.canvas, beginPosition="topLeft", positionOffsetX=-(L + 5), **QUICK) == "000000"
    # and past the right and bottom edges
    beyond = {"x": 0, "y": 0, "width": width - L + 30, "height": height - T + 30}
    assert Image.FindColor("000000", app.canvas, rect=beyond, searchOrder="bottomRight",
                           **QUICK) == [width + 29, height + 29]
    assert Image.FindMultColor(PATTERN, app.canvas, rect=beyond, **QUICK) == {"x": L + 150, "y": T + 100}


def test_background_pictures_read_a_covered_window(Image, app, sample_app):
    L, T = app.left, app.top
    cover = sample_app(x=app.left - 50, y=app.top - 50)
    cover_window = uia.WindowControl(searchDepth=1, Name=cover.title)
    assert cover_window.Exists(10)
    cover_window.SetActive()
    deadline = time.monotonic() + 5
    while Image.GetColor(app.canvas, beginPosition="topLeft", setForeground=False, **QUICK) == "ABCDEF":
        assert time.monotonic() < deadline, "the cover never came over the canvas"
        time.sleep(0.1)
    behind = {"setForeground": False, "backgroundPic": True, **QUICK}
    assert Image.GetColor(app.canvas, beginPosition="topLeft", **behind) == "ABCDEF"
    assert Image.ComColor("FF0000", app.canvas, beginPosition="topLeft", positionOffsetX=20, positionOffsetY=30,
                          **behind) is True
    assert Image.FindColor("FF0000", app.canvas, **behind) == [L + 20, T + 30]
    assert Image.FindColor("0000FF", app.canvas, rect={"x": 100, "y": 0, "width": 140, "height": 160},
                           relativeType="image", **behind) == [100, 20]
    assert Image.FindMultColor(PATTERN, app.canvas, **behind) == {"x": L + 150, "y": T + 100}


def test_background_pictures_of_a_window_that_took_a_closed_ones_id(Image, sample_app):
    # The server gives a new client the ids of one that has left, so the
    # window of the second app usually has the first one's id.
    first = ColourApp(x=600, y=350)
    try:
        wait_for_canvas(Image, first)
        assert Image.GetColor(first.canvas, beginPosition="topLeft", setForeground=False, backgroundPic=True,
                              **QUICK) == "ABCDEF"
        first_id = first.window.NativeWindowHandle
    finally:
        first.close()
    second = ColourApp(x=600, y=350)
    try:
        wait_for_canvas(Image, second)
        if second.window.NativeWindowHandle != first_id:
            pytest.skip("the server gave the new window another id")
        cover = sample_app(x=550, y=300)
        uia.WindowControl(searchDepth=1, Name=cover.title).SetActive()
        deadline = time.monotonic() + 5
        while Image.GetColor(second.canvas, beginPosition="topLeft", setForeground=False, **QUICK) == "ABCDEF":
            assert time.monotonic() < deadline, "the cover never came over the canvas"
            time.sleep(0.1)
        assert Image.GetColor(second.canvas, beginPosition="topLeft", setForeground=False, backgroundPic=True,
                              **QUICK) == "ABCDEF"
    finally:
        second.close()


def test_a_window_not_on_the_screen_has_no_pixels_to_read(Image, qv, put_away, xview, tmp_path):
    """What the screen shows where the window would be is another window's,
    or the desktop's: every read of its pixels raises, as one of its own
    contents does, unless it is brought forward first, which shows it."""
    template = tmp_path / "template.png"
    save_png(str(template), numpy.full((4, 4, 3), 0xF6, dtype=numpy.uint8))
    reads = {
        "GetColor": lambda **k: Image.GetColor(put_away.target, **k),
        "ComColor": lambda **k: Image.ComColor("F6F5F4", put_away.target, **k),
        "FindColor": lambda **k: Image.FindColor("F6F5F4", put_away.target, **k),
        "FindMultColor": lambda **k: Image.FindMultColor("F6F5F4", put_away.target, **k),
        "Exists": lambda **k: Image.Exists(str(template), put_away.target, searchDelay=0, **k),
    }
    for name, read in reads.items():
        for background in (False, True):
            try:
                got = read(setForeground=False, backgroundPic=background, delayBefore=0)
            except Exception as raised:
                assert type(raised) is Exception and str(raised).startswith("the element's window is not shown"), \
                    (name, background, raised)
            else:
                pytest.fail("%s (backgroundPic=%s) read %r" % (name, background, got))
    colour = Image.GetColor(put_away.target, delayBefore=0)
    assert xview.is_viewable(put_away.xid) and xview.active_window() == put_away.xid
    rect = qv.WinElement.GetRect(put_away.target, "screen", delayBefore=0, delayAfter=0)
    centre = (rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2)
    assert colour == "%02X%02X%02X" % xview.grab(*centre, 1, 1)[0][0]


def test_delays_sleep_only_on_success(Image, app, monkeypatch):
    slept = []
    monkeypatch.setattr(importlib.import_module("qvrpa.qvworker._other").time, "sleep", slept.append)
    assert Image.GetColor(app.canvas, beginPosition="topLeft", delayBefore=-5, delayAfter=-1) == "ABCDEF"
    assert slept == []
    assert Image.FindColor("FF0000", app.canvas, delayBefore=250, delayAfter=1500) == [app.left + 20, app.top + 30]
    assert slept == [0.25, 1.5]
    del slept[:]
    assert Image.FindColor("FF0000|", app.canvas, delayBefore=0, delayAfter=60000, continueOnError=True) is None
    with pytest.raises(ValueError):
        Image.FindMultColor("FF0000,", app.canvas, delayBefore=0, delayAfter=60000)
    assert slept == []


def picture_of(path):
    """(width, height, colour at (x, y)) of a saved picture, read by GdkPixbuf."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
    data, stride, step = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()

    def colour(x, y):
        at = y * stride + x * step
        return "%02X%02X%02X" % (data[at], data[at + 1], data[at + 2])

    return pixbuf.get_width(), pixbuf.get_height(), colour


@pytest.mark.parametrize("name", ["canvas.png", "canvas.bmp"])
def test_capture_screen_saves_a_box_of_the_screen(Image, app, tmp_path, name):
    path = tmp_path / name
    box = {"x": app.left, "y": app.top, "width": 240, "height": 160}
    assert Image.CaptureScreen(str(path), rect=box, delayAfter=0, **QUICK) is None
    width, height, colour = picture_of(path)
    assert (width, height) == (240, 160)
    assert (colour(0, 0), colour(20, 30), colour(121, 81), colour(200, 20)) == ("ABCDEF", "FF0000", "0A0B0C",
                                                                                  "0000FF")
    assert [p.name for p in tmp_path.iterdir()] == [name]  # no temporary file left beside it


def test_capture_screen_whole_screen_edges_and_overwrites(Image, app, tmp_path):
    path = tmp_path / "screen.png"
    Image.CaptureScreen(str(path), delayAfter=0, **QUICK)
    assert picture_of(path)[:2] == uia.GetScreenSize()
    # a box reaching beyond the screen keeps its size; what lies off the screen is black
    Image.CaptureScreen(str(path), rect={"x": -10, "y": -10, "width": 20, "height": 20}, delayAfter=0, **QUICK)
    width, height, colour = picture_of(path)
    assert (width, height, colour(0, 0), colour(9, 9)) == (20, 20, "000000", "000000")


def test_element_capture_keeps_its_size_past_the_screen_edge(Image, qv, tmp_path):
    """What lies off the screen is black, and every pixel stays at its offset in the element."""
    width, height = uia.GetScreenSize()
    colours = ColourApp()
    try:
        wait_for_canvas(Image, colours)
        qv.Window.Move(colours.window, width - 100, height - 80)
        rect = qv.WinElement.GetRect(colours.canvas, "screen", delayBefore=0, delayAfter=0)
        assert width - 120 < rect["x"] < width - 20 and height - 80 < rect["y"] < height - 30, rect
        path = tmp_path / "canvas.png"
        assert qv.WinElement.ScreenCapture(colours.canvas, str(path), delayBefore=0, delayAfter=0) is True
        w, h, colour = picture_of(path)
        assert (w, h) == (240, 160)
        assert [colour(x, y) for x, y in ((0, 0), (20, 30), (121, 81), (239, 159))] == \
            ["ABCDEF", "FF0000", "000000", "000000"]
    finally:
        colours.close()


def test_capture_screen_failures_write_nothing(Image, tmp_path):
    missing = tmp_path / "no such folder" / "shot.png"
    with pytest.raises(FileNotFoundError):
        Image.CaptureScreen(str(missing), delayAfter=0, **QUICK)
    assert Image.CaptureScreen(str(missing), continueOnError=True, **QUICK) is None
    with pytest.raises(ValueError):
        Image.CaptureScreen(str(tmp_path / "shot.unknown"), delayAfter=0, **QUICK)
    with pytest.raises(ValueError):
        Image.CaptureScreen(str(tmp_path / "flat.png"), rect={"x": 0, "y": 0, "width": 0, "height": 5}, **QUICK)
    with pytest.raises(TypeError):
        Image.CaptureScreen(str(tmp_path / "text.png"), rect={"x": "a", "y": 0, "width": 5, "height": 5}, **QUICK)
    assert list(tmp_path.iterdir()) == []


def test_colour_texts_fail_after_the_lookup(Image, app):
    for call in (lambda **k: Image.ComColor("#FF0000", app.canvas, **k),
                 lambda **k: Image.ComColor("-F0000", app.canvas, **k),
                 lambda **k: Image.FindColor("FF0000|", app.canvas, **k),
                 lambda **k: Image.FindMultColor("FF0000,1.5|2|FF0000", app.canvas, **k),
                 lambda **k: Image.FindMultColor("FF0000,1|0|00FF00,", app.canvas, **k)):
        with pytest.raises(ValueError):
            call(**QUICK)
        assert call(continueOnError=True, **QUICK) in (None, False)
    with pytest.raises(ValueError, match="^colour value '-F' is -15, outside 0~255$"):
        Image.FindColor("FF0000|-F0000", app.canvas, **QUICK)
    with pytest.raises(TypeError):
        Image.FindColor("FF0000", app.canvas, rect={"x": "a", "y": 0, "width": 5, "height": 5}, **QUICK)


def test_capture_screen_leaves_out_the_status_line(Image, qv, tmp_path):
    qv.PrintToScreen.DrawText("Running")
    desktop = uia.GetRootControl()
    width = uia.GetScreenSize()[0]
    strip = {"x": 0, "y": 0, "width": width, "height": 24}
    on_screen = {"rect": strip, "setForeground": False, **QUICK}

    def wait_for_red_text(failure):
        # The status line draws on its own thread, a moment after the call.
        deadline = time.monotonic() + 5
        while Image.FindColor("FF0000", desktop, **on_screen) is None:
            assert time.monotonic() < deadline, failure
            time.sleep(0.1)

    wait_for_red_text("the status line's red text is not shown")
    path = tmp_path / "top.png"
    Image.CaptureScreen(str(path), rect=strip, delayAfter=0, **QUICK)
    w, h, colour = picture_of(path)
    assert "FF0000" not in {colour(x, y) for x in range(w) for y in range(h)}
    wait_for_red_text("the status line did not come back")
