"""Typing on keyboards set up as people set them up: a second layout group in
effect, Caps Lock, Shift Lock or Num Lock on, AccessX slow, bounce and sticky
keys. What is typed into a GTK 3 entry and a Qt 5 line edit arrives as
written, in both modes, and the keyboard is left as the user had it, however
the typing call ends. Each test sets the keyboard of the test display up
itself and puts it back."""
import ctypes
import ctypes.util
import hashlib
import hmac
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import textwrap
import threading
import time
from contextlib import contextmanager

import pytest
from Xlib import XK, X, Xatom, display
from Xlib.ext import record, xinput

from conftest import PYTHON, PYTHONPATH, x_server
from form_app_helpers import FormApp, XView
from qvrpa import uiautomation as uia
from test_qt_elements import QtForm
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}
# Latin, punctuation (a comma sits elsewhere on a Russian keyboard), digits,
# Cyrillic and CJK.
TEXT = "Hello, World! 123 Привет 中文"
MODES = ("simulate", "message")

# --- the keyboard's state through the X keyboard extension -----------------------

_X11 = ctypes.CDLL(ctypes.util.find_library("X11"))
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X11.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
_X11.XkbLockModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
_X11.XkbLatchModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
_X11.XkbLatchGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
_USE_CORE_KBD = 0x100
SHIFT, LOCK = 0x1, 0x2


class _XkbState(ctypes.Structure):
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte), ("base_group", ctypes.c_ushort),
                ("latched_group", ctypes.c_ushort), ("mods", ctypes.c_ubyte), ("base_mods", ctypes.c_ubyte),
                ("latched_mods", ctypes.c_ubyte), ("locked_mods", ctypes.c_ubyte), ("compat_state", ctypes.c_ubyte),
                ("grab_mods", ctypes.c_ubyte), ("compat_grab_mods", ctypes.c_ubyte), ("lookup_mods", ctypes.c_ubyte),
                ("compat_lookup_mods", ctypes.c_ubyte), ("ptr_buttons", ctypes.c_ushort)]


_X11.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(_XkbState)]


def _with_display(act):
    dpy = _X11.XOpenDisplay(None)
    assert dpy, "no display"
    try:
        return act(dpy)
    finally:
        _X11.XCloseDisplay(dpy)


def latched():
    """(latched modifiers, latched group) of the core keyboard; the group is signed."""
    def read(dpy):
        state = _XkbState()
        _X11.XkbGetState(dpy, _USE_CORE_KBD, ctypes.byref(state))
        return state.latched_mods, ctypes.c_short(state.latched_group).value
    return _with_display(read)


def keyboard_state():
    """(locked group, locked modifiers) of the core keyboard."""
    def read(dpy):
        state = _XkbState()
        _X11.XkbGetState(dpy, _USE_CORE_KBD, ctypes.byref(state))
        return state.locked_group, state.locked_mods
    return _with_display(read)


# The user's own keyboard: the server's hardware keyboard, which XTest can
# press on as if the user did (its key events come from that device).
_XI = ctypes.CDLL(ctypes.util.find_library("Xi"))
_XI.XOpenDevice.restype = ctypes.c_void_p
_XI.XOpenDevice.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_XI.XCloseDevice.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_XTST = ctypes.CDLL(ctypes.util.find_library("Xtst"))
_XTST.XTestFakeDeviceKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_void_p, ctypes.c_int, ctypes.c_ulong]
_X11.XStringToKeysym.restype = ctypes.c_ulong
_X11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_X11.XKeysymToKeycode.restype = ctypes.c_ubyte
_X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def users_keyboard(dpy):
    """The user's own keyboard device, opened on `dpy` (close it with XCloseDevice)."""
    conn = display.Display()
    try:
        keyboard = next(d.deviceid for d in conn.xinput_query_device(xinput.AllDevices).devices
                        if d.use == xinput.SlaveKeyboard and b"XTEST" not in d.name.encode())
    finally:
        conn.close()
    device = _XI.XOpenDevice(dpy, keyboard)
    assert device, "the user's keyboard cannot be opened"
    return device


def users_keyboard_types(*keys):
    """Presses and lets go of each key (a keysym name) on the user's own keyboard."""
    def press(dpy):
        device = users_keyboard(dpy)
        for key in keys:
            code = _X11.XKeysymToKeycode(dpy, _X11.XStringToKeysym(key.encode()))
            for down in (1, 0):
                _XTST.XTestFakeDeviceKeyEvent(dpy, device, code, down, None, 0, 0)
        _X11.XSync(dpy, 0)
        _XI.XCloseDevice(dpy, device)
    _with_display(press)


def lock_keyboard(group, mods):
    """Locks `group` and exactly the modifiers `mods`, and latches nothing."""
    _, latched_group = latched()

    def lock(dpy):
        _X11.XkbLockGroup(dpy, _USE_CORE_KBD, group)
        _X11.XkbLockModifiers(dpy, _USE_CORE_KBD, 0xFF, mods)
        if latched_group:
            # The server adds a group latch to the one there; a change of the latched modifiers breaks it, so it
            # goes first.
            _X11.XkbLatchGroup(dpy, _USE_CORE_KBD, -latched_group & 0xFFFF)
        _X11.XkbLatchModifiers(dpy, _USE_CORE_KBD, 0xFF, 0)
        _X11.XSync(dpy, 0)
    _with_display(lock)


def num_lock_mask():
    conn = display.Display()
    try:
        code = conn.keysym_to_keycode(XK.string_to_keysym("Num_Lock"))
        return next(1 << i for i, codes in enumerate(conn.get_modifier_mapping()) if code in codes)
    finally:
        conn.close()


