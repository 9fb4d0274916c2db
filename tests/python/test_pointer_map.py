"""Real clicks on desktops whose pointer map is not the usual one: a
left-handed desktop (`xmodmap -e "pointer = 3 2 1"`), natural scrolling (the
wheel's 4 and 5 swapped), buttons turned off. The program must receive the
button the script asked for, at once, and no button may stay held after the
command. Each test sets its map and puts the display's own back."""
import time

import pytest
from Xlib import X, display
from Xlib.ext import xtest

from form_app_helpers import recorder  # noqa: F401
from qvrpa import uiautomation as uia
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}
BUTTONS = {"left": 1, "middle": 2, "right": 3}
# How long the engine waits for a press to show before it gives up on it;
# a click that waits for the wrong button takes at least that long, and one
# that does not wait ends well before it.
GIVE_UP = 5.0

LEFT_HANDED = [3, 2, 1]
NATURAL_SCROLLING = [1, 2, 3, 5, 4]


class PointerMap:
    """The display's pointer map, read and set by a client of its own."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.original = self.display.get_pointer_mapping()

    def buttons_down(self):
        """The core buttons the server holds down."""
        mask = self.root.query_pointer().mask
        return [b for b in range(1, 6) if mask & (X.Button1Mask << (b - 1))]

    def set(self, first):
        """The map with `first` as its first entries and the rest in place."""
        self._apply(list(first) + list(range(len(first) + 1, len(self.original) + 1)))

    def _apply(self, mapping):
        # The server refuses to change the entry of a button that is down.
        assert wait_until(lambda: self.display.set_pointer_mapping(mapping) == X.MappingSuccess, 5), \
            "the pointer map stays busy: buttons %s are down" % self.buttons_down()

    def restore(self):
        try:
            if self.display.set_pointer_mapping(self.original) != X.MappingSuccess:
                # A button left held (what these tests look for) keeps the map
                # busy: let go of every physical button first.
                for physical in range(1, len(self.original) + 1):
                    xtest.fake_input(self.display, X.ButtonRelease, physical)
                self.display.sync()
                self._apply(self.original)
        finally:
            self.display.close()


@pytest.fixture
def pointer_map():
    view = PointerMap()
    try:
        yield view
    finally:
        view.restore()


@pytest.fixture(scope="module")
def WinMouse(qv):
    return qv.WinMouse


@pytest.fixture
def rec(recorder):  # noqa: F811
    recorder.window.SetActive(waitTime=0.3)
    uia.MoveTo(5, 5, 0, waitTime=0)
    # A press within GTK's double-click time of the last test's clicks would
    # count as a double or triple click.
    time.sleep(0.9)
    recorder.clear()
    return recorder


def centre(control):
    r = control.BoundingRectangle
    return r.xcenter(), r.ycenter()


# What each command does with a button on the recorder's pad, and how many
# presses of it the program should see.
def screen_click(WinMouse, rec, button):
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    WinMouse.Click(button, **QUICK)


def screen_double_click(WinMouse, rec, button):
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    WinMouse.Click(button, "dblclick", **QUICK)


def screen_down_then_up(WinMouse, rec, button):
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    WinMouse.Click(button, "down", **QUICK)
    WinMouse.Click(button, "up", **QUICK)


def element_click(WinMouse, rec, button):
    WinMouse.Action(rec.pad, button, **QUICK)


def element_double_click(WinMouse, rec, button):
    WinMouse.Action(rec.pad, button, "dblclick", **QUICK)


def element_down_then_up(WinMouse, rec, button):
    # A press or release alone acts where the pointer is.
    WinMouse.Hover(rec.pad, moveSmoothly=False, **QUICK)
    WinMouse.Action(rec.pad, button, "down", **QUICK)
    WinMouse.Action(rec.pad, button, "up", **QUICK)


def drag(WinMouse, rec, button):
    x, y = centre(rec.pad)
    WinMouse.Drag(x - 40, y, x + 40, y + 10, button, **QUICK)


def layer_click(WinMouse, rec, button):
    click = {"left": uia.Click, "right": uia.RightClick, "middle": uia.MiddleClick}[button]
    click(*centre(rec.pad), waitTime=0)


def mouse_event(WinMouse, rec, button):
    flags = {"left": (uia.MouseEventFlag.LeftDown, uia.MouseEventFlag.LeftUp),
             "right": (uia.MouseEventFlag.RightDown, uia.MouseEventFlag.RightUp),
             "middle": (uia.MouseEventFlag.MiddleDown, uia.MouseEventFlag.MiddleUp)}[button]
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    uia.mouse_event(flags[0] | flags[1], 0, 0)


def key_text(WinMouse, rec, button):
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    uia.SendKeys("{%sBUTTON}" % button[0].upper(), waitTime=0)


COMMANDS = [
    (screen_click, 1), (screen_double_click, 2), (screen_down_then_up, 1), (element_click, 1),
    (element_double_click, 2), (element_down_then_up, 1), (drag, 1), (layer_click, 1), (mouse_event, 1),
    (key_text, 1),
]


@pytest.mark.parametrize("button", ["left", "right"])
@pytest.mark.parametrize("command, presses", COMMANDS, ids=[c.__name__ for c, _ in COMMANDS])
def test_a_left_handed_desktop_gets_the_button_asked_for_at_once(WinMouse, rec, pointer_map, command,
                                                                  presses, button):
    pointer_map.set(LEFT_HANDED)
    started = time.monotonic()
    command(WinMouse, rec, button)
    took = time.monotonic() - started
    assert pointer_map.buttons_down() == []
    events = rec.wait_for(lambda ev: len([e for e in ev if e["type"] == "button-release"]) >= presses)
    pressed = [e["button"] for e in events if e["type"] == "button-press"]
    released = [e["button"] for e in events if e["type"] == "button-release"]
    assert pressed == released == [BUTTONS[button]] * presses
    # A wait for the wrong button gives up only after GIVE_UP.
    assert took < GIVE_UP, "%.1f s" % took


@pytest.mark.parametrize("command", ["Action", "Click"])
def test_a_left_handed_click_presses_a_gtk_button(WinMouse, rec, pointer_map, command):
    pointer_map.set(LEFT_HANDED)
    started = time.monotonic()
    if command == "Action":
        WinMouse.Action(rec.button, **QUICK)
    else:
        uia.MoveTo(*centre(rec.button), 0, waitTime=0)
        WinMouse.Click(**QUICK)
    took = time.monotonic() - started
    rec.wait_for(lambda ev: any(e["type"] == "clicked" for e in ev))
    assert [e["button"] for e in rec.events("button-press")] == [1]
    assert pointer_map.buttons_down() == []
    assert took < GIVE_UP, "%.1f s" % took


def test_a_left_handed_right_click_opens_the_context_menu(WinMouse, rec, pointer_map):
    pointer_map.set(LEFT_HANDED)
    WinMouse.Action(rec.entry, "right", **QUICK)
    menu_item = uia.MenuItemControl(searchDepth=4, Name="Select All")
    try:
        assert menu_item.Exists(5), "no context menu opened"
        assert pointer_map.buttons_down() == []
    finally:
        uia.SendKey(uia.Keys.VK_ESCAPE, waitTime=0.2)
    assert [e["button"] for e in rec.events("button-press")] == [3]


@pytest.mark.parametrize("first, direction, scroll", [
    (NATURAL_SCROLLING, "down", "down"),
    (NATURAL_SCROLLING, "up", "up"),
    (LEFT_HANDED, "down", "down"),
])
def test_the_wheel_turns_the_way_asked_whatever_the_map(WinMouse, rec, pointer_map, first, direction, scroll):
    pointer_map.set(first)
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    WinMouse.Wheel(2, direction, **QUICK)
    events = rec.wait_for(lambda ev: len([e for e in ev if e["type"] == "scroll"]) >= 2)
    assert [e["direction"] for e in events if e["type"] == "scroll"] == [scroll, scroll]
    assert pointer_map.buttons_down() == []


@pytest.mark.parametrize("first, command", [
    ([0], lambda WinMouse: WinMouse.Click("left", **QUICK)),
    ([3, 2, 0], lambda WinMouse: WinMouse.Click("left", "down", **QUICK)),
    ([1, 2, 3, 0, 0], lambda WinMouse: WinMouse.Wheel(1, **QUICK)),
], ids=["left-turned-off", "left-made-by-none", "wheel-turned-off"])
def test_a_button_that_the_map_makes_from_nothing_is_refused_with_nothing_pressed(WinMouse, rec, pointer_map,
                                                                                   first, command):
    pointer_map.set(first)
    uia.MoveTo(*centre(rec.pad), 0, waitTime=0)
    started = time.monotonic()
    with pytest.raises(TypeError, match="from no physical button: nothing was pressed"):
        command(WinMouse)
    assert time.monotonic() - started < GIVE_UP
    time.sleep(0.3)
    assert rec.events("button-press", "scroll") == []
    assert pointer_map.buttons_down() == []
