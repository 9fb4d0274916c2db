"""The WinMouse commands against the recording app: where clicks land for
each button, click type, cursor position and offset, by real input and by
messages; hovering, moving, dragging and the wheel; modifiers held and let go;
and the points that real input refuses since a press there would reach
another window: a window kept above the element's, the frame or whatever
lies beyond the edge of a window too small for its content."""
import os
import queue
import subprocess
import threading

import pytest
from Xlib import X, display

from conftest import REPO
from desktop_programs import DesktopProgram
from form_app_helpers import Recorder, keys_down, recorder, wait_until, xview  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
BUTTONS = {"left": 1, "middle": 2, "right": 3}


@pytest.fixture(scope="module")
def WinMouse(qv):
    return qv.WinMouse


@pytest.fixture
def rec(recorder):
    recorder.window.SetActive(waitTime=0.3)
    uia.MoveTo(5, 5, waitTime=0.05)
    recorder.clear()
    yield recorder
    # Nothing a test pressed stays down.
    for key in (uia.Keys.VK_LBUTTON, uia.Keys.VK_RBUTTON, uia.Keys.VK_MBUTTON):
        uia.ReleaseKey(key, waitTime=0)


def point_of(rect, position, dx, dy):
    x, y = {"center": (rect.xcenter(), rect.ycenter()), "topLeft": (rect.left, rect.top),
            "topRight": (rect.right, rect.top), "bottomLeft": (rect.left, rect.bottom),
            "bottomRight": (rect.right, rect.bottom)}[position]
    return x + dx, y + dy


def presses(events, kind="button-press"):
    return [e for e in events if e["type"] == kind]


def double_clicked(events):
    # Its second release too, which a busy program records after the double click.
    return presses(events, "double-click") and len(presses(events, "button-release")) == 2


@pytest.mark.parametrize("button, position, dx, dy", [
    ("left", "center", 0, 0),
    ("right", "center", 7, -5),
    ("middle", "center", -9, 4),
    ("left", "topLeft", 3, 4),
    ("left", "topRight", -4, 5),
    ("right", "bottomLeft", 6, -3),
    ("left", "bottomRight", -2, -2),
    ("left", "topLeft", 0, 0),
])
def test_a_real_click_lands_on_the_point_asked_for(WinMouse, rec, button, position, dx, dy):
    result = WinMouse.Action(rec.pad, button, cursorPosition=position, cursorOffsetX=dx, cursorOffsetY=dy,
                             **QUICK)
    assert result is rec.pad
    events = rec.wait_for(lambda ev: presses(ev, "button-release"))
    press, release = presses(events)[0], presses(events, "button-release")[0]
    expected = point_of(rec.pad.BoundingRectangle, position, dx, dy)
    assert (press["x_root"], press["y_root"]) == expected
    assert (release["x_root"], release["y_root"]) == expected
    assert press["button"] == release["button"] == BUTTONS[button]
    assert press["send_event"] is False
    assert uia.GetCursorPos() == expected


def test_offsets_outside_the_element_are_honoured(WinMouse, rec):
    rect = rec.entry.BoundingRectangle
    # Five pixels above the entry's top edge is the pad.
    WinMouse.Action(rec.entry, cursorPosition="topLeft", cursorOffsetX=10, cursorOffsetY=-5, **QUICK)
    events = rec.wait_for(lambda ev: presses(ev))
    assert presses(events)[0]["widget"] != "entry"
    assert (presses(events)[0]["x_root"], presses(events)[0]["y_root"]) == (rect.left + 10, rect.top - 5)


def test_double_click_and_a_press_held_until_its_release(WinMouse, rec):
    WinMouse.Action(rec.pad, clickType="dblclick", **QUICK)
    rec.wait_for(double_clicked)
    rec.clear()
    WinMouse.Action(rec.pad, "right", "down", cursorPosition="topLeft", cursorOffsetX=20, cursorOffsetY=20,
                    **QUICK)
    events = rec.wait_for(lambda ev: presses(ev))
    assert presses(events)[0]["button"] == 3 and not presses(events, "button-release")
    WinMouse.Action(rec.pad, "right", "up", **QUICK)
    events = rec.wait_for(lambda ev: presses(ev, "button-release"))
    # Down and up act where the pointer is; they do not move it.
    assert presses(events, "button-release")[0]["button"] == 3