def rules_names():
    """The rules, model, layout, variant and options the keymap was made from."""
    conn = display.Display()
    try:
        prop = conn.screen().root.get_full_property(conn.intern_atom("_XKB_RULES_NAMES"), X.AnyPropertyType)
        names = prop.value.decode().split("\0") if prop else []
        return (names + [""] * 5)[:5]
    finally:
        conn.close()


def accessx():
    """The AccessX controls as `xkbset q` reports them."""
    names = ("Slow-Keys", "Slow Keys Delay", "Bounce-Keys", "Debounce Delay", "Sticky-Keys", "Two Keys Mask",
             "Latch to Lock Mask", "Mouse-Keys")
    report = subprocess.run(["xkbset", "q"], check=True, capture_output=True, text=True).stdout
    controls = dict(line.split(" = ", 1) for line in report.splitlines() if " = " in line)
    return {name: controls[name] for name in names}


@pytest.fixture
def keyboard_kept():
    """The keymap, the locked group and modifiers and the AccessX controls as they were before the test, given
    back after it."""
    rules, model, layout, variant, options = rules_names()
    state = keyboard_state()
    controls = accessx()
    yield
    subprocess.run(["setxkbmap", "-rules", rules, "-model", model, "-layout", layout, "-variant", variant,
                    "-option", "", "-option", options], check=True)
    lock_keyboard(*state)
    args = []
    for switch, on, delay in [("slowkeys", "Slow-Keys", "Slow Keys Delay"),
                              ("bouncekeys", "Bounce-Keys", "Debounce Delay"),
                              ("sticky", "Sticky-Keys", None), ("m", "Mouse-Keys", None)]:
        args += [switch] + ([controls[delay]] if delay else [])
        if controls[on] != "On":
            args.append("-" + switch)
    subprocess.run(["xkbset"] + args, check=True)
    assert accessx() == controls


def set_layout(layout, group):
    subprocess.run(["setxkbmap", "-layout", layout, "-option", "", "-option", "grp:alt_shift_toggle"],
                   check=True)
    lock_keyboard(group, 0)


# --- the programs typed into -----------------------------------------------------

def active_window_settled(still=0.5, timeout=5):
    """Waits until the active window has stayed one for `still` seconds: mutter gives the window started last
    the focus a moment after it shows, which would take the first test's keys away from the entry it typed
    into."""
    view = XView()
    try:
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            now = view.active_window()
            if now != last:
                last, since = now, time.monotonic()
            elif now and time.monotonic() - since >= still:
                return
            time.sleep(0.05)
    finally:
        view.close()


@pytest.fixture(scope="module")
def entries():
    """A GTK 3 entry and a Qt 5 line edit, by toolkit."""
    gtk, qt = FormApp(), QtForm()
    try:
        active_window_settled()
        yield {"gtk": gtk.widget("name_entry", "EditControl"), "qt": qt.window.EditControl(Name="Name")}
    finally:
        gtk.close()
        qt.close()


def value(entry):
    return entry.GetValuePattern().Value


def typed(qv, entries, text, expected, modes=MODES, toolkits=("gtk", "qt")):
    """Types `text` into each entry in each mode; what arrived where it is not `expected`."""
    wrong = {}
    for toolkit in toolkits:
        entry = entries[toolkit]
        for mode in modes:
            qv.WinKeyboard.InputText(entry, text, simulateType=mode, inputInterval=10, **QUICK)
            if not wait_until(lambda: value(entry) == expected, 3):
                wrong[toolkit, mode] = value(entry)
    return wrong


# --- layouts and locks -----------------------------------------------------------

@pytest.mark.parametrize("layout", [
    "us,ru",  # Russian in effect
    "ru,us",  # US in effect
])
def test_text_arrives_as_written_whatever_layout_group_is_in_effect(qv, entries, keyboard_kept, layout):
    set_layout(layout, 1)
    state = keyboard_state()
    assert typed(qv, entries, TEXT, TEXT) == {}
    assert keyboard_state() == state
    # Shortcuts by keyModifiers press the key of the letter: select all, then delete.
    for toolkit, entry in entries.items():
        for mode in MODES:
            qv.WinKeyboard.InputText(entry, "abc", simulateType=mode, **QUICK)
            qv.WinKeyboard.PressKey(entry, "A", keyModifiers=["Ctrl"], simulateType=mode, **QUICK)
            qv.WinKeyboard.PressKey(entry, "Delete", simulateType=mode, **QUICK)
            assert wait_until(lambda: value(entry) == "", 3), (toolkit, mode, value(entry))
    assert keyboard_state() == state


@pytest.mark.parametrize("lock", ["Caps Lock", "Shift Lock", "Num Lock"])
def test_text_arrives_as_written_with_a_lock_on(qv, entries, keyboard_kept, lock):
    lock_keyboard(0, {"Caps Lock": LOCK, "Shift Lock": SHIFT, "Num Lock": num_lock_mask()}[lock])
    state = keyboard_state()
    # Letters on lent keycodes too, and a keypad key.
    assert typed(qv, entries, TEXT + " äöü{NUMPAD5}", TEXT + " äöü5") == {}
    assert keyboard_state() == state


def pointer_events(act):
    """Runs `act`; the pointer's presses, releases and moves that the server took meanwhile, by event type."""
    seen = []
    with recording(lambda event: seen.append(event[0] & 0x7F), device=(X.ButtonPress, X.MotionNotify)):
        act()
    return seen


@contextmanager
def keymap_changes():
    """Yields a list that ends up holding the changes of the keymap that clients are told of meanwhile: each one
    has every client, the window manager too, read the keyboard again."""
    conn = display.Display()
    seen = []
    try:
        yield seen
        conn.sync()
        while conn.pending_events():
            event = conn.next_event()
            if event.type == X.MappingNotify and event.request == X.MappingKeyboard:
                seen.append(event)
    finally:
        conn.close()


