"""Mouse and keyboard input of the UI Automation layer, and the engine's
message-mode calls, against a GTK window that records every event it gets
(tests/apps/recorder_app.py)."""
import signal
import time

import pytest

from qvrpa import uiautomation as uia
from qvrpa._engine import native
from recorder_helpers import Recorder
from uia_helpers import unique_title, wait_until

Keys = uia.Keys
engine = native().input


@pytest.fixture(scope="module")
def recorder():
    app = Recorder(unique_title("recorder"))
    yield app
    app.close()


@pytest.fixture(scope="module")
def win(recorder):
    w = uia.WindowControl(searchDepth=1, Name=recorder.title)
    assert w.Exists(10)
    return w


@pytest.fixture
def rec(recorder, win):
    """The recorder with its window in front and no events yet."""
    win.SetActive()
    recorder.clear()
    return recorder


def forget_earlier_clicks(rec):
    """The toolkit counts a press within twice its double-click time (GTK 3's
    own 400 ms, longer than the desktop's) of a double click as a triple
    click: let that pass before counting clicks."""
    time.sleep(2 * 0.4 + 0.1)
    rec.clear()


def pad(win):
    return win.Control(AutomationId="pad")


def entry(win):
    return win.EditControl(AutomationId="entry")


def centre(control):
    r = control.BoundingRectangle
    return r.xcenter(), r.ycenter()


def entry_text(win):
    return entry(win).GetValuePattern().Value


def clear_entry(win):
    entry(win).GetValuePattern().SetValue("")
    assert wait_until(lambda: entry_text(win) == "")


# --- the pointer --------------------------------------------------------------------

@pytest.mark.parametrize("function, button", [("Click", 1), ("RightClick", 3), ("MiddleClick", 2)])
def test_a_click_at_a_screen_point_presses_and_releases_that_button_there(rec, win, function, button):
    x, y = centre(pad(win))
    getattr(uia, function)(x - 30, y + 20, waitTime=0)
    assert uia.GetCursorPos() == (x - 30, y + 20)
    press = rec.wait("button-press")
    release = rec.wait("button-release")
    assert [(e["button"], e["x_root"], e["y_root"], e["send_event"], e["widget"])
            for e in press] == [(button, x - 30, y + 20, False, "pad")]
    assert [(e["button"], e["x_root"], e["y_root"]) for e in release] == [(button, x - 30, y + 20)]