def test_modifiers_are_held_for_the_click_and_let_go_after(WinMouse, rec, xview):
    WinMouse.Action(rec.pad, keyModifiers=["Ctrl", "Shift"], **QUICK)
    events = rec.wait_for(lambda ev: presses(ev))
    assert {"control", "shift"} <= set(presses(events)[0]["state"])
    assert keys_down(xview) == set()
    rec.clear()
    WinMouse.Action(rec.pad, **QUICK)
    events = rec.wait_for(lambda ev: presses(ev))
    assert not {"control", "shift"} & set(presses(events)[0]["state"])


def test_a_message_click_leaves_the_pointer_alone(WinMouse, rec):
    before = uia.GetCursorPos()
    WinMouse.Action(rec.button, simulateType="message", setForeground=False, **QUICK)
    rec.wait_for(lambda ev: any(e["type"] == "clicked" for e in ev))
    assert uia.GetCursorPos() == before


def test_a_message_click_the_window_would_ignore_is_refused(WinMouse, rec):
    # GTK takes no sent pointer events, and the pad has no action to stand in
    # for a right click: an error, not a click reported as made.
    with pytest.raises(TypeError) as raised:
        WinMouse.Action(rec.pad, "right", simulateType="message", **QUICK)
    assert "simulate" in str(raised.value)
    assert WinMouse.Action(rec.pad, "right", simulateType="message", continueOnError=True, **QUICK) is None
    assert rec.events("button-press") == []


class _NoWindow(uia.PaneControl):
    """An element whose window has no X window of its own (a popup the
    window manager never sees): nothing to post messages to."""

    def __init__(self):
        super().__init__(Name="no window")

    BoundingRectangle = uia.Rect(10, 10, 50, 30)

    def GetTopLevelControl(self):
        return self

    def GetRuntimeId(self):
        return ["stub"]

    NativeWindowHandle = 0

    @property
    def Element(self):
        return uia.GetRootControl().Element

    def Click(self, *args, **kwargs):
        raise OSError("the device refused the click")


@pytest.mark.parametrize("simulate_type, kind, text", [
    ("message", LookupError, "the element has no native window to send input messages to"),
    ("simulate", OSError, "the device refused the click"),
])
def test_a_failed_click_lets_its_modifiers_go(WinMouse, rec, xview, monkeypatch, simulate_type, kind, text):
    from qvrpa.qvworker._pb import _engine

    # The click by element goes where its aim found, through the engine.
    def refused(*args, **kwargs):
        raise OSError("the device refused the click")
    monkeypatch.setattr(_engine.input, "click_aimed", refused)
    with pytest.raises(kind) as raised:
        WinMouse.Action(_NoWindow(), keyModifiers=["Shift", "Alt"], simulateType=simulate_type,
                        setForeground=False, **QUICK)
    assert str(raised.value) == text
    assert keys_down(xview) == set()
    assert WinMouse.Action(_NoWindow(), simulateType=simulate_type, continueOnError=True, **QUICK) is None


def test_hover_moves_the_pointer_onto_the_element(WinMouse, rec):
    result = WinMouse.Hover(rec.pad, cursorPosition="bottomRight", cursorOffsetX=-10, cursorOffsetY=-6,
                            moveSmoothly=False, **QUICK)
    assert result is rec.pad
    rect = rec.pad.BoundingRectangle
    assert uia.GetCursorPos() == (rect.right - 10, rect.bottom - 6)
    rec.wait_for(lambda ev: any(e["type"] == "motion" and e["widget"] == "pad" for e in ev))
    before = uia.GetCursorPos()
    WinMouse.Hover(rec.pad, simulateType="message", **QUICK)
    assert uia.GetCursorPos() == before


