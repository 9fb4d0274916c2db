"""Typing while a person holds modifier keys on the same display: a VNC
user beside the robot, through another XTest client (xdotool here, as
x11vnc feeds its viewers' keys) or through a keyboard device of their own
(the test display's own keyboard here, as Xvnc feeds them). What arrives in
a GTK 3 entry and a Qt 5 line edit is the text asked for, and the person's
keys are still down when the call returns, and go up when they let go."""
import ctypes
import subprocess
from contextlib import contextmanager

import pytest

from test_keyboard_setups import (_X11, _XI, _XTST, QUICK, entries, held_down, keyboard_kept,  # noqa: F401
                                  keycode_of, recording, users_keyboard, value)
from uia_helpers import wait_until

TEXT = "held shift abc 123 Hi! äÄ"


_X11.XFlush.argtypes = [ctypes.c_void_p]
_XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class _DeviceHand:
    """Keys held on the display's own keyboard device, as a VNC server with a
    device of its own (Xvnc) holds its viewer's keys."""

    def __init__(self):
        self.dpy = _X11.XOpenDisplay(None)
        assert self.dpy, "no display"
        self.device = users_keyboard(self.dpy)

    def key(self, name, down, wait=True):
        code = _X11.XKeysymToKeycode(self.dpy, _X11.XStringToKeysym(name.encode()))
        _XTST.XTestFakeDeviceKeyEvent(self.dpy, self.device, code, 1 if down else 0, None, 0, 0)
        (_X11.XSync(self.dpy, 0) if wait else _X11.XFlush(self.dpy))

    def close(self):
        _XI.XCloseDevice(self.dpy, self.device)
        _X11.XCloseDisplay(self.dpy)


class _XTestHand:
    """Keys held by another XTest client, as x11vnc holds its viewer's keys."""

    def __init__(self):
        self.dpy = _X11.XOpenDisplay(None)
        assert self.dpy, "no display"

    def key(self, name, down, wait=True):
        code = _X11.XKeysymToKeycode(self.dpy, _X11.XStringToKeysym(name.encode()))
        _XTST.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        (_X11.XSync(self.dpy, 0) if wait else _X11.XFlush(self.dpy))

    def close(self):
        _X11.XCloseDisplay(self.dpy)


HANDS = {"another XTest client": _XTestHand, "a keyboard device of its own": _DeviceHand}


@contextmanager
def holding(hand, *keys):
    """`keys` (keysym names) held down by `hand` for the block, let go after
    it; yields the hand."""
    h = HANDS[hand]()
    try:
        for key in keys:
            h.key(key, True)
        yield h
    finally:
        for key in reversed(keys):
            h.key(key, False)
        h.close()


QUERY_KEYMAP = 44  # the core request that reads the keys down


def acting_on_keymap_read(nth, act):
    """Runs `act` as soon as the server has carried out the `nth` read of the
    keys down by any client in the block: a typist reads them before each
    keystroke, so what `act` does lands in the moment between that read and
    the keystroke, or just after it."""
    reads = [0]

    def read(_request):
        reads[0] += 1
        if reads[0] == nth:
            act()
    return recording(read, core=(QUERY_KEYMAP, QUERY_KEYMAP))


def down(*keys):
    return sorted(keycode_of(k) for k in keys)


@pytest.mark.parametrize("hand", HANDS)
@pytest.mark.parametrize("keys", [("Shift_L",), ("Control_L",), ("Control_L", "Shift_L"), ("Alt_L",)],
                         ids=lambda keys: "+".join(keys))
def test_text_arrives_as_written_while_another_client_holds_modifiers(qv, entries, hand, keys):
    """Each of them is let go for each keystroke and pressed again with it:
    the old text is cleared by Ctrl+A and Delete, the new one arrives as
    written, and the person's keys are down until they let go."""
    wrong = {}
    for toolkit, entry in entries.items():
        qv.WinKeyboard.InputText(entry, "old text", simulateType="message", **QUICK)
        with holding(hand, *keys):
            assert held_down() == (down(*keys), 0)
            qv.WinKeyboard.InputText(entry, TEXT, simulateType="simulate", inputInterval=0, **QUICK)
            if not wait_until(lambda: value(entry) == TEXT, 3):
                wrong[toolkit, "InputText"] = value(entry)
            # Typing at the focus, where no element is watched.
            qv.WinKeyboard.Input(" 4a", simulateType="simulate", inputInterval=0, **QUICK)
            if not wait_until(lambda: value(entry) == TEXT + " 4a", 3):
                wrong[toolkit, "Input"] = value(entry)
            still = held_down()
        assert still == (down(*keys), 0), toolkit
        assert held_down() == ([], 0), toolkit
    assert wrong == {}