@pytest.mark.parametrize("point, expected", [
    ((None, None, 0.5, 0.5), lambda r: (r.left + r.width() // 2, r.top + r.height() // 2)),
    ((10, 20, 0.5, 0.5), lambda r: (r.left + 10, r.top + 20)),
    ((-10, -20, 0.5, 0.5), lambda r: (r.right - 10, r.bottom - 20)),
    ((None, 5, 0.25, 0.9), lambda r: (r.left + int(r.width() * 0.25), r.top + 5)),
])
def test_a_control_is_clicked_at_the_inner_point_asked_for(rec, win, point, expected):
    x, y, rx, ry = point
    target = pad(win)
    want = expected(target.BoundingRectangle)
    uia.SetCursorPos(0, 0)
    assert target.MoveCursorToInnerPos(x, y, rx, ry, simulateMove=False) == want
    assert uia.GetCursorPos() == want
    target.Click(x, y, rx, ry, simulateMove=False, waitTime=0)
    press = rec.wait("button-press")
    assert [(e["x_root"], e["y_root"], e["button"]) for e in press] == [want + (1,)]


def test_a_gliding_click_moves_through_the_points_between(rec, win):
    target = pad(win)
    r = target.BoundingRectangle
    uia.SetCursorPos(r.left + 5, r.top + 5)
    rec.clear()
    target.RightClick(-5, -5, simulateMove=True, waitTime=0)
    rec.wait("button-press")
    # The glide is what comes before the press. A glide that ends on the
    # point is followed by the press's write, which goes a pixel aside and
    # back first to see that it went through.
    seen = rec.events("motion", "button-press")
    moves = [(m["x_root"], m["y_root"]) for m in seen[:[e["type"] for e in seen].index("button-press")]]
    assert len(moves) > 3, "a glide passes through the points between"
    (x, y), (ax, ay) = moves[-1], moves[-2]
    if len(moves) > 3 and moves[-3] == (x, y) and abs(ax - x) + abs(ay - y) == 1:
        moves = moves[:-2]
    xs = [x for x, _ in moves]
    assert xs == sorted(xs), "the glide goes one way"
    assert rec.events("button-press")[0]["button"] == 3
    assert uia.GetCursorPos() == (r.right - 5, r.bottom - 5)


def test_double_click_of_a_control_is_one_double_click(rec, win):
    forget_earlier_clicks(rec)
    pad(win).DoubleClick(simulateMove=False, waitTime=0)
    assert len(rec.wait("double-click")) == 1
    assert len(rec.events("button-press")) == 2
    assert len(rec.wait("button-release", 2)) == 2


def test_mouse_event_double_click_at_the_pointer_as_the_commands_make_it(rec, win):
    """Press and release flags with Absolute but no Move: the pointer stays
    where it is, and two clicks half the double-click time apart are one
    double click."""
    x, y = centre(pad(win))
    uia.SetCursorPos(x, y)
    forget_earlier_clicks(rec)
    w, h = uia.GetScreenSize()
    dx, dy = 5 * 65535 // w, 5 * 65535 // h   # far away: must be ignored without Move
    gap = uia.GetDoubleClickTime() / 2000
    flag = uia.MouseEventFlag
    uia.mouse_event(flag.LeftDown | flag.Absolute, dx, dy, 0, 0)
    time.sleep(0.05)
    uia.mouse_event(flag.LeftUp | flag.Absolute, dx, dy, 0, 0)
    time.sleep(gap)
    uia.mouse_event(flag.LeftDown | flag.Absolute, dx, dy, 0, 0)
    time.sleep(0.05)
    uia.mouse_event(flag.LeftUp | flag.Absolute, dx, dy, 0, 0)
    double = rec.wait("double-click")
    assert [(e["x_root"], e["y_root"]) for e in double] == [(x, y)], rec.events()
    assert [(e["x_root"], e["y_root"]) for e in rec.events("button-press")] == [(x, y)] * 2
    assert uia.GetCursorPos() == (x, y)


@pytest.mark.parametrize("fx, fy", [(0, 0), (0.5, 0.5), (123 / 1920, 456 / 1080), (1, 1)])
def test_absolute_mouse_event_moves_to_the_pixel_it_was_computed_from(rec, fx, fy):
    w, h = uia.GetScreenSize()
    x, y = min(int(w * fx), w - 1), min(int(h * fy), h - 1)
    flag = uia.MouseEventFlag
    uia.mouse_event(flag.Move | flag.Absolute, x * 65535 // w, y * 65535 // h)
    assert uia.GetCursorPos() == (x, y)


def test_relative_mouse_event_moves_by_pixels(rec):
    uia.SetCursorPos(500, 500)
    uia.mouse_event(uia.MouseEventFlag.Move, -20, 35)
    assert uia.GetCursorPos() == (480, 535)


@pytest.mark.parametrize("function, button, mask", [
    ("DragDrop", 1, "button1"), ("RightDragDrop", 3, "button3"), ("MiddleDragDrop", 2, "button2")])
def test_drag_presses_at_the_start_glides_and_releases_at_the_end(rec, win, function, button, mask):
    r = pad(win).BoundingRectangle
    x1, y1, x2, y2 = r.left + 20, r.top + 20, r.right - 40, r.bottom - 30
    getattr(uia, function)(x1, y1, x2, y2, waitTime=0)
    press = rec.wait("button-press")
    release = rec.wait("button-release")
    assert [(e["button"], e["x_root"], e["y_root"]) for e in press] == [(button, x1, y1)]
    assert [(e["button"], e["x_root"], e["y_root"]) for e in release] == [(button, x2, y2)]
    held = [m for m in rec.events("motion") if mask in m["state"]]
    assert len(held) > 3, "the pointer moves with the button held"


@pytest.mark.parametrize("function, notches, direction", [
    ("WheelDown", 3, "down"), ("WheelUp", 2, "up"), ("WheelDown", 0, "down"), ("WheelUp", -1, "up")])
def test_the_wheel_turns_the_notches_asked_for(rec, win, function, notches, direction):
    uia.SetCursorPos(*centre(pad(win)))
    getattr(uia, function)(notches, interval=0.01, waitTime=0)
    if notches > 0:
        rec.wait("scroll", notches)
    else:
        uia.Click(*centre(pad(win)), waitTime=0)   # a marker event after which nothing else comes
        rec.wait("button-release")
    scrolls = rec.events("scroll")
    assert [e["direction"] for e in scrolls] == [direction] * max(0, notches)


def test_move_to_glides_and_set_cursor_pos_jumps(rec, win):
    r = pad(win).BoundingRectangle
    uia.SetCursorPos(r.left + 2, r.top + 2)
    rec.clear()
    uia.MoveTo(r.right - 3, r.bottom - 3, waitTime=0)
    assert uia.GetCursorPos() == (r.right - 3, r.bottom - 3)
    assert rec.wait("motion", x_root=r.right - 3, y_root=r.bottom - 3)
    assert len(rec.events("motion")) > 3
    rec.clear()
    uia.SetCursorPos(r.left + 4, r.top + 4)
    assert uia.GetCursorPos() == (r.left + 4, r.top + 4)
    rec.wait("motion")
    assert len(rec.events("motion")) == 1
    uia.MoveTo(r.left + 50, r.top + 50, moveSpeed=0, waitTime=0)
    assert uia.GetCursorPos() == (r.left + 50, r.top + 50)


@pytest.mark.parametrize("vk, button", [(Keys.VK_LBUTTON, 1), (Keys.VK_RBUTTON, 3), (Keys.VK_MBUTTON, 2)])
def test_pressing_a_button_key_makes_real_button_events_at_the_pointer(rec, win, vk, button):
    x, y = centre(pad(win))
    uia.SetCursorPos(x + 7, y - 7)
    uia.PressKey(vk, waitTime=0)
    press = rec.wait("button-press")
    assert rec.events("button-release") == []
    uia.ReleaseKey(vk, waitTime=0)
    release = rec.wait("button-release")
    assert [(e["button"], e["x_root"], e["y_root"]) for e in press + release] == \
        [(button, x + 7, y - 7)] * 2


def test_screen_size_and_double_click_time_of_the_test_desktop():
    assert uia.GetScreenSize() == (1920, 1080)
    # No settings manager runs here: the time that every toolkit takes as a double click.
    assert uia.GetDoubleClickTime() == 250


# --- the keyboard -------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    "Hello, World! ~`_^|<>?",
    "café naïve ñ € £ ß",
    "中文输入测试，完成。",
    "日本語とEnglish混在 1+1=2 한국어",
    "emoji 😀 and 𝄞",
    # more distinct characters than the spare keycodes hold at once
    "".join(chr(0x4E00 + i) + ("" if i % 7 else " ") for i in range(80)),
], ids=["ascii", "latin", "cjk", "mixed", "astral", "many-distinct"])
def test_text_typed_into_an_entry_arrives_character_for_character(rec, win, text):
    clear_entry(win)
    entry(win).SendKeys(text, interval=0, waitTime=0)
    assert wait_until(lambda: entry_text(win) == text), entry_text(win)
    presses = rec.events("key-press")
    assert all(not e["send_event"] for e in presses)


@pytest.mark.parametrize("text, result", [
    ("ab{BACK}c", "ac"),
    ("ab{Left}c", "acb"),
    ("abc{Home}{Delete}", "bc"),
    ("old{Ctrl}a{Delete}new", "new"),
    ("x{Shift}y", "xY"),
    ("{{}x{}}", "{x}"),
    ("tab\there", "tab"),   # Tab moves the focus out of the entry: the rest goes elsewhere
], ids=["back", "left", "home-delete", "ctrl-a", "shift", "braces", "tab"])
def test_braced_keys_and_modifiers_in_key_text(rec, win, text, result):
    clear_entry(win)
    entry(win).SendKeys(text, interval=0, waitTime=0)
    assert wait_until(lambda: entry_text(win) == result), entry_text(win)


def test_a_held_modifier_comes_with_the_next_key_and_is_released(rec, win):
    pad(win).Click(simulateMove=False, waitTime=0)   # the pad takes the focus
    uia.SendKeys("{Ctrl}{Shift}{ESC}z", waitTime=0)
    presses = rec.wait("key-press", 4)
    by_name = {e["keyval"]: e for e in presses}
    assert set(by_name["Escape"]["state"]) >= {"control", "shift"}
    assert by_name["z"]["state"] == []


def test_press_and_release_key_hold_a_modifier_across_calls(rec, win):
    pad(win).Click(simulateMove=False, waitTime=0)
    uia.PressKey(Keys.VK_CONTROL, waitTime=0)
    try:
        uia.SendKey(Keys.VK_A, waitTime=0)
    finally:
        uia.ReleaseKey(Keys.VK_CONTROL, waitTime=0)
    uia.SendKey(Keys.VK_B, waitTime=0)
    a = rec.wait("key-press", keyval="a")
    b = rec.wait("key-press", keyval="b")
    assert "control" in a[0]["state"]
    assert b[0]["state"] == []


@pytest.mark.parametrize("vk, keyval", [
    (Keys.VK_RETURN, "Return"), (Keys.VK_F5, "F5"),
    (Keys.VK_NUMPAD5, "KP_5"), (Keys.VK_ADD, "KP_Add"), (Keys.VK_OEM_1, "semicolon"),
    (Keys.VK_LMENU, "Alt_L"), (Keys.VK_RCONTROL, "Control_R"), (Keys.VK_LWIN, "Super_L"),
])
def test_a_virtual_key_presses_its_x_key(rec, win, vk, keyval):
    # (The test desktop's window manager takes Print for itself; the engine
    # tests check that key under a keyboard grab.)
    pad(win).Click(simulateMove=False, waitTime=0)
    uia.SendKey(vk, waitTime=0)
    assert rec.wait("key-press", keyval=keyval), [e["keyval"] for e in rec.events("key-press")]


def test_control_send_key_focuses_the_control_first(rec, win):
    pad(win).Click(simulateMove=False, waitTime=0)
    clear_entry(win)
    entry(win).SendKey(Keys.VK_Q, waitTime=0)
    assert wait_until(lambda: entry_text(win) == "q")
    assert rec.events("key-press", keyval="q")[0]["widget"] == "entry"


@pytest.mark.parametrize("text", ["{Enterr}", "ab{", "{}", "a\x07"])
def test_bad_key_text_is_refused_before_anything_is_typed(rec, win, text):
    clear_entry(win)
    with pytest.raises(ValueError):
        entry(win).SendKeys(text, waitTime=0)
    time.sleep(0.2)
    assert rec.events("key-press") == []
    assert entry_text(win) == ""


@pytest.mark.parametrize("call", [
    lambda: uia.SendKeys(5), lambda: uia.PressKey("a"), lambda: uia.SendKey(1.5),
    lambda: uia.Click(1.0, 2), lambda: uia.MoveTo(1, 2, moveSpeed="fast"),
    lambda: uia.WheelDown("2"),
])
def test_arguments_of_the_wrong_type_are_refused(call):
    with pytest.raises(TypeError):
        call()


def test_a_bool_is_the_integer_it_stands_for(rec, win):
    uia.SetCursorPos(True, False)
    assert uia.GetCursorPos() == (1, 0)
    # A point inside a control, as the element commands pass their offsets.
    r = pad(win).BoundingRectangle
    assert pad(win).MoveCursorToInnerPos(True, False, simulateMove=False) == (r.left + 1, r.top)


def test_a_key_with_no_x_key_is_refused_by_number():
    with pytest.raises(ValueError, match="0x07"):
        uia.SendKey(0x07)


def test_ctrl_c_ends_long_typing_and_leaves_no_key_held(rec, win):
    clear_entry(win)
    text = "{Shift}a" * 200
    old = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.5)
        with pytest.raises(KeyboardInterrupt):
            entry(win).SendKeys(text, interval=0.02, waitTime=0)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    typed = entry_text(win)
    assert 0 < len(typed) < 200 and set(typed) == {"A"}
    rec.clear()
    uia.SendKeys("z", waitTime=0)
    assert rec.wait("key-press", keyval="z")[0]["state"] == []