def test_screen_click_move_and_position(WinMouse, rec):
    rect = rec.pad.BoundingRectangle
    WinMouse.Move(rect.left + 15, rect.top + 25, **QUICK)
    assert WinMouse.GetPos() == (rect.left + 15, rect.top + 25)
    WinMouse.Move(-5, 10, isRelativeMove=True, **QUICK)
    assert WinMouse.GetPos() == (rect.left + 10, rect.top + 35)
    # Not Alt: the window manager takes Alt with a button for moving windows.
    WinMouse.Click("right", keyModifiers=["Ctrl"], **QUICK)
    events = rec.wait_for(lambda ev: presses(ev, "button-release"))
    assert (presses(events)[0]["x_root"], presses(events)[0]["y_root"]) == (rect.left + 10, rect.top + 35)
    assert presses(events)[0]["button"] == 3 and "control" in presses(events)[0]["state"]
    rec.clear()
    WinMouse.Click(clickType="dblclick", **QUICK)
    rec.wait_for(double_clicked)
    rec.clear()
    WinMouse.Click("middle", "down", **QUICK)
    events = rec.wait_for(lambda ev: presses(ev))
    assert presses(events)[0]["button"] == 2 and not presses(events, "button-release")
    WinMouse.Click("middle", "up", **QUICK)
    rec.wait_for(lambda ev: presses(ev, "button-release"))


def test_drag_presses_at_one_point_and_releases_at_the_other(WinMouse, rec):
    rect = rec.pad.BoundingRectangle
    start, end = (rect.left + 20, rect.top + 20), (rect.left + 120, rect.top + 60)
    WinMouse.Drag(*start, *end, button="left", keyModifiers=["Shift"], **QUICK)
    events = rec.wait_for(lambda ev: presses(ev, "button-release"))
    assert (presses(events)[0]["x_root"], presses(events)[0]["y_root"]) == start
    release = presses(events, "button-release")[0]
    assert (release["x_root"], release["y_root"]) == end
    assert "shift" in presses(events)[0]["state"]


@pytest.mark.parametrize("notches, direction, expected", [(3, "up", 3), (2, "down", 2), (-2, "down", 0)])
def test_wheel_turns_where_the_pointer_is(WinMouse, rec, notches, direction, expected):
    rect = rec.pad.BoundingRectangle
    uia.MoveTo(rect.xcenter(), rect.ycenter(), waitTime=0.05)
    WinMouse.Wheel(notches, direction, **QUICK)
    if expected:
        events = rec.wait_for(lambda ev: len(presses(ev, "scroll")) >= expected)
    else:
        events = rec.events()
    scrolls = presses(events, "scroll")
    assert len(scrolls) == expected
    assert all(e["direction"] == direction and e["widget"] == "pad" for e in scrolls)


def test_booleans_the_int_checks_let_through_act_as_the_integers_they_are(WinMouse, rec):
    rect = rec.pad.BoundingRectangle
    WinMouse.Action(rec.pad, cursorPosition="topLeft", cursorOffsetX=True, cursorOffsetY=True, **QUICK)
    events = rec.wait_for(lambda ev: presses(ev, "button-release"))
    assert (presses(events)[0]["x_root"], presses(events)[0]["y_root"]) == (rect.left + 1, rect.top + 1)
    WinMouse.Hover(rec.pad, cursorPosition="topLeft", cursorOffsetX=True, cursorOffsetY=False, moveSmoothly=False,
                   **QUICK)
    assert WinMouse.GetPos() == (rect.left + 1, rect.top)
    uia.MoveTo(rect.xcenter(), rect.ycenter(), waitTime=0.05)
    rec.clear()
    WinMouse.Wheel(True, "up", **QUICK)
    assert len(presses(rec.wait_for(lambda ev: presses(ev, "scroll")), "scroll")) == 1
    WinMouse.Move(True, False, **QUICK)
    assert WinMouse.GetPos() == (1, 0)
    WinMouse.Drag(False, True, True, False, **QUICK)
    assert WinMouse.GetPos() == (1, 0)


# --- points a press would not reach the element at ------------------------------------

@pytest.fixture
def cover(rec):
    """A second recorder kept above the other windows over the middle of the first one's pad, as an on-screen
    keyboard is kept."""
    pad = rec.pad.BoundingRectangle
    other = Recorder(x=pad.xcenter() - 60, y=pad.ycenter() - 60)
    try:
        other.window.SetTopmost(True, waitTime=0)
        rec.clear()
        other.clear()
        yield other
    finally:
        other.close()