@pytest.mark.parametrize("hand", HANDS)
@pytest.mark.parametrize("keys", [("Shift_L",), ("Control_L",)])
def test_a_shortcut_pressed_while_another_client_holds_modifiers_is_the_one_asked_for(qv, entries, hand, keys):
    """Ctrl+A selects all on top of the person's Shift (with it, GTK would
    unselect and Qt select nothing), and the person's Ctrl stays theirs when
    the call lets its own go."""
    for toolkit, entry in entries.items():
        qv.WinKeyboard.InputText(entry, "old text", simulateType="message", **QUICK)
        with holding(hand, *keys):
            qv.WinKeyboard.PressKey(entry, "A", keyModifiers=["Ctrl"], simulateType="simulate", **QUICK)
            still = held_down()
        qv.WinKeyboard.PressKey(entry, "Delete", simulateType="simulate", **QUICK)
        assert wait_until(lambda: value(entry) == "", 3), (toolkit, value(entry))
        assert still == (down(*keys), 0), toolkit
        assert held_down() == ([], 0), toolkit


@pytest.mark.parametrize("setting", [["sticky"], ["slowkeys", "50"]], ids=["sticky keys", "slow keys"])
def test_typing_raises_naming_the_held_key_where_it_cannot_be_set_aside(qv, entries, keyboard_kept, setting):
    """Sticky keys would latch a modifier let go alone, and slow keys delay
    its press again: there the call types nothing under the person's Ctrl and
    says which key it is."""
    subprocess.run(["xkbset"] + setting, check=True)
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "old text", simulateType="message", **QUICK)
    with holding("another XTest client", "Control_L"):
        with pytest.raises(Exception, match="Control_L"):
            qv.WinKeyboard.InputText(entry, "a", simulateType="simulate", inputInterval=0, **QUICK)
        still = held_down()
    assert value(entry) == "old text"
    assert still == (down("Control_L"), 0)


# Enough rounds that the person's key lands between a keystroke's read of the
# keys and its write in some of them (a fifth to a third of the rounds here).
ROUNDS = 16
SHORT = "abcdefghij" * 3


@pytest.mark.parametrize("hand", HANDS)
def test_a_key_let_go_just_before_a_keystroke_is_not_left_down(qv, entries, hand):
    """The person lets Shift go in the moment after the keystroke has read
    it held: the keystroke, which pressed it again, sees that in its look at
    the keys and lets it go once more."""
    entry = entries["gtk"]
    left = []
    for n in range(ROUNDS):
        qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
        with holding(hand, "Shift_L") as h:
            with acting_on_keymap_read(3 + n, lambda: h.key("Shift_L", False, wait=False)):
                qv.WinKeyboard.InputText(entry, SHORT, simulateType="simulate", inputInterval=0, clearOldText=False,
                                         **QUICK)
            assert wait_until(lambda: value(entry) == SHORT, 3), value(entry)
            left.append(held_down())
    assert left == [([], 0)] * ROUNDS


def test_a_modifier_pressed_just_before_a_keystroke_raises_rather_than_type_under_it(qv, entries):
    """The person presses Ctrl in the moment after the keystroke has read
    the keys: its key went out as a shortcut, and the call says so, naming
    the key, where it would have answered as done; the person's Ctrl stays
    down either way."""
    entry = entries["gtk"]
    wrong, held = [], []
    for n in range(ROUNDS):
        qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
        # Shift held throughout, as one key of a shortcut the person makes.
        with holding("another XTest client", "Shift_L") as h:
            try:
                with acting_on_keymap_read(3 + n, lambda: h.key("Control_L", True, wait=False)):
                    qv.WinKeyboard.InputText(entry, SHORT, simulateType="simulate", inputInterval=0,
                                             clearOldText=False, **QUICK)
                if not wait_until(lambda: value(entry) == SHORT, 1):
                    wrong.append(value(entry))
            except Exception as e:
                assert "Control_L" in str(e), e
            held.append(held_down())
            h.key("Control_L", False)
    assert wrong == []
    assert held == [(down("Control_L", "Shift_L"), 0)] * ROUNDS
