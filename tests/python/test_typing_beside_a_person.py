"""Typing while a person holds modifier keys on the same display: a VNC
user beside the robot, through another XTest client (xdotool here, as
x11vnc feeds its viewers' keys) or through a keyboard device of their own
(the test display's own keyboard here, as Xvnc feeds them). What arrives in
a GTK 3 entry and a Qt 5 line edit is the text asked for, and the person's
keys are still down when the call returns, and go up when they let go."""
import ctypes
import subprocess
import threading
from contextlib import contextmanager

import pytest
from Xlib import X, display

from test_keyboard_setups import (_X11, _XI, _XTST, QUICK, entries, held_down, keyboard_kept,  # noqa: F401
                                  keyboard_state, keycode_of, lock_keyboard, recording, users_keyboard, value)
from uia_helpers import wait_until

TEXT = "held shift abc 123 Hi! äÄ"


_X11.XFlush.argtypes = [ctypes.c_void_p]
_XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def code_of(dpy, key):
    """The keycode of `key`, a keysym name or a keycode."""
    return key if isinstance(key, int) else _X11.XKeysymToKeycode(dpy, _X11.XStringToKeysym(key.encode()))


class _DeviceHand:
    """Keys held on the display's own keyboard device, as a VNC server with a
    device of its own (Xvnc) holds its viewer's keys."""

    def __init__(self):
        self.dpy = _X11.XOpenDisplay(None)
        assert self.dpy, "no display"
        self.device = users_keyboard(self.dpy)

    def key(self, name, down, wait=True):
        code = code_of(self.dpy, name)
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
        code = code_of(self.dpy, name)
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
    return sorted(k if isinstance(k, int) else keycode_of(k) for k in keys)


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


def typed_or_named(qv, entry, acting, key, wrong):
    """Types SHORT into `entry` while `acting` acts: it arrives as written
    (else it is added to `wrong`), or the call raises naming `key`, which the
    person pressed as a key went out."""
    try:
        with acting:
            qv.WinKeyboard.InputText(entry, SHORT, simulateType="simulate", inputInterval=0, clearOldText=False,
                                     **QUICK)
        if not wait_until(lambda: value(entry) == SHORT, 1):
            wrong.append(value(entry))
    except Exception as e:
        assert key in str(e), e


# What the person does on their own keyboard while the robot types: the
# Shift they hold when it starts, and at which read of the keys (counted from
# the round's) they press (True) or let go (False) of it.
ON_THEIR_KEYBOARD = {
    "let go and pressed again": (True, {3: False, 6: True}),
    # Let go right after the read that found it held, before the keystroke.
    "tapped": (False, {3: True, 4: False}),
}


@pytest.mark.parametrize("case", ON_THEIR_KEYBOARD)
def test_a_key_the_person_presses_or_lets_go_within_the_typing_is_as_they_left_it(qv, entries, case):
    """The keys after what the person did arrive as written (or the call
    says that one went out under their key), and their Shift is down when
    the call returns where they hold it, and up where they let it go."""
    held_first, acts = ON_THEIR_KEYBOARD[case]
    entry = entries["gtk"]
    wrong, held = [], []
    for n in range(ROUNDS):
        qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
        with holding("a keyboard device of its own", *(["Shift_L"] if held_first else [])) as h:
            reads = [0]

            def act(_request):
                reads[0] += 1
                if reads[0] - n in acts:
                    h.key("Shift_L", acts[reads[0] - n], wait=False)
            typed_or_named(qv, entry, recording(act, core=(QUERY_KEYMAP, QUERY_KEYMAP)), "Shift_L", wrong)
            held.append(held_down())
    assert wrong == []
    assert held == [(down("Shift_L") if held_first else [], 0)] * ROUNDS


def test_a_key_held_on_the_persons_keyboard_is_set_aside_once_for_a_run_of_keys(qv, entries):
    """Each key let go or pressed on the person's own keyboard makes X tell
    every client of a new keyboard, which a window manager answers by
    grabbing its keys anew: a run of keys sets the person's Shift aside once,
    not for each key."""
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    listener = display.Display()
    listener.sync()
    with holding("a keyboard device of its own", "Shift_L"):
        qv.WinKeyboard.InputText(entry, SHORT, simulateType="simulate", clearOldText=False, **QUICK)
        assert wait_until(lambda: value(entry) == SHORT, 3), value(entry)
        still = held_down()
        listener.sync()
        told = 0
        while listener.pending_events():
            told += listener.next_event().type == X.MappingNotify
    listener.close()
    assert still == (down("Shift_L"), 0)
    # A few for the run and the person's own press, where each key gave four.
    assert told < len(SHORT) // 2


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
            typed_or_named(qv, entry, acting_on_keymap_read(3 + n, lambda: h.key("Control_L", True, wait=False)),
                           "Control_L", wrong)
            held.append(held_down())
            h.key("Control_L", False)
    assert wrong == []
    assert held == [(down("Control_L", "Shift_L"), 0)] * ROUNDS


