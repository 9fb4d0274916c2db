"""Image.Click, Image.Hover and Image.Wait on the picture app: where the pointer
went, what the app received, and waits that end when a picture shows or goes."""
import threading
import time

import pytest

from image_helpers import picture_app, pointer_position, save_png, settles, sprite_pixels  # noqa: F401
from conftest import SampleApp
from qvrpa import uiautomation as uia

THREE = [(300, 100), (100, 100), (50, 150)]
FAST = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture
def sprite_png(tmp_path):
    return save_png(tmp_path / "sprite.png", sprite_pixels())


@pytest.fixture
def three(picture_app):
    return picture_app(sprites=THREE)


def test_click_every_match_in_reading_order(qv, three, sprite_png):
    assert qv.Image.Click(sprite_png, three.target, iSerialNo=0, **FAST) is None
    assert three.events(6) == [("press", 1, 124, 124), ("release", 1, 124, 124),
                               ("press", 1, 324, 124), ("release", 1, 324, 124),
                               ("press", 1, 74, 174), ("release", 1, 74, 174)]


def test_click_one_match_with_offsets_and_another_button(qv, three, sprite_png):
    qv.Image.Click(sprite_png, three.canvas, button="right", cursorPosition="topLeft", cursorOffsetX=-5,
                   cursorOffsetY=3, iSerialNo=3, **FAST)
    assert three.events(2) == [("press", 3, 45, 153), ("release", 3, 45, 153)]
    # In a part of the element, at the bottom-right anchor (one past the match).
    qv.Image.Click(sprite_png, three.canvas, rect={"x": 280, "y": 80, "width": 100, "height": 100},
                   cursorPosition="bottomRight", cursorOffsetX=-1, cursorOffsetY=-1, **FAST)
    assert three.events(2) == [("press", 1, 347, 147), ("release", 1, 347, 147)]


def test_click_by_message_searches_a_covered_window_in_the_background(qv, three, sprite_png, sample_app):
    sample_app(x=100, y=100)
    assert settles(lambda: not qv.Image.Exists(sprite_png, three.canvas, setForeground=False, accuracy=1, **FAST))
    options = dict(setForeground=False, iSerialNo=3, accuracy=1, backgroundPic=True, **FAST)
    # With real input the picture is taken from the screen, where the match is covered.
    with pytest.raises(LookupError):
        qv.Image.Click(sprite_png, three.canvas, simulateType="simulate", **options)
    # By message it is taken from the window itself and found; this toolkit then
    # refuses the sent click, which the input layer reports.
    with pytest.raises(TypeError) as caught:
        qv.Image.Click(sprite_png, three.canvas, simulateType="message", **options)
    assert "synthetic" in caught.value.args[0]


def test_click_without_a_match_clicks_nothing(qv, three, sprite_png):
    rect = {"x": 400, "y": 200, "width": 200, "height": 150}
    for serial, options in [(1, {"rect": rect}), (4, {})]:
        with pytest.raises(LookupError) as caught:
            qv.Image.Click(sprite_png, three.canvas, iSerialNo=serial, **options, **FAST)
        assert caught.value.args[0] == "未匹配到图片" + sprite_png
        assert qv.Image.Click(sprite_png, three.canvas, iSerialNo=serial, continueOnError=True, **options,
                              **FAST) is None
    # Nothing reached the app: the next line it prints is from this click.
    qv.Image.Click(sprite_png, three.canvas, cursorPosition="topLeft", **FAST)
    assert three.events(1) == [("press", 1, 100, 100)]


def test_a_match_whose_point_lies_under_a_window_kept_above_is_not_clicked(qv, three, sprite_png):
    left, top = three.corner
    cover = SampleApp("kept above", x=left + 420, y=top + 40)
    try:
        uia.WindowControl(searchDepth=1, Name="kept above").SetTopmost(True, waitTime=0)
        # The second match shows; the point beside it lies under the cover.
        for call in (qv.Image.Click, qv.Image.Hover):
            with pytest.raises(ValueError) as caught:
                call(sprite_png, three.canvas, iSerialNo=2, cursorOffsetX=150, **FAST)
            assert 'covered by the window "kept above"' in caught.value.args[0]
    finally:
        cover.close()
    # Nothing reached the app: the next line it prints is from this click.
    qv.Image.Click(sprite_png, three.canvas, iSerialNo=2, cursorOffsetX=150, **FAST)
    assert three.events(2) == [("press", 1, 474, 124), ("release", 1, 474, 124)]


def test_hover_moves_the_pointer_onto_each_match(qv, three, sprite_png):
    left, top = three.corner
    qv.Image.Hover(sprite_png, three.canvas, iSerialNo=2, cursorPosition="topLeft", cursorOffsetX=-5, **FAST)
    assert pointer_position() == (left + 295, top + 100)
    qv.Image.Hover(sprite_png, three.canvas, iSerialNo=-1, cursorPosition="bottomRight", keyModifiers=[],
                   **FAST)
    assert pointer_position() == (left + 98, top + 198)
    with pytest.raises(LookupError) as caught:
        qv.Image.Hover(sprite_png, three.canvas, iSerialNo=4, **FAST)
    assert caught.value.args[0] == "未匹配到图片" + sprite_png
    assert pointer_position() == (left + 98, top + 198)
    assert qv.Image.Hover(sprite_png, three.canvas, iSerialNo=4, continueOnError=True, **FAST) is None


def test_wait_ends_at_once_when_the_condition_holds(qv, three, sprite_png, tmp_path):
    assert qv.Image.Wait(sprite_png, three.canvas, searchDelay=2000, **FAST) is None
    other = save_png(tmp_path / "other.png", 255 - sprite_pixels())
    assert qv.Image.Wait(other, three.canvas, waitType="hide", searchDelay=2000, **FAST) is None


@pytest.mark.parametrize("waitType,present,text", [
    ("show", False, "未匹配到图片{}"),
    ("hide", True, "{}图片始终存在"),
])
def test_wait_times_out_with_its_own_text(qv, three, sprite_png, tmp_path, waitType, present, text):
    path = sprite_png if present else save_png(tmp_path / "other.png", 255 - sprite_pixels())
    for budget in (0, -5, 300):
        with pytest.raises(LookupError) as caught:
            qv.Image.Wait(path, three.canvas, waitType=waitType, searchDelay=budget, **FAST)
        assert caught.value.args[0] == text.format(path)
    assert qv.Image.Wait(path, three.canvas, waitType=waitType, searchDelay=0, continueOnError=True,
                         **FAST) is None


def test_wait_sees_a_picture_show_and_go(qv, three, sprite_png):
    cover = SampleApp("cover", x=100, y=100)
    try:
        rect = {"x": 90, "y": 90, "width": 70, "height": 70}
        assert settles(lambda: not qv.Image.Exists(sprite_png, three.canvas, rect=rect, setForeground=False,
                                                   **FAST))
        timer = threading.Timer(1.0, cover.close)
        timer.start()
        started = time.monotonic()
        qv.Image.Wait(sprite_png, three.canvas, rect=rect, setForeground=False, searchDelay=8000, **FAST)
        assert time.monotonic() - started >= 0.9
        timer.join()
    finally:
        cover.close()
    covers = []
    timer = threading.Timer(1.0, lambda: covers.append(SampleApp("cover again", x=100, y=100)))
    timer.start()
    try:
        qv.Image.Wait(sprite_png, three.canvas, rect=rect, waitType="hide", setForeground=False,
                      searchDelay=8000, **FAST)
    finally:
        timer.join()
        for app in covers:
            app.close()