COVERED_CALLS = {
    "a click": lambda M, e: M.Action(e, **QUICK),
    "a right click with a key held": lambda M, e: M.Action(e, "right", keyModifiers=["Ctrl"], **QUICK),
    "a double click": lambda M, e: M.Action(e, clickType="dblclick", **QUICK),
    "a hover": lambda M, e: M.Hover(e, moveSmoothly=False, **QUICK),
    "the layer's click": lambda M, e: e.Click(waitTime=0),
}


def test_an_element_under_a_window_kept_above_is_refused_with_nothing_pressed(WinMouse, rec, cover):
    for case, call in COVERED_CALLS.items():
        uia.SetCursorPos(7, 9)
        with pytest.raises(ValueError) as raised:
            call(WinMouse, rec.pad)
        text = str(raised.value)
        assert text.startswith('PaneControl without a name in the window "%s"' % rec.title), (case, text)
        assert 'covered by the window "%s"' % cover.title in text, (case, text)
        assert uia.GetCursorPos() == (7, 9), case
    # Not a key went down nor a button, in either window.
    assert rec.events("button-press", "key-press") == [] and cover.events("button-press", "key-press") == []
    assert WinMouse.Action(rec.pad, continueOnError=True, **QUICK) is None
    # Beside the cover the pad takes the click.
    WinMouse.Action(rec.pad, cursorPosition="topLeft", cursorOffsetX=5, cursorOffsetY=5, **QUICK)
    assert presses(rec.wait_for(lambda ev: presses(ev, "button-release")))[0]["widget"] == "pad"
    # "down" and "up" press where the pointer is (here beside the cover), whatever covers the element's point:
    # a release is never refused with the button left down.
    rec.clear()
    for click_type in ("down", "up"):
        WinMouse.Action(rec.pad, clickType=click_type, **QUICK)
    assert presses(rec.wait_for(lambda ev: presses(ev, "button-release")), "button-release")[0]["widget"] == "pad"


def test_the_status_line_over_an_element_covers_nothing(qv, WinMouse, rec):
    """Its strip takes no clicks: they go through it to the window beneath."""
    pad = rec.pad.BoundingRectangle
    view = display.Display()
    # The strip's shapes and mapping belong to the wrapper Tk puts around its toplevel.
    strip = view.create_resource_object("window", qv.PrintToScreen._root.winfo_id()).query_tree().parent
    qv.PrintToScreen.DrawText("status\n" * (pad.top // 10 + 2))
    try:
        assert wait_until(lambda: strip.get_attributes().map_state == X.IsViewable
                          and strip.get_geometry().height > pad.top + 5, 5)
        WinMouse.Action(rec.pad, cursorPosition="topLeft", cursorOffsetX=5, cursorOffsetY=5, **QUICK)
        press = presses(rec.wait_for(lambda ev: presses(ev)))[0]
        assert (press["widget"], press["x_root"], press["y_root"]) == ("pad", pad.left + 5, pad.top + 5)
    finally:
        qv.PrintToScreen.CleanText()
        view.close()


QML_CUT = os.path.join(REPO, "tests", "apps", "qml_cut_window.qml")


@pytest.fixture(scope="module")
def qml_cut():
    """tests/apps/qml_cut_window.qml in qmlscene, and the clicks it reports."""
    process = subprocess.Popen(["qmlscene", QML_CUT], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line.strip()) for line in process.stderr if line.startswith("qml:")],
                     daemon=True).start()
    try:
        assert lines.get(timeout=20) == "qml: ready"
        window = uia.WindowControl(searchDepth=1, Name="qvworker qml cut")
        assert window.Exists(10)
        # Its frame can be read before its X window is shown (a loaded machine).
        assert wait_until(lambda: window.NativeWindowHandle != 0)
        yield window, lines
    finally:
        process.kill()
        process.wait()
        process.stderr.close()