# --- message mode -------------------------------------------------------------------

def native_window(win):
    return win.NativeWindowHandle


def test_message_click_on_a_gtk_button_runs_its_click_action(rec, win):
    button = win.ButtonControl(AutomationId="button")
    x, y = centre(button)
    uia.SetCursorPos(5, 5)
    engine.message_click(button.Element, native_window(win), "left", "click", x, y, True, 0.05, 0.2)
    assert len(rec.wait("clicked")) == 1
    assert uia.GetCursorPos() == (5, 5), "message mode leaves the pointer alone"
    assert rec.events("button-press") == []


def test_message_double_click_on_a_gtk_button_clicks_twice(rec, win):
    button = win.ButtonControl(AutomationId="button")
    engine.message_click(button.Element, native_window(win), "left", "dblclick", *centre(button),
                         False, 0.05, 0.2)
    assert len(rec.wait("clicked", 2)) == 2


@pytest.mark.parametrize("button_name, click_type", [("right", "click"), ("middle", "click"),
                                                     ("left", "up")])
def test_message_clicks_gtk_cannot_take_are_refused(rec, win, button_name, click_type):
    target = entry(win)
    with pytest.raises(TypeError, match="use real input"):
        engine.message_click(target.Element, native_window(win), button_name, click_type,
                             *centre(target), False, 0.05, 0.2)