@pytest.mark.parametrize("mouse_keys", [False, True], ids=["", "mouse keys"])
@pytest.mark.parametrize("num_lock", [0, 1], ids=["Num Lock off", "Num Lock on"])
def test_keypad_keys_arrive_as_written_and_leave_the_pointer_alone(qv, entries, keyboard_kept, num_lock,
                                                                   mouse_keys):
    lock_keyboard(0, num_lock_mask() if num_lock else 0)
    # Under mouse keys the keypad moves and clicks the pointer, on any
    # keycode that carries its keysyms, and its operators set the button.
    subprocess.run(["xkbset", "m" if mouse_keys else "-m"], check=True)
    state = keyboard_state()
    entry = entries["gtk"]
    wrong = {}
    for keys, expected in [("{NUMPAD4}{NUMPAD5}", "45"), ("{NUMPAD1}{NUMPAD2}{NUMPAD3}", "123"),
                           ("{MULTIPLY}{NUMPAD5}{ADD}", "*5+"), ("Numpad 5", "5")]:
        qv.WinKeyboard.InputText(entry, "n", simulateType="simulate", **QUICK)
        # The keys of a call are lent in one change of the keymap and given
        # back in one, as a single key is.
        with keymap_changes() as changes:
            if keys.startswith("{"):
                moved = pointer_events(lambda: qv.WinKeyboard.Input(keys, simulateType="simulate", **QUICK))
            else:
                moved = pointer_events(lambda: qv.WinKeyboard.PressKey(entry, keys, simulateType="simulate",
                                                                       **QUICK))
        if not wait_until(lambda: value(entry) == "n" + expected, 3) or moved or len(changes) != 2:
            wrong[keys] = (value(entry), moved, len(changes))
    # A key held down across calls would be the keyboard's own.
    if mouse_keys:
        moved = []
        with pytest.raises(Exception, match="mouse keys"):
            moved = pointer_events(lambda: qv.WinKeyboard.Press("Numpad 5", pressType="down",
                                                                simulateType="simulate", **QUICK))
        assert moved == []
    assert wrong == {}
    assert keyboard_state() == state


# --- a typing call that does not end normally, or types beside another -------------

TYPIST = textwrap.dedent("""
    import sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    title, text = sys.argv[1:]
    if title:
        entry = uia.WindowControl(searchDepth=1, Name=title).EditControl(Name="Name")
        q.WinKeyboard.InputText(entry, text, clearOldText=False, inputInterval=50, simulateType="simulate",
                                delayBefore=0, delayAfter=0)
    else:
        q.WinKeyboard.Input(text, inputInterval=50, simulateType="simulate", delayBefore=0, delayAfter=0)
""")


@pytest.fixture
def typist(tmp_path):
    """Starts a script of its own that types `text` into the Qt line edit of the window `title`, or at the
    keyboard focus where `title` is empty."""
    started = []

    def start(title, text, **launch):
        """`launch`: the Popen arguments of a script of another records key (other_key)."""
        launch = launch or {"env": dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path)),
                            "cwd": str(tmp_path)}
        started.append(subprocess.Popen([PYTHON, "-c", TYPIST, title, text], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, **launch))
        return started[-1]

    yield start
    for process in started:
        if process.poll() is None:
            process.kill()
        process.communicate()


def title_of(entry):
    return entry.GetTopLevelControl().Name


@pytest.mark.parametrize("sig, users_keys, gives_back", [
    (signal.SIGTERM, [], True),
    # Nothing runs on SIGKILL: the next typing call gives the keyboard back.
    (signal.SIGKILL, [], True),
    # Unless the user has had the keyboard as the typist left it: Caps Lock
    # twice on their own keyboard, on and off. They may want it so.
    (signal.SIGKILL, ["Caps_Lock", "Caps_Lock"], False),
], ids=["SIGTERM", "SIGKILL", "SIGKILL, then the user's keys"])
def test_a_typist_ended_by_a_signal_leaves_the_group_and_locks_as_they_were(qv, entries, keyboard_kept, typist,
                                                                            sig, users_keys, gives_back):
    set_layout("us,ru", 1)
    lock_keyboard(1, LOCK)
    user = keyboard_state()
    qv.WinElement.SetValue(entries["qt"], "", **QUICK)
    process = typist(title_of(entries["qt"]), "a" * 200)
    assert wait_until(lambda: keyboard_state() != user, 20), "the typist did not take the keyboard"
    process.send_signal(sig)
    _, err = process.communicate(timeout=30)
    assert process.returncode == -sig, err
    left = keyboard_state()
    if sig == signal.SIGKILL:
        assert left != user
        users_keyboard_types(*users_keys)
        assert keyboard_state() == left
        assert typed(qv, entries, "ok", "ok", modes=["simulate"], toolkits=["gtk"]) == {}
    assert keyboard_state() == (user if gives_back else left)
    assert set(value(entries["qt"])) <= {"a"}


def test_the_last_of_two_typists_gives_the_keyboard_back(qv, entries, keyboard_kept, typist):
    set_layout("us,ru", 1)
    user = keyboard_state()
    qt = entries["qt"]
    qv.WinElement.SetValue(qt, "", **QUICK)
    process = typist(title_of(qt), "a" * 40)
    assert wait_until(lambda: keyboard_state() != user, 20), "the typist did not take the keyboard"
    # Ours ends while theirs still types: the first group stays theirs.
    uia.SendKeys("xyz", interval=0.01, waitTime=0)
    assert process.poll() is None, "the typist ended too soon to tell"
    assert keyboard_state() == (0, 0)
    _, err = process.communicate(timeout=30)
    assert process.returncode == 0, err
    assert keyboard_state() == user
    assert sorted(value(qt)) == sorted("a" * 40 + "xyz")


