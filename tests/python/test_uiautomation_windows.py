"""Window actions on a window control, and captures of controls."""
import struct

import pytest

from qvrpa import uiautomation as uia
from uia_helpers import shared_app, shared_win, wait_until, window_of  # noqa: F401


@pytest.fixture
def win(sample_app):
    return window_of(sample_app())


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    assert head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


def test_maximize_minimize_restore(win):
    assert win.Maximize(waitTime=0) is True
    assert wait_until(win.IsMaximize)
    assert win.Restore(waitTime=0) is True
    assert wait_until(lambda: not win.IsMaximize())
    assert win.Minimize(waitTime=0) is True
    assert wait_until(win.IsMinimize)
    assert win.Restore(waitTime=0) is True
    assert wait_until(lambda: not win.IsMinimize())


def test_a_maximized_window_covers_the_screen_width(win):
    before = win.BoundingRectangle
    win.Maximize(waitTime=0)
    assert wait_until(lambda: win.BoundingRectangle.width() > before.width())
    win.Restore(waitTime=0)
    assert wait_until(lambda: win.BoundingRectangle.width() == before.width())


def test_topmost_is_set_and_cleared(win):
    assert win.IsTopmost() is False
    assert win.SetTopmost(True, waitTime=0) is True
    assert wait_until(win.IsTopmost)
    assert win.SetTopmost(isTopmost=False, waitTime=0) is True
    assert wait_until(lambda: not win.IsTopmost())


def test_set_active_makes_a_window_the_foreground(sample_app):
    first = window_of(sample_app())
    second = window_of(sample_app(x=300, y=200))
    for win in (first, second, first):
        assert win.SetActive(waitTime=0.5) is True
        assert wait_until(lambda: uia.GetForegroundWindow() == win.NativeWindowHandle)
        assert uia.GetForegroundControl().GetRuntimeId() == win.GetRuntimeId()


def test_focus_follows_the_active_window(sample_app):
    win = window_of(sample_app())
    assert win.SetActive(waitTime=0.5)
    assert wait_until(lambda: uia.GetFocusedControl() is not None)
    assert uia.GetFocusedControl().GetTopLevelControl().GetRuntimeId() == win.GetRuntimeId()


def test_hide_and_show(win):
    assert win.Hide(waitTime=0) is True
    assert win.Exists(0, 0)
    assert win.Show(waitTime=0) is True
    assert win.SetActive(waitTime=0.5)
    assert wait_until(lambda: uia.GetForegroundWindow() == win.NativeWindowHandle)


def test_move_and_resize_through_the_transform_pattern(win):
    transform = win.GetTransformPattern()
    assert transform.Move(300, 200, waitTime=0.5) is True
    assert wait_until(lambda: (win.BoundingRectangle.left, win.BoundingRectangle.top) != (0, 0))
    first = win.BoundingRectangle
    assert transform.Move(400, 260, waitTime=0.5) is True
    assert wait_until(lambda: win.BoundingRectangle.left - first.left == 100)
    assert win.BoundingRectangle.top - first.top == 60

    assert transform.Resize(500, 350, waitTime=0.5) is True
    assert wait_until(lambda: win.BoundingRectangle.width() != first.width())
    sized = win.BoundingRectangle
    assert transform.Resize(600, 420, waitTime=0.5) is True
    assert wait_until(lambda: win.BoundingRectangle.width() - sized.width() == 100)
    assert win.BoundingRectangle.height() - sized.height() == 70


def test_window_actions_on_a_widget_answer_false(shared_win):
    ok = shared_win.ButtonControl(Name="OK")
    for action in (ok.Maximize, ok.Minimize, ok.Restore, ok.Hide, ok.Show):
        assert action(waitTime=0) is False
    assert ok.SetTopmost(True, waitTime=0) is False
    assert ok.IsMaximize() is False


def test_close_through_the_window_pattern_ends_the_app(sample_app):
    app = sample_app()
    win = window_of(app)
    assert win.GetWindowPattern().Close(waitTime=0) is True
    assert win.Disappears(10)
    assert app.process.wait(10) == 0


@pytest.mark.parametrize("which", ["button", "window", "entry"])
def test_capture_writes_a_png_of_the_controls_size(shared_win, tmp_path, which):
    control = {"button": shared_win.ButtonControl(Name="OK"),
               "window": shared_win,
               "entry": shared_win.EditControl(AutomationId="name_entry")}[which]
    path = tmp_path / ("%s.png" % which)
    assert control.CaptureToImage(str(path)) is True
    rect = control.BoundingRectangle
    assert png_size(path) == (rect.width(), rect.height())


def test_capture_of_a_part_and_to_a_path_object(shared_win, tmp_path):
    ok = shared_win.ButtonControl(Name="OK")
    path = tmp_path / "part.png"
    assert ok.CaptureToImage(path, x=2, y=1, width=10, height=5) is True
    assert png_size(path) == (10, 5)


def test_capture_refuses_an_unknown_image_format(shared_win, tmp_path):
    with pytest.raises(ValueError):
        shared_win.CaptureToImage(str(tmp_path / "shot.unknownformat"))
    assert list(tmp_path.iterdir()) == []
