"""Element rectangles, captures compared pixel for pixel with a grab of the
X server's own, and waits for elements to come and go."""
import pytest

from form_app_helpers import form, fresh_form, read_bmp, xview  # noqa: F401

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


def screen_rect(control):
    r = control.BoundingRectangle
    return r.left, r.top, r.width(), r.height()


@pytest.mark.parametrize("ident, relative, origin", [
    ("nav_two", "parent", "nav_box"),
    ("nav_two", "root", "window"),
    ("nav_two", "screen", None),
    ("nav_box", "parent", "page"),
    ("window", "parent", "itself"),
    ("window", "root", "window"),
    ("window", "screen", None),
])
def test_rectangles_relative_to_parent_window_or_screen(WinElement, form, ident, relative, origin):
    control = form.window if ident == "window" else form.widget(ident)
    rect = WinElement.GetRect(control, relative, **QUICK)
    assert list(rect) == ["x", "y", "height", "width"]
    left, top, width, height = screen_rect(control)
    origins = {"nav_box": lambda: form.widget("nav_box"), "window": lambda: form.window,
               "page": lambda: form.widget("nav_box").GetParentControl()}
    if origin is None:
        expected = (left, top)
    elif origin == "itself":
        expected = (0, 0)
    else:
        o_left, o_top, _, _ = screen_rect(origins[origin]())
        expected = (left - o_left, top - o_top)
    assert (rect["x"], rect["y"], rect["width"], rect["height"]) == expected + (width, height)


def test_the_window_rectangle_is_the_window_managers_frame(WinElement, form, xview):
    rect = WinElement.GetRect(form.target, "screen", **QUICK)
    frame = xview.frame_rect(form.window.NativeWindowHandle)
    assert (rect["x"], rect["y"], rect["width"], rect["height"]) == frame
    # A widget's place in its window counts from the frame's outer corner.
    widget = WinElement.GetRect(form.widget("nav_two"), "root", **QUICK)
    left, top, _, _ = screen_rect(form.widget("nav_two"))
    assert (widget["x"], widget["y"]) == (left - frame[0], top - frame[1])


@pytest.mark.parametrize("part", [None, {"x": 3, "y": 2, "width": 20, "height": 9}])
def test_capture_matches_the_screen_pixel_for_pixel(WinElement, fresh_form, xview, tmp_path, part):
    path = str(tmp_path / "capture.bmp")
    target = fresh_form.widget_target("agree_check", "CheckBoxControl")
    assert WinElement.ScreenCapture(target, path, part, **QUICK) is True
    # The capture raised the window; nothing has moved since.
    rect = WinElement.GetRect(target, "screen", **QUICK)
    left, top, width, height = rect["x"], rect["y"], rect["width"], rect["height"]
    if part is not None:
        left, top, width, height = left + part["x"], top + part["y"], part["width"], part["height"]
    image = read_bmp(path)
    assert (len(image[0]), len(image)) == (width, height)
    assert image == xview.grab(left, top, width, height)
    assert xview.active_window() == fresh_form.window.NativeWindowHandle


def test_capture_to_a_folder_that_does_not_exist(WinElement, form, tmp_path):
    path = str(tmp_path / "missing" / "shot.png")
    try:
        result = WinElement.ScreenCapture(form.widget("nav_one"), path, **QUICK)
    except OSError:
        result = False
    assert result is False
    assert not (tmp_path / "missing").exists()


@pytest.mark.parametrize("rect, kind", [
    ({"x": 0, "y": 0, "width": 5}, KeyError),
    ({"x": 0, "y": 0, "widht": 5, "height": 5}, KeyError),
    ({"x": 0, "y": 0, "width": 5, "height": 5, "z": 0}, KeyError),
    ({"x": 0, "y": 1.5, "width": 5, "height": 5}, TypeError),
    ([0, 0, 5, 5], TypeError),
])
def test_capture_refuses_a_bad_rectangle_before_looking(WinElement, tmp_path, rect, kind):
    target = "WindowControl(Name='never looked for')"
    path = str(tmp_path / "x.png")
    with pytest.raises(kind) as raised:
        WinElement.ScreenCapture(target, path, rect, **QUICK)
    if kind is KeyError:
        assert raised.value.args == ('rect should be {"x": int, "y": int, "width": int, "height": int}',)
    elif isinstance(rect, dict):
        assert str(raised.value) == "1.5 type should be int"
    assert WinElement.ScreenCapture(target, path, rect, continueOnError=True, **QUICK) is None
    assert not (tmp_path / "x.png").exists()


def press_later(form):
    form.widget("later_button", "ButtonControl").GetInvokePattern().Invoke(waitTime=0)


def test_wait_for_an_element_to_come_and_go(WinElement, fresh_form):
    banner = fresh_form.widget_target("banner_label", "TextControl")
    with pytest.raises(LookupError) as raised:
        WinElement.Wait(banner, "show", searchDelay=200, **QUICK)
    assert str(raised.value) == "<" + banner + "> is not show"
    press_later(fresh_form)
    assert WinElement.Wait(banner, "show", searchDelay=5000, **QUICK) is None
    held = fresh_form.widget("banner_label", "TextControl")
    with pytest.raises(LookupError) as raised:
        WinElement.Wait(banner, "hide", searchDelay=0, **QUICK)
    assert str(raised.value) == "<" + banner + "> is not hide"
    with pytest.raises(LookupError) as raised:
        WinElement.Wait(held, "hide", searchDelay=100, **QUICK)
    assert str(raised.value) == "TextControl is not hide"
    press_later(fresh_form)
    assert WinElement.Wait(banner, "hide", searchDelay=5000, **QUICK) is None
    assert WinElement.Wait(held, "hide", searchDelay=0, **QUICK) is None
    with pytest.raises(LookupError) as raised:
        WinElement.Wait(held, "show", searchDelay=100, **QUICK)
    assert str(raised.value) == "TextControl is not show"
    # continueOnError: None both when the wait is over and when time ran out.
    assert WinElement.Wait(held, "show", searchDelay=100, continueOnError=True, **QUICK) is None
    assert WinElement.Wait(held, "hide", searchDelay=100, continueOnError=True, **QUICK) is None


def test_wait_for_a_control_description_to_show(WinElement, fresh_form):
    banner = fresh_form.window.TextControl(AutomationId="banner_label")
    press_later(fresh_form)
    assert WinElement.Wait(banner, "show", searchDelay=5000, **QUICK) is None
    assert banner.Name == "Banner"