def test_a_call_that_ends_while_another_keys_typist_types_gives_nothing_back_under_it(qv, entries, keyboard_kept,
                                                                                      typist, other_key):
    """Ours takes the keyboard first and ends while a typist of another records
    key (another user's robot) still types: the user's group would turn the
    rest of its text Russian. Ours leaves its part of the record, and its
    key's next typing call gives the user's group back."""
    set_layout("us,ru", 1)
    user = keyboard_state()
    qt = entries["qt"]
    qv.WinElement.SetValue(qt, "", **QUICK)
    # The focus, where ours types.
    qv.WinKeyboard.InputText(qt, "", clearOldText=False, simulateType="simulate", **QUICK)
    ours = threading.Thread(target=lambda: uia.SendKeys("x" * 40, interval=0.1, waitTime=0))
    ours.start()
    try:
        assert wait_until(lambda: keyboard_state() != user, 5), "ours did not take the keyboard"
        process = typist(title_of(qt), "a" * 100, **other_key("another state folder"))
        assert wait_until(lambda: "a" in value(qt), 20), "the typist did not type"
    finally:
        ours.join()
    assert process.poll() is None, "the typist ended too soon to tell"
    _, err = process.communicate(timeout=60)
    assert process.returncode == 0, err
    assert sorted(value(qt)) == sorted("a" * 100 + "x" * 40), value(qt)
    assert typed(qv, entries, "ok", "ok", modes=["simulate"], toolkits=["gtk"]) == {}
    assert keyboard_state() == user


@contextmanager
def recording(on_request, core=(0, 0), ext=(0, 0, 0, 0), device=(0, 0)):
    """Calls `on_request` with the bytes of each request of any client in the
    block that the server records: core requests of the opcodes `core`
    (first, last), requests of the extension opcodes `ext` (major first and
    last, minor first and last); and with those of each device event of the
    types `device` (first, last)."""
    ctl, data = display.Display(), display.Display()
    context = ctl.record_create_context(0, [record.AllClients], [{
        "core_requests": core, "core_replies": (0, 0), "ext_requests": ext, "ext_replies": (0, 0, 0, 0),
        "delivered_events": (0, 0), "device_events": device, "errors": (0, 0),
        "client_started": False, "client_died": False}])
    ctl.sync()
    started = threading.Event()

    def intercepted(reply):
        if reply.category == record.StartOfData:
            started.set()
        elif reply.category in (record.FromClient, record.FromServer):
            on_request(bytes(reply.data))

    recorder = threading.Thread(target=data.record_enable_context, args=(context, intercepted))
    recorder.start()
    try:
        assert started.wait(5), "the server records nothing"
        yield
    finally:
        ctl.record_disable_context(context)
        ctl.sync()
        recorder.join(5)
        ctl.record_free_context(context)
        ctl.close()
        data.close()


def first_changes(act):
    """Runs `act` while the server records what clients ask of it; the name
    of each first: the typing record written ("record"), the keyboard's
    group or locks changed ("keyboard")."""
    conn = display.Display()
    try:
        record_atom = conn.intern_atom("QV_TYPING_KEYBOARD")
        xkb = conn.query_extension("XKEYBOARD").major_opcode
    finally:
        conn.close()
    change_property, latch_lock_state = 18, 5  # request opcodes
    seen = []

    def intercepted(request):
        if request[0] == xkb:
            seen.append("keyboard")
        elif struct.unpack_from("=I", request, 8)[0] == record_atom:
            seen.append("record")

    with recording(intercepted, core=(change_property, change_property),
                   ext=(xkb, xkb, latch_lock_state, latch_lock_state)):
        act()
    return seen


def test_the_users_keyboard_is_recorded_before_a_typing_call_changes_it(qv, entries, keyboard_kept):
    """A typist killed right after it changed the keyboard leaves the record
    that gives the user's group and locks back."""
    set_layout("us,ru", 1)
    lock_keyboard(1, LOCK)
    seen = first_changes(lambda: typed(qv, entries, "ok", "ok", modes=["simulate"], toolkits=["gtk"]))
    assert seen[:2] == ["record", "keyboard"], seen
    assert keyboard_state() == (1, LOCK)


def gone_window():
    """The id of a window whose client has gone, as a killed typist's holder."""
    conn = display.Display()
    window = conn.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent).id
    conn.close()
    return window


def server_time():
    """The server's time now, as a property change stamps it."""
    conn = display.Display()
    try:
        window = conn.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                  event_mask=X.PropertyChangeMask)
        window.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"now")
        conn.sync()
        while True:
            event = conn.next_event()
            if event.type == X.PropertyNotify:
                return event.time
    finally:
        conn.close()


# The first item of the record as typing calls write it now (then the user's
# group and locks, what a holder left locked and when, and what it took off
# of a latch), and stand-ins
# for holders: one that has gone, and the root window, which no typing call
# makes; and for the server's time now, as a typing call records when it
# left the keyboard.
MARK, GONE, ROOT, NOW = 0x51564B33, "gone", "root", "now"


def root_window():
    conn = display.Display()
    try:
        return conn.screen().root.id
    finally:
        conn.close()


def write_root_property(name, prop):
    """Writes a property of the root window as any client can: (type, format, items); none deletes it."""
    dpy = display.Display()
    try:
        root = dpy.screen().root
        atom = dpy.intern_atom(name)
        if prop is None:
            root.delete_property(atom)
        else:
            kind, format, items = prop
            root.change_property(atom, dpy.intern_atom(kind), format, items)
        dpy.sync()
    finally:
        dpy.close()