def test_message_click_on_a_gtk_entry_gives_it_the_focus(rec, win):
    pad(win).Click(simulateMove=False, waitTime=0)
    target = entry(win)
    engine.message_click(target.Element, native_window(win), "left", "click", *centre(target),
                         False, 0.05, 0.2)
    assert wait_until(lambda: uia.GetFocusedControl() is not None
                      and uia.GetFocusedControl().AutomationId == "entry")


def test_message_text_into_a_gtk_entry_is_inserted_at_the_caret(rec, win):
    clear_entry(win)
    target = entry(win)
    engine.message_key_text(target.Element, native_window(win), "abc中文", 0)
    assert wait_until(lambda: entry_text(win) == "abc中文"), entry_text(win)
    assert rec.events("key-press") == []
    with pytest.raises(TypeError, match="plain text"):
        engine.message_key_text(target.Element, native_window(win), "x{Enter}", 0)


def test_message_mode_tells_when_gtk_takes_no_synthetic_events(rec, win):
    x, y = centre(pad(win))
    assert engine.message_move(native_window(win), x, y) is False
    wx, wy = engine.window_point(native_window(win), x, y)
    assert engine.post_pointer(native_window(win), "down", "left", wx, wy) is False
    time.sleep(0.2)
    assert rec.events("button-press") == []


def test_message_mode_without_a_window_raises_instead_of_reporting_success(win):
    target = entry(win)
    with pytest.raises(LookupError, match="no native window"):
        engine.message_click(target.Element, 0, "left", "click", 10, 10, False, 0.05, 0.2)
    with pytest.raises(LookupError, match="no native window"):
        engine.window_point(0, 10, 10)
