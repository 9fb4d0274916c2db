"""Screen and window captures and the DPI step of the image helpers."""
import importlib

import numpy as np
import pytest

from image_helpers import CANVAS_H, CANVAS_W, canvas_pixels, picture_app, settles  # noqa: F401


@pytest.fixture(scope="module")
def other(qv):
    return importlib.import_module("qvrpa.qvworker._other")


def test_dpi_step_sets_the_flag_once(other):
    assert other._CheckSetProcessDPIAware() is None
    assert other.SPDPIA is True
    assert other._CheckSetProcessDPIAware() is None
    assert other.SPDPIA is True


def test_screen_capture_shows_the_window_pixels(other, picture_app):
    app = picture_app(sprites=[(30, 40)])
    left, top = app.corner
    image = other._GetCapture(left, top, left + CANVAS_W, top + CANVAS_H)
    assert isinstance(image, np.ndarray)
    assert image.dtype == np.uint8 and image.shape == (CANVAS_H, CANVAS_W, 3)
    assert np.array_equal(image, canvas_pixels([(30, 40)]))
    part = other._GetCapture(left + 10, top + 20, left + 110, top + 70)
    assert part.shape == (50, 100, 3)
    assert np.array_equal(part, image[20:70, 10:110])


@pytest.mark.parametrize("area", [
    (-10, -20, 30, 40),          # over the top-left corner
    (1900, 1060, 1940, 1100),    # over the bottom-right corner
    (-50, 500, -10, 520),        # wholly left of the screen
])
def test_screen_capture_is_black_outside_the_screen(other, area):
    x1, y1, x2, y2 = area
    image = other._GetCapture(*area)
    assert image.shape == (y2 - y1, x2 - x1, 3)
    vx1, vy1, vx2, vy2 = max(x1, 0), max(y1, 0), min(x2, 1920), min(y2, 1080)
    expected = np.zeros_like(image)
    if vx2 > vx1 and vy2 > vy1:
        expected[vy1 - y1:vy2 - y1, vx1 - x1:vx2 - x1] = other._GetCapture(vx1, vy1, vx2, vy2)
    assert np.array_equal(image, expected)


@pytest.mark.parametrize("area", [(10, 10, 10, 20), (10, 10, 20, 10), (30, 10, 20, 20), (0, 0, 40000, 10)])
def test_screen_capture_refuses_an_area_without_pixels(other, area):
    with pytest.raises(ValueError):
        other._GetCapture(*area)


def test_window_capture_reads_a_covered_window(other, picture_app, sample_app):
    app = picture_app(sprites=[(300, 200)])
    expected = canvas_pixels([(300, 200)])
    sample_app(x=100, y=100)  # lies on top of the canvas
    left, top = app.corner
    assert settles(lambda: not np.array_equal(
        other._GetCapture(left, top, left + CANVAS_W, top + CANVAS_H), expected))
    image = other._GetCapturePlus(app.canvas)
    assert image.shape == (CANVAS_H, CANVAS_W, 3)
    assert np.array_equal(image, expected)
    part = other._GetCapturePlus(app.canvas, {"x": 290, "y": 190, "width": 70, "height": 60})
    assert np.array_equal(part, expected[190:250, 290:360])
    whole = other._GetCapturePlus(app.canvas, {"x": 0, "y": 0, "width": CANVAS_W, "height": CANVAS_H})
    assert np.array_equal(whole, expected)


def test_window_capture_is_black_outside_the_window(other, picture_app):
    app = picture_app()
    # The canvas fills the window: 20 columns left of it lie outside the window.
    part = other._GetCapturePlus(app.canvas, {"x": -20, "y": 0, "width": 30, "height": 10})
    assert part.shape == (10, 30, 3)
    assert not part[:, :20].any()
    assert np.array_equal(part[:, 20:], canvas_pixels()[:10, :10])


def test_window_capture_errors(other, picture_app):
    app = picture_app()
    with pytest.raises(KeyError):
        other._GetCapturePlus(app.canvas, {"x": 0, "y": 0, "width": 10})
    with pytest.raises(ValueError):
        other._GetCapturePlus(app.canvas, {"x": 0, "y": 0, "width": 0, "height": 10})
    app.close()
    with pytest.raises(LookupError):
        other._GetCapturePlus(app.canvas)