def write_typing_record(items):
    """Writes the root window's typing record as any client can; none deletes it."""
    stand_ins = {GONE: gone_window, ROOT: root_window, NOW: server_time}
    write_root_property("QV_TYPING_KEYBOARD", None if items is None else
                        ("CARDINAL", 32, [stand_ins[i]() if i in stand_ins else i for i in items]))


@pytest.fixture
def typing_record():
    yield write_typing_record
    write_typing_record(None)


def read_root_items(name):
    """The items of a 32-bit property of the root window; none when unset."""
    conn = display.Display()
    try:
        prop = conn.screen().root.get_full_property(conn.intern_atom(name), X.AnyPropertyType)
        return None if prop is None else list(prop.value)
    finally:
        conn.close()


# --- parts of the records that another client or another records key writes ---------

def own_key_id():
    """The id that this user's records key puts before its parts of a record: the first two items of its
    digest under the name "key id"."""
    folder = os.path.join(os.environ["XDG_STATE_HOME"], "qvrpa")
    path = os.path.join(folder, "records-key")
    if not os.path.exists(path):
        # Made by the first process that seals a record; one made here first is the one every process reads.
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as made:
            made.write(os.urandom(32))
    with open(path, "rb") as kept:
        key = kept.read()
    return list(struct.unpack("<2I", hmac.new(key, b"key id\0", hashlib.sha256).digest()[:8]))


def segment(content, key_id, seal=(1, 2, 3, 4)):
    """A part of a record as a process of the key `key_id` writes it (its generation 0 being the one before
    any), with a seal that only that key can make, here made up."""
    return list(key_id) + [0, len(content)] + list(content) + list(seal)


ANOTHER_KEY_ID = [0x0DDBA11, 0xC0FFEE]

# Scripts whose records key is not the test's: another user's (a state folder of its own), one run as another
# user beside the test's state folder (as `sudo -E` runs one), one whose state folder cannot be made (it seals
# with a key of its own).
OTHER_KEYS = ["another state folder", "another user beside ours", "no state folder"]


def _as_another_user():
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


@pytest.fixture
def other_key():
    """The Popen arguments of a script of another records key, by kind."""
    folders = []

    def of(kind):
        folder = tempfile.mkdtemp()
        folders.append(folder)
        os.chmod(folder, 0o777)
        env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=folder)
        if kind == "another state folder":
            env["XDG_STATE_HOME"] = os.path.join(folder, "state")
        elif kind == "no state folder":
            env["XDG_STATE_HOME"] = "/dev/null/state"
        return {"env": env, "cwd": folder, "preexec_fn": _as_another_user if kind == "another user beside ours"
                else None}

    yield of
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("items", [
    # An older package's record, which tells nothing of what the typist left.
    [1, LOCK, GONE, 0, 1],
    # No holder: no typing call wrote it.
    [3, 3],
    [MARK, 1, LOCK, 0, 0, 0, 0, 0],
    # A holder that no typing call makes.
    [MARK, 1, LOCK, 0, 0, 0, 0, 0, ROOT, 0, 1],
    # Only two groups on this keyboard.
    [MARK, 3, 0, 0, 0, 0, 0, 0, GONE, 0, 1],
    # A torn holder.
    [MARK, 1, LOCK, 0, 0, 0, 0, 0, GONE, 0],
    # Far more holders than ever type at once, each a round trip with the
    # server grabbed.
    [MARK, 1, LOCK, 0, 0, 0, 0, 0] + [GONE, 0, 1] * 1000,
    # Caps Lock as the user's, the keyboard as it is now left by a holder
    # that has gone: every item as a killed typist writes them, and no seal,
    # or one that another client made up.
    [MARK, 0, LOCK, 0, 0, NOW, 0, 0, GONE, 0x1234, 0x5678],
    [MARK, 0, LOCK, 0, 0, NOW, 0, 0, GONE, 0x1234, 0x5678, 1, 2, 3, 4],
    # This key's part of the record with a seal made up.
    "ours",
    # Another records key's part (another user's typist, killed): that key's
    # own typing calls give its keyboard back, and it stays as it is.
    "another key's",
], ids=["older layout", "no holder", "no holder now", "root holder", "no such group", "torn", "too many holders",
        "gone holder, unsealed", "gone holder, forged seal", "ours, forged seal", "another key's"])
def test_a_typing_record_that_no_typist_left_is_dropped(qv, entries, keyboard_kept, typing_record, items):
    """Only a record as a killed typist of this records key leaves it gives a
    keyboard back
    (test_a_typist_ended_by_a_signal_leaves_the_group_and_locks_as_they_were):
    one that another client wrote would lock Caps Lock for the user's next
    keys."""
    set_layout("us,ru", 0)
    if isinstance(items, str):
        content = [MARK, 0, LOCK, 0, 0, NOW, 0, 0, GONE, 0x1234, 0x5678]
        items = segment(content, own_key_id() if items == "ours" else ANOTHER_KEY_ID)
    typing_record(items)
    written = read_root_items("QV_TYPING_KEYBOARD")
    assert typed(qv, entries, "ok", "ok", modes=["simulate"], toolkits=["gtk"]) == {}
    assert keyboard_state() == (0, 0)
    if items[:2] == ANOTHER_KEY_ID:
        assert read_root_items("QV_TYPING_KEYBOARD") == written