def test_a_button_the_windows_edge_cuts_off_is_pressed_where_it_shows(WinMouse, qml_cut, xview):
    window, clicks = qml_cut
    cut = window.ButtonControl(Name="Cut")
    left, top, width, height = xview.client_rect(window.NativeWindowHandle)
    r = cut.BoundingRectangle
    shown_middle = ((r.left + left + width) // 2, r.ycenter())
    # Its middle lies beyond the window: the middle of the part that shows is pressed, and hovered, instead;
    # an offset from the middle on one axis keeps the other in what shows (far enough from the first click
    # not to make a double click with it).
    for command, aim, point in (("Action", {}, shown_middle), ("Hover", {}, shown_middle),
                                ("Action", {"cursorOffsetY": -12}, (shown_middle[0], r.ycenter() - 12))):
        getattr(WinMouse, command)(cut, **aim, **QUICK)
        assert uia.GetCursorPos() == point, (command, aim)
        if command == "Action":
            assert clicks.get(timeout=5) == "qml: clicked Cut"
    # A point given in pixels beyond the window, where the press would reach the desktop, one on the frame's
    # border, where it would size the window, and a button of which nothing shows are refused.
    beyond = window.ButtonControl(Name="Beyond")
    for button, aim in ((cut, {"cursorPosition": "topRight", "cursorOffsetX": -10, "cursorOffsetY": 10}),
                        (cut, {"cursorPosition": "topLeft", "cursorOffsetX": left + width - r.left,
                               "cursorOffsetY": 10}),
                        (beyond, {})):
        uia.SetCursorPos(7, 9)
        with pytest.raises(ValueError) as raised:
            WinMouse.Action(button, **aim, **QUICK)
        assert str(raised.value).startswith('ButtonControl "%s" in the window "qvworker qml cut", whose rectangle '
                                            'is' % button.Name), aim
        assert "lies outside its window's area (%d, %d, %dx%d)" % (left, top, width, height) in str(raised.value)
        assert uia.GetCursorPos() == (7, 9)
    # The frame is the window element's own: a click on its title bar is made.
    title_bar = (top - window.BoundingRectangle.top) // 2
    WinMouse.Action(window, cursorPosition="topLeft", cursorOffsetX=30, cursorOffsetY=title_bar, **QUICK)
    WinMouse.Action(window.ButtonControl(Name="Shown"), **QUICK)
    assert clicks.get(timeout=5) == "qml: clicked Shown"


# _NET_MOVERESIZE_WINDOW's flags: the height alone, asked by a pager.
HEIGHT_FROM_A_PAGER = (1 << 11) | (2 << 12)


@pytest.fixture
def kontrast():
    with DesktopProgram("kontrast") as program:
        yield program


def test_kontrasts_invert_button_that_its_window_cuts_off_is_pressed_where_it_shows(WinMouse, kontrast, xview):
    """Kontrast's page keeps its height in a window too short for it: the window's bottom edge, set through the
    button's middle, cuts its Invert button in two."""
    invert = kontrast.window.ButtonControl(Name="Invert")
    xid = kontrast.window.NativeWindowHandle
    asked = []

    def cut_off():
        # Where the page puts the button depends on the fonts and on when a loaded machine lays it out; the height
        # is asked again whenever the button has moved.
        left, top, width, height = xview.client_rect(xid)
        r = invert.BoundingRectangle
        if r.top < top + height < r.bottom:
            return True
        wanted = (r.top + r.bottom) // 2 - top
        if r.height() and wanted > 0 and asked[-1:] != [wanted]:
            asked.append(wanted)
            xview.ask_window_manager(xid, "_NET_MOVERESIZE_WINDOW", HEIGHT_FROM_A_PAGER, 0, 0, 0, wanted)
        return False
    assert wait_until(cut_off, 30), "the window does not cut the button off: %s, %s, asked %s" % (
        invert.BoundingRectangle, xview.client_rect(xid), asked)
    left, top, width, height = xview.client_rect(kontrast.window.NativeWindowHandle)
    r = invert.BoundingRectangle
    colours = [kontrast.window.EditControl(foundIndex=i) for i in (1, 2)]

    def shown():
        return [colour.GetValuePattern().Value for colour in colours]

    before = shown()
    WinMouse.Action(invert, **QUICK)
    assert uia.GetCursorPos() == (r.xcenter(), r.top + (top + height - r.top) // 2)
    # Invert swaps the text colour and the background colour.
    assert wait_until(lambda: shown() == before[::-1]), (before, shown())


MODIFIERS_TEXT = '"Alt" or "Ctrl" or "Shift" or "Win"'


@pytest.mark.parametrize("call, kind, text", [
    (lambda M: M.Action(5), TypeError, "5 type should be str or Control"),
    (lambda M: M.Action("x", "Left"), ValueError, '"Left" is wrong,it can only be "left" or "right" or "middle"'),
    (lambda M: M.Action("x", clickType="triple"), ValueError,
     '"triple" is wrong,it can only be "click" or "dblclick" or "down" or "up"'),
    (lambda M: M.Action("x", searchDelay=1.0), TypeError, "1.0 type should be int"),
    (lambda M: M.Action("x", anchorsElement="a"), TypeError, "a type should be Control"),
    (lambda M: M.Action("x", delayBefore=100.0), TypeError, "100.0 type should be int"),
    (lambda M: M.Action("x", setForeground=None), TypeError, "None type should be bool"),
    (lambda M: M.Action("x", cursorPosition="middle"), ValueError,
     '"middle" is wrong,it can only be "center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"'),
    (lambda M: M.Action("x", cursorOffsetY=0.5), TypeError, "0.5 type should be int"),
    (lambda M: M.Action("x", keyModifiers=("Ctrl",)), TypeError, "('Ctrl',) type should be list"),
    (lambda M: M.Action("x", keyModifiers=["ctrl"]), ValueError, "ctrl is wrong,should be " + MODIFIERS_TEXT),
    (lambda M: M.Action("x", simulateType="api"), ValueError,
     '"api" is wrong,it can only be "simulate" or "message"'),
    (lambda M: M.Action("x", moveSmoothly=1), TypeError, "1 type should be bool"),
    (lambda M: M.Hover(None), TypeError, "None type should be str or Control"),
    (lambda M: M.Hover("x", keyModifiers="Ctrl"), TypeError, "Ctrl type should be list"),
    (lambda M: M.Hover("x", simulateType="Simulate"), ValueError,
     '"Simulate" is wrong,it can only be "simulate" or "message"'),
])
def test_bad_arguments_of_the_element_commands(WinMouse, call, kind, text):
    with pytest.raises(kind) as raised:
        call(WinMouse)
    assert str(raised.value) == text


@pytest.mark.parametrize("command, kwargs", [
    ("Action", {"button": "x"}), ("Action", {"continueOnError": 1}), ("Hover", {"cursorOffsetX": "1"}),
])
def test_continue_on_error_covers_bad_arguments(WinMouse, command, kwargs):
    args = dict({"continueOnError": True}, **kwargs)
    assert getattr(WinMouse, command)("WindowControl(Name='never looked for')", **args) is None


@pytest.mark.parametrize("call, kind, text", [
    (lambda M: M.Click("x", "y"), ValueError, '"x" is wrong,it can only be "left" or "right" or "middle"'),
    (lambda M: M.Click(clickType="press"), ValueError,
     '"press" is wrong,it can only be "click" or "dblclick" or "down" or "up"'),
    (lambda M: M.Click(keyModifiers="Ctrl"), TypeError, "Ctrl type should be list"),
    (lambda M: M.Click(keyModifiers=["Control"]), ValueError, "Control is wrong,should be " + MODIFIERS_TEXT),
    (lambda M: M.Click(delayAfter=100.0), TypeError, "100.0 type should be int"),
    (lambda M: M.Move(10.5, 3), TypeError, "10.5 type should be int"),
    (lambda M: M.Move(1, 2, isRelativeMove=1), TypeError, "1 type should be bool"),
    (lambda M: M.Drag(0, 0, 0, "5"), TypeError, "5 type should be int"),
    (lambda M: M.Drag(0, 0, 5, 5, button="Right"), ValueError,
     '"Right" is wrong,it can only be "left" or "right" or "middle"'),
    (lambda M: M.Wheel(1.0), TypeError, "1.0 type should be int"),
    (lambda M: M.Wheel(2, scrollDirection="left"), ValueError, '"left" is wrong,it can only be "down" or "up"'),
])
def test_bad_arguments_of_the_screen_commands(WinMouse, call, kind, text):
    before = uia.GetCursorPos()
    with pytest.raises(kind) as raised:
        call(WinMouse)
    assert str(raised.value) == text
    assert uia.GetCursorPos() == before