# --- the person's keyboard layout ------------------------------------------------------

# The chords that switch between two layouts, as desktops set up for two
# scripts have them, and the keys of each.
TOGGLES = {"both shifts": ("grp:shifts_toggle", ("Shift_L", "Shift_R")),
           "ctrl+shift": ("grp:ctrl_shift_toggle", ("Control_L", "Shift_L")),
           "alt+shift": ("grp:alt_shift_toggle", ("Alt_L", "Shift_L"))}


def two_layouts(toggle):
    """US and Russian, switched by the chord `toggle`, US in effect."""
    subprocess.run(["setxkbmap", "-layout", "us,ru", "-option", "", "-option", TOGGLES[toggle][0]], check=True)
    lock_keyboard(0, 0)


def switched_by(h, toggle):
    """The person's chord made once by the hand `h`, without waiting for the server."""
    keys = TOGGLES[toggle][1]
    for key in keys:
        h.key(key, True, wait=False)
    for key in reversed(keys):
        h.key(key, False, wait=False)


LAYOUT_TEXT = "Robot Text While The Person Switches 1 abc "


@pytest.mark.parametrize("hand", HANDS)
@pytest.mark.parametrize("toggle", ["both shifts", "ctrl+shift"])
def test_text_arrives_as_written_when_the_person_switches_layout_and_their_layout_stays(qv, entries, keyboard_kept,
                                                                                    hand, toggle):
    """The person switches to Russian while the robot types: the rest of the
    text still arrives in the layout it was written for, and the call leaves
    Russian in effect, as the person chose it."""
    two_layouts(toggle)
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    h = HANDS[hand]()
    try:
        with acting_on_keymap_read(12, lambda: switched_by(h, toggle)):
            qv.WinKeyboard.InputText(entry, LAYOUT_TEXT, simulateType="simulate", inputInterval=0,
                                     clearOldText=False, **QUICK)
    finally:
        h.close()
    assert wait_until(lambda: value(entry) == LAYOUT_TEXT, 3), value(entry)
    assert keyboard_state() == (1, 0)
    assert held_down() == ([], 0)


def test_the_robots_own_layout_chord_leaves_the_layout_as_it_was(qv, entries, keyboard_kept):
    """A shortcut of the robot's own made of the chord (Ctrl+Shift+End) switches the layout as it goes out; the
    text after it still arrives as written, and no switch of the person's is seen in it."""
    two_layouts("ctrl+shift")
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "ab{Ctrl}{Shift}{End}cd", simulateType="simulate", inputInterval=0, **QUICK)
    assert wait_until(lambda: value(entry) == "abcd", 3), value(entry)
    assert keyboard_state() == (0, 0)


@contextmanager
def chord_held_for(toggle, seconds):
    """The chord of `toggle` held by another XTest client for the block, or
    let go after `seconds`."""
    with holding("another XTest client", *TOGGLES[toggle][1]) as h:
        timer = threading.Timer(seconds, lambda: [h.key(k, False) for k in reversed(TOGGLES[toggle][1])])
        timer.start()
        try:
            yield
        finally:
            timer.cancel()
            timer.join()


@pytest.mark.parametrize("toggle", TOGGLES)
def test_keys_typed_while_the_person_holds_a_layout_chord_switch_no_layout(qv, entries, keyboard_kept, toggle):
    """The person's chord switched to Russian once, as they pressed it; the
    robot's keystrokes, which set the person's keys aside and press them
    again, switch nothing more: they wait until the chord is let go, and the
    text arrives as written, with Russian left in effect."""
    two_layouts(toggle)
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    with chord_held_for(toggle, 0.5):
        assert keyboard_state() == (1, 0)
        qv.WinKeyboard.Input("abcdef", simulateType="simulate", inputInterval=0, **QUICK)
    assert wait_until(lambda: value(entry) == "abcdef", 3), value(entry)
    assert keyboard_state() == (1, 0)
    assert held_down() == ([], 0)


def test_keys_typed_while_the_person_holds_a_layout_chord_too_long_raise_with_nothing_typed(qv, entries,
                                                                                         keyboard_kept):
    two_layouts("ctrl+shift")
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    with chord_held_for("ctrl+shift", 60):
        with pytest.raises(Exception, match="Control_L and Shift_L .* switch its layout .* nothing more was typed"):
            qv.WinKeyboard.Input("abcdef", simulateType="simulate", inputInterval=0, **QUICK)
        still = held_down()
    assert value(entry) == ""
    assert keyboard_state() == (1, 0)
    assert still == (down("Control_L", "Shift_L"), 0)


# --- keys that act by the layout's actions alone ---------------------------------------

RALT, CAPS = 108, 66  # the keycodes of Right Alt and Caps Lock