@contextmanager
def window_marked_as_a_lender():
    """A window that another client marks as a typing call marks its lender: it lives as long as that client's
    connection. Any client can make one, and name it in a part under another key's id."""
    conn = display.Display()
    window = conn.screen(0).root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                                               override_redirect=True)
    window.change_property(conn.intern_atom("QV_KEY_LENDER"), Xatom.CARDINAL, 32, [0x1234, 0x5678])
    conn.sync()
    try:
        yield window.id
    finally:
        conn.close()


def test_a_live_holder_in_another_keys_part_from_before_the_call_keeps_no_group_switched(qv, entries,
                                                                                       keyboard_kept, typing_record):
    """A holder of another key's part that was there when the call began is none that the call would type
    under: it found the keyboard as it is and gives it back, call after call, and writes the part back as it
    was."""
    set_layout("us,ru", 1)
    user = keyboard_state()
    with window_marked_as_a_lender() as window:
        typing_record(segment([MARK, 0, 0, 0, 0, NOW, 0, 0, window, 0x1234, 0x5678], ANOTHER_KEY_ID))
        written = read_root_items("QV_TYPING_KEYBOARD")
        for _ in range(2):
            assert typed(qv, entries, "ok", "ok", modes=["simulate"], toolkits=["gtk"]) == {}
            assert keyboard_state() == user
        assert read_root_items("QV_TYPING_KEYBOARD") == written


# --- keys and buttons that a killed script left down --------------------------------

HOLDER = textwrap.dedent("""
    import time
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    q.WinKeyboard.Press("Left Shift", pressType="down", simulateType="simulate", delayBefore=0, delayAfter=0)
    uia.SetCursorPos(5, 5)  # over the desktop, where a press does nothing
    uia.PressKey(uia.Keys.VK_LBUTTON, waitTime=0)
    print("holding", flush=True)
    time.sleep(60)
""")


