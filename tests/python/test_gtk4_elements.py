"""Elements of a GTK 4 window (gnome-calculator): GTK 4 on X11 reports its
widgets' places relative to its own window, and its window at 0,0, whatever
coordinates are asked for. Real clicks, hovering and captures must still
land on the widget."""
import time

from desktop_programs import calculator  # noqa: F401
from form_app_helpers import read_bmp, wait_until, xview  # noqa: F401

QUICK = {"delayBefore": 0, "delayAfter": 0}
KEYS = ["1 1", "2 2", "× ×", "7 7", "+ +", "5 5", "= ="]


def rect_of(qv, control):
    r = qv.WinElement.GetRect(control, "screen", **QUICK)
    return r["x"], r["y"], r["width"], r["height"]


def inside(inner, outer):
    return (outer[0] <= inner[0] and outer[1] <= inner[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def test_real_clicks_on_buttons_compute(qv, calculator, xview):
    qv.Window.Move(calculator.target, 300, 200)
    window = xview.frame_rect(calculator.window.NativeWindowHandle)
    for key in KEYS:
        button = calculator.window.ButtonControl(Name=key)
        assert inside(rect_of(qv, button), window), key
        qv.WinMouse.Action(button, **QUICK)
    display = calculator.window.EditControl(Name="GtkSourceView")
    assert wait_until(lambda: qv.WinElement.GetValue(display, **QUICK) == "89")


def test_hover_and_capture_find_the_widget(qv, calculator, xview, tmp_path):
    qv.Window.Move(calculator.target, 500, 120)
    window = xview.frame_rect(calculator.window.NativeWindowHandle)
    button = calculator.window.ButtonControl(Name="7 7")
    left, top, width, height = rect_of(qv, button)
    assert inside((left, top, width, height), window)
    qv.WinMouse.Hover(button, moveSmoothly=False, **QUICK)
    pointer = xview.root.query_pointer()
    assert (pointer.root_x, pointer.root_y) == (left + width // 2, top + height // 2)

    # The hover shade fades in: the capture is compared with the button once it has settled.
    def settled():
        before = xview.grab(left, top, width, height)
        time.sleep(0.25)
        return xview.grab(left, top, width, height) == before

    assert wait_until(settled)
    path = str(tmp_path / "seven.bmp")
    assert qv.WinElement.ScreenCapture(button, path, **QUICK) is True
    image = read_bmp(path)
    assert image == xview.grab(left, top, width, height)
    # The button's face, not the window's plain background around it.
    assert len({pixel for row in image for pixel in row}) > 2