# Keyboards as people set them up with a key that holds a modifier or a group
# by its XKB action, where the core modifier map does not tell it (AltGr as
# ISO_Level3_Shift; Caps Lock, named as a lock, acting as Control; Mode_switch),
# and one that it does tell (Caps Lock made a plain Control): the
# setxkbmap arguments, the key the person holds, and how an error names it.
ACTING_KEYS = {
    "AltGr of de": (["-layout", "de", "-option", "lv3:ralt_switch"], RALT, "ISO_Level3_Shift"),
    "AltGr of fr": (["-layout", "fr"], RALT, "ISO_Level3_Shift"),
    "AltGr of gb": (["-layout", "gb"], RALT, "ISO_Level3_Shift"),
    "Caps as Ctrl": (["-layout", "us", "-option", "caps:ctrl_modifier"], CAPS, "Caps_Lock"),
    "Caps made Ctrl": (["-layout", "us", "-option", "ctrl:nocaps"], CAPS, "Control_L"),
    "Mode_switch of us,ru": (["-layout", "us,ru", "-option", "grp:switch"], RALT, "Mode_switch"),
}
ACTING_TEXT = "Robot text qe 789 Hello World abc 0"


def acting_keyboard(case):
    subprocess.run(["setxkbmap", "-option", ""] + ACTING_KEYS[case][0], check=True)
    lock_keyboard(0, 0)


@pytest.mark.parametrize("hand", HANDS)
@pytest.mark.parametrize("case", ACTING_KEYS)
def test_text_arrives_as_written_while_the_person_holds_a_key_that_acts_by_its_layout(qv, entries, keyboard_kept,
                                                                                   hand, case):
    """The person's AltGr, Caps-as-Ctrl or Mode_switch is set aside for each
    keystroke as a Shift is: the old text is cleared (Ctrl+A is no Ctrl+æ),
    the new one arrives as written rather than at the third level or as
    shortcuts, and the person's key is down until they let it go."""
    acting_keyboard(case)
    key = ACTING_KEYS[case][1]
    wrong = {}
    for toolkit, entry in entries.items():
        qv.WinKeyboard.InputText(entry, "old text", simulateType="message", **QUICK)
        with holding(hand, key):
            qv.WinKeyboard.InputText(entry, ACTING_TEXT, simulateType="simulate", inputInterval=0, **QUICK)
            if not wait_until(lambda: value(entry) == ACTING_TEXT, 3):
                wrong[toolkit] = value(entry)
            still = held_down()
        assert still == ([key], 0), toolkit
        assert held_down() == ([], 0), toolkit
    assert wrong == {}
    assert keyboard_state() == (0, 0)


@pytest.mark.parametrize("hand", HANDS)
@pytest.mark.parametrize("case", ["AltGr of de", "Caps as Ctrl", "Mode_switch of us,ru"])
def test_a_key_that_acts_by_its_layout_tapped_within_the_typing_never_changes_the_text_unsaid(qv, entries,
                                                                                         keyboard_kept, hand, case):
    """The person presses the key for a moment while the robot types: each
    key arrives as written, or the call raises naming the key and saying
    how much had been typed, never answering done for text at the third
    level, in Russian or turned into shortcuts; the key is up after."""
    acting_keyboard(case)
    _, key, name = ACTING_KEYS[case]
    entry = entries["gtk"]
    wrong, raised, held = [], [], []
    for n in range(ROUNDS // 2):
        qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
        h = HANDS[hand]()
        try:
            acts = {3 + n: True, 5 + n: False}
            reads = [0]

            def act(_request):
                reads[0] += 1
                if reads[0] in acts:
                    h.key(key, acts[reads[0]], wait=False)
            try:
                with recording(act, core=(QUERY_KEYMAP, QUERY_KEYMAP)):
                    qv.WinKeyboard.InputText(entry, SHORT, simulateType="simulate", inputInterval=0,
                                             clearOldText=False, **QUICK)
                if not wait_until(lambda: value(entry) == SHORT, 1):
                    wrong.append(value(entry))
            except Exception as e:
                raised.append(str(e))
        finally:
            h.key(key, False)
            h.close()
        held.append(held_down())
    assert wrong == []
    assert [e for e in raised if name not in e or "had been typed before it" not in e] == []
    assert held == [([], 0)] * (ROUNDS // 2)


@pytest.mark.parametrize("hand", HANDS)
def test_typing_while_the_person_holds_a_plain_caps_lock_raises_rather_than_answer_done_for_capitals(
        qv, entries, keyboard_kept, hand):
    """A Caps Lock held down sets Lock for as long as it is, and cannot be
    let go for a keystroke without turning its lock: the first key goes out
    under it, and the call says so, naming the modifier and how much had
    been typed, rather than answer done for "ABC"."""
    subprocess.run(["setxkbmap", "-option", "", "-layout", "us"], check=True)
    lock_keyboard(0, 0)
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    with holding(hand, CAPS):
        with pytest.raises(Exception, match="another program held Lock .* the key went out under it: "
                                            "0 characters had been typed before it, nothing more was"):
            qv.WinKeyboard.InputText(entry, "abc", simulateType="simulate", inputInterval=0, clearOldText=False,
                                     **QUICK)
        still = held_down()
    assert still == ([CAPS], 0)
    assert "bc" not in value(entry).lower()