def held_down(name=None):
    """The keycodes and buttons that the server (of the display `name`, the test's by default) holds down."""
    conn = display.Display(name)
    try:
        keys = [code for code in range(256) if conn.query_keymap()[code // 8] & (1 << (code % 8))]
        return keys, conn.screen().root.query_pointer().mask & (X.Button1Mask | X.Button2Mask | X.Button3Mask)
    finally:
        conn.close()


def killed_while_holding(folder, env=None):
    """Runs HOLDER until it holds Shift and the left button down, then kills it."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(folder), **(env or {}))
    holder = subprocess.Popen([PYTHON, "-c", HOLDER], cwd=str(folder), env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "holding", holder.stderr.read()
    finally:
        holder.kill()
        holder.communicate()
    assert held_down(env.get("DISPLAY")) != ([], 0)


@pytest.mark.parametrize("first_call", ["typing", "pointer"])
def test_keys_and_buttons_a_killed_script_held_go_up_before_the_next_call(qv, entries, tmp_path, first_call):
    """It held Shift and the left button down and was killed before letting
    them go: the next call lets them go before it types or moves."""
    gtk = entries["gtk"]
    killed_while_holding(tmp_path)
    if first_call == "typing":
        text = "hello world 1,2"
        qv.WinKeyboard.InputText(gtk, text, simulateType="simulate", inputInterval=10, **QUICK)
        assert wait_until(lambda: value(gtk) == text, 3), value(gtk)
    else:
        x, y = uia.GetCursorPos()
        uia.MoveTo(x + 1, y, moveSpeed=0, waitTime=0)
    assert held_down() == ([], 0)


MOVES = "import qvrpa.qvworker as q; q.WinMouse.Move(6, 5, delayBefore=0, delayAfter=0)"
TYPES_LACKED = "from qvrpa import uiautomation as uia; uia.SendKeys('\u4e2d\u6587', interval=0, waitTime=0)"


def test_the_records_and_the_scripts_turn_are_the_displays_whatever_the_screen(tmp_path):
    """The keymap and the keys held are the display's: a script started on
    the second screen lets go of what a script killed on the first held, and
    waits for the turn that scripts take on the first."""
    with x_server("640x480x24", "640x480x24") as name:
        def run(screen, code):
            env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path), DISPLAY=f"{name}.{screen}")
            return subprocess.run([PYTHON, "-c", code], cwd=str(tmp_path), env=env, capture_output=True, text=True,
                                  timeout=60)

        conn = display.Display(name)
        try:
            killed_while_holding(tmp_path, {"DISPLAY": name + ".0"})
            moved = run(1, MOVES)
            assert moved.returncode == 0, moved.stderr
            assert held_down(name) == ([], 0)
            # Taken on the first screen's root window by a program that is no script.
            conn.screen(0).root.grab_button(255, 0xFF, False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE)
            conn.sync()
            typed_lacked = run(1, TYPES_LACKED)
        finally:
            conn.close()
        assert typed_lacked.returncode == 1
        assert "another program (no script of this package) holds the passive grab" in typed_lacked.stderr


@pytest.mark.parametrize("kind", OTHER_KEYS)
def test_keys_a_killed_script_held_go_up_at_its_keys_next_call_after_another_keys_call(qv, entries, tmp_path,
                                                                                       other_key, kind):
    """A script of another records key (another user's robot on the display)
    moves the pointer in between: it cannot tell the killed script's record
    from one that another client made up, so it lets go of nothing and keeps
    the record; the next call of the killed script's key lets Shift and the
    button go, and "abc" arrives as written."""
    gtk = entries["gtk"]
    killed_while_holding(tmp_path)
    held = held_down()
    moved = subprocess.run([PYTHON, "-c", MOVES], capture_output=True, text=True, timeout=60, **other_key(kind))
    assert moved.returncode == 0, moved.stderr
    assert held_down() == held
    qv.WinKeyboard.InputText(gtk, "abc", simulateType="simulate", inputInterval=10, **QUICK)
    assert wait_until(lambda: value(gtk) == "abc", 3), value(gtk)
    assert held_down() == ([], 0)


@contextmanager
def xdotool_holding(key):
    """Holds `key` and the left button down through xdotool, another XTest
    client, over the desktop where a press does nothing."""
    subprocess.run(["xdotool", "mousemove", "5", "5", "keydown", key, "mousedown", "1"], check=True)
    try:
        yield
    finally:
        subprocess.run(["xdotool", "keyup", key, "mouseup", "1"], check=True)


def keycode_of(name):
    conn = display.Display()
    try:
        return conn.keysym_to_keycode(XK.string_to_keysym(name))
    finally:
        conn.close()


@pytest.mark.parametrize("call", ["typing", "pointer"])
def test_keys_and_buttons_another_program_holds_stay_held(qv, call):
    """They are its own: a robot lets go only of what a script of its own
    that has gone recorded holding."""
    with xdotool_holding("shift"):
        held = ([keycode_of("Shift_L")], X.Button1Mask)
        assert held_down() == held
        if call == "typing":
            qv.WinKeyboard.Input("hello", simulateType="simulate", inputInterval=0, **QUICK)
        else:
            qv.WinMouse.Move(6, 5, **QUICK)
        assert held_down() == held


HOLDS_AND_FORKS = textwrap.dedent("""
    import os
    import sys
    import time
    import qvrpa.qvworker as q
    q.WinKeyboard.Press("Left Shift", pressType="down", simulateType="simulate", delayBefore=0, delayAfter=0)
    print("pressed", flush=True)
    sys.stdin.readline()
    # Its next call mends what another client wrote over its record.
    q.WinMouse.Move(5, 5, delayBefore=0, delayAfter=0)
    worker = os.fork()
    if worker == 0:
        q.WinMouse.Move(6, 6, delayBefore=0, delayAfter=0)
        os._exit(0)
    os.waitpid(worker, 0)
    print("holding", flush=True)
    time.sleep(60)
""")


@contextmanager
def holders_list_written(prop):
    """The root window's list of holders as another client can write it."""
    write_root_property("QV_INPUT_HOLDERS", prop)
    try:
        yield
    finally:
        write_root_property("QV_INPUT_HOLDERS", None)


# An entry of a holder that has gone and held every key and button, as a
# script writes its entries, with a seal made up.
FORGED_ENTRY = [GONE, 0x1234, 0x5678] + [0xFFFF_FFFF] * 16


@pytest.mark.parametrize("prop", [
    ("STRING", 8, b"held"),
    ("INTEGER", 32, [1, 2, 3]),
    ("CARDINAL", 16, [1, 2, 3]),
    # An entry in the package's older shape, which had no key's id.
    ("CARDINAL", 32, FORGED_ENTRY + [1, 2, 3, 4]),
    ("CARDINAL", 32, "ours"),
    # Another records key's entry, which only that key's scripts act on: it
    # stays in the list, as it is.
    ("CARDINAL", 32, "another key's"),
], ids=["STRING/8", "INTEGER/32", "CARDINAL/16", "older shape", "ours, forged seal", "another key's"])
def test_a_holders_list_another_client_wrote_is_replaced(qv, tmp_path, prop):
    """Written before a script holds Shift down and again while it does:
    the script's next call lists what it holds anew, its forked worker's
    pointer call leaves Shift down, and once the script is killed the next
    call lets it go, and nothing that another program holds."""
    kind, format, items = prop
    if isinstance(items, str):
        items = segment(FORGED_ENTRY, own_key_id() if items == "ours" else ANOTHER_KEY_ID)
    forged = (kind, format, [gone_window() if i == GONE else i for i in items] if format == 32 else items)
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    with xdotool_holding("ctrl"), holders_list_written(forged):
        script = subprocess.Popen([PYTHON, "-c", HOLDS_AND_FORKS], cwd=str(tmp_path), env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert script.stdout.readline().strip() == "pressed", script.stderr.read()
            write_root_property("QV_INPUT_HOLDERS", forged)
            script.stdin.write("go\n")
            script.stdin.flush()
            assert script.stdout.readline().strip() == "holding", script.stderr.read()
            assert held_down() == (sorted([keycode_of("Control_L"), keycode_of("Shift_L")]), X.Button1Mask)
        finally:
            script.kill()
            script.communicate()
        qv.WinMouse.Move(5, 5, **QUICK)
        assert held_down() == ([keycode_of("Control_L")], X.Button1Mask)
        if items[:2] == ANOTHER_KEY_ID:
            listed = read_root_items("QV_INPUT_HOLDERS")
            assert any(listed[i:i + len(items)] == forged[2] for i in range(len(listed))), listed


# --- AccessX -----------------------------------------------------------------------

# The controls act in the server, whatever the program: one toolkit per mode
# where each key costs 0.3 s.
ONE_EACH = [("gtk", "simulate"), ("qt", "message")]
EVERY = [(toolkit, mode) for toolkit in ("gtk", "qt") for mode in MODES]


@pytest.mark.parametrize("setting, text, cases", [
    # Every key, its modifiers too, is held past the delay.
    (["slowkeys", "300"], "Hi, 1ф", ONE_EACH),
    # A key again only past the delay after its release, lent ones too.
    (["bouncekeys", "300"], "Hello, Miss 1100 中中", ONE_EACH),
    # Modifiers latch onto the key: held down with it, they would switch
    # sticky keys off.
    (["sticky"], TEXT, EVERY),
], ids=["slow keys", "bounce keys", "sticky keys"])
def test_text_arrives_as_written_with_accessx(qv, entries, keyboard_kept, setting, text, cases):
    subprocess.run(["xkbset"] + setting, check=True)
    controls = accessx()
    wrong = {}
    for toolkit, mode in cases:
        wrong.update(typed(qv, entries, text, text, modes=[mode], toolkits=[toolkit]))
    assert wrong == {}
    assert accessx() == controls


# Right Alt switches to the second group while held; tapped under sticky keys, it latches it.
GROUP_SWITCH = "us,ru", "grp:switch"


def set_group_switch():
    subprocess.run(["setxkbmap", "-layout", GROUP_SWITCH[0], "-option", "", "-option", GROUP_SWITCH[1]],
                   check=True)


def persons_latch(keys, latch):
    """Sticky keys on and the person's taps of `keys` latched as `latch` (latched()). GNOME's window manager puts
    its own AccessX settings back a moment after a keymap changes (the last test's layout put back), sticky keys
    off among them: the taps that came first then latched nothing, and sticky keys are turned on again for
    others."""
    for _ in range(5):
        subprocess.run(["xkbset", "sticky"], check=True)
        users_keyboard_types(*keys)
        if wait_until(lambda: latched() == latch, 1):
            return
        lock_keyboard(*keyboard_state())
    raise AssertionError("the taps of %s latched %r: %r" % (keys, latched(), accessx()))


# The person's latch, the taps that make it, what their next key "x" types under it, and the words of a call
# into whose keys they latch it.
LATCHES = {
    "Shift": (None, ["Shift_L"], (SHIFT, 0), "X", "latched Shift "),
    "group": (GROUP_SWITCH, ["Mode_switch"], (0, 1), "ч", "latched a layout group shift "),
}


@pytest.mark.parametrize("layout, taps, latch, persons_x, words", LATCHES.values(), ids=LATCHES.keys())
def test_a_persons_latch_leaves_the_text_as_written_and_stays_theirs(qv, entries, keyboard_kept, layout, taps,
                                                                     latch, persons_x, words):
    if layout:
        set_group_switch()
    entry = entries["gtk"]
    qv.WinKeyboard.InputText(entry, "", simulateType="simulate", **QUICK)
    # The person taps the key on their own keyboard: latched for their next key.
    persons_latch(taps, latch)
    text = "Hello World ABC abc 123 !?"
    # Into the element ({Ctrl}a clears it first), then at the focus.
    qv.WinKeyboard.InputText(entry, text, simulateType="simulate", **QUICK)
    assert latched() == latch
    qv.WinKeyboard.Input("ab", simulateType="simulate", **QUICK)
    assert wait_until(lambda: value(entry) == text + "ab", 3), value(entry)
    assert latched() == latch
    users_keyboard_types("x")
    assert wait_until(lambda: value(entry) == text + "ab" + persons_x, 3), value(entry)
    assert latched() == (0, 0)
    # A tap while the call types latches onto its next key, which is named so.
    qv.WinKeyboard.InputText(entry, "", simulateType="simulate", **QUICK)
    tapper = threading.Thread(target=lambda: wait_until(lambda: len(value(entry)) >= 3, 10) and
                              users_keyboard_types(*taps))
    tapper.start()
    try:
        with pytest.raises(Exception, match=words):
            qv.WinKeyboard.InputText(entry, "abcdefghijklmnopqrstuvwxyz", simulateType="simulate",
                                     inputInterval=150, **QUICK)
    finally:
        tapper.join()


@pytest.mark.parametrize("how", ["the first of two calls ends while the other types", "a call killed mid-call"])
def test_a_persons_latch_that_a_call_took_off_comes_back_after_the_last_call(qv, entries, keyboard_kept, typist,
                                                                             how):
    """The call that took the latch off does not give it back: another types still, or it was killed. The last
    typing call of the display to end does, or the next one after the killed call. (Into the GTK entry: Qt 5
    takes no latch set by a request onto a person's first key after keys of another keyboard, the robot's.)"""
    set_group_switch()
    entry = entries["gtk"]
    # The focus, where ours types.
    qv.WinKeyboard.InputText(entry, "", simulateType="simulate", **QUICK)
    latch = (SHIFT, 1)
    # A tap of Shift after the group keeps both latched (not so the other way round).
    persons_latch(["Mode_switch", "Shift_L"], latch)
    if how.startswith("the first"):
        ours = threading.Thread(target=lambda: uia.SendKeys("x" * 40, interval=0.1, waitTime=0))
        ours.start()
        try:
            assert wait_until(lambda: latched() == (0, 0), 5), "ours did not take the latch off"
            # At the focus too: a GTK entry selects its text as it is given the focus, which ours would type
            # over meanwhile.
            process = typist("", "a" * 100)
            assert wait_until(lambda: "a" in value(entry), 20), "the typist did not type"
            assert ours.is_alive(), "ours ended before the typist began"
        finally:
            ours.join()
        assert process.poll() is None, "the typist ended too soon to tell"
        assert latched() == (0, 0)
        _, err = process.communicate(timeout=60)
        assert process.returncode == 0, err
        expected = "a" * 100 + "x" * 40
    else:
        process = typist("", "a" * 200)
        assert wait_until(lambda: "a" in value(entry), 20), "the typist did not type"
        process.kill()
        process.communicate(timeout=30)
        assert latched() == (0, 0)
        qv.WinKeyboard.InputText(entry, "ok", simulateType="simulate", **QUICK)
        expected = "ok"
    assert wait_until(lambda: sorted(value(entry)) == sorted(expected), 3), value(entry)
    assert latched() == latch
    users_keyboard_types("x")
    assert wait_until(lambda: sorted(value(entry)) == sorted(expected + "Ч"), 3), value(entry)
    assert latched() == (0, 0)
