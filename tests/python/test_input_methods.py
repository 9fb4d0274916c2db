"""Typing while an input method runs in its Chinese mode, set up as a desktop
sets it up: IBus with its pinyin engine and fcitx5 with pinyin, each started
by the test on its own settings, and the programs started with
GTK_IM_MODULE, QT_IM_MODULE and XMODIFIERS naming it. Typed text arrives as
written, in a GTK 3 entry and a Qt 5 line edit, in both input modes; the
input method is in the mode it was in afterwards, also when a signal ends the
typing script; and one that does not answer makes the call fail, with
nothing typed, rather than wait or type into it."""
import os
import re
import signal
import socket
import subprocess
import textwrap
import threading
import time
from contextlib import contextmanager

import pytest
from gi.repository import Gio, GLib
from Xlib import X, XK, display
from Xlib.ext import xtest

from conftest import PYTHON, PYTHONPATH, REPO, end_app
from key_listener_helpers import slow_key_listener
from qvrpa import uiautomation as uia
from qvrpa._engine import native
from test_keyboard_setups import (ANOTHER_KEY_ID, gone_window, own_key_id, read_root_items, root_window, segment,
                                  users_keyboard_types, window_marked_as_a_lender, write_root_property)
from test_typing_beside_a_person import _DeviceHand as DeviceHand
from uia_helpers import unique_title, wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}
message_key_text = native().input.message_key_text
TEXTS = ["Hello, World! 123", "中文输入", "mixed abc 中文 ü!"]
FORM_APP = os.path.join(REPO, "tests", "apps", "form_app.py")
QT_FORM_APP = os.path.join(REPO, "tests", "apps", "qt_form_app.py")
FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


def wait_for(what, read, timeout=20):
    value = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = read()
            if value:
                return value
        except GLib.Error:
            pass
        time.sleep(0.1)
    raise RuntimeError(what + " did not come up")


class IBus:
    """ibus-daemon on a settings folder of its own, its engine libpinyin."""
    name = "IBus"
    module = "ibus"
    # How its typing test ends the typist: the held signal ends the script once
    # the engine is back.
    ending_signal = signal.SIGTERM

    def __init__(self, folder):
        self.config = str(folder)
        env = dict(os.environ, XDG_CONFIG_HOME=self.config, GSETTINGS_BACKEND="memory")
        self.daemon = subprocess.Popen(["ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--xim",
                                        "--cache=none"], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        bus = os.path.join(self.config, "ibus", "bus")
        address_file = wait_for("the IBus address", lambda: os.path.isdir(bus) and os.listdir(bus))[0]
        with open(os.path.join(bus, address_file)) as lines:
            address = [line.split("=", 1)[1].strip() for line in lines if line.startswith("IBUS_ADDRESS=")][0]
        self.address = address
        self.bus = wait_for("the IBus bus", lambda: Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None))

    def call(self, method, args=None):
        return self.bus.call_sync("org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.IBus", method,
                                  args, None, Gio.DBusCallFlags.NONE, 10000, None)

    def switch_on(self):
        # An engine switched to starts in its starting mode: libpinyin's is Chinese.
        for engine in ("xkb:us::eng", "libpinyin"):
            self.call("SetGlobalEngine", GLib.Variant("(s)", (engine,)))

    def mode(self):
        reply = self.bus.call_sync("org.freedesktop.IBus", "/org/freedesktop/IBus",
                                   "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", ("org.freedesktop.IBus", "GlobalEngine")), None,
                                   Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0][2]

    def close(self):
        self.bus.close_sync(None)
        self.daemon.terminate()
        self.daemon.wait(10)


class Fcitx5:
    """fcitx5 on a settings folder of its own: US keyboard, then pinyin."""
    name = "fcitx5"
    module = "fcitx"
    # Ctrl-C: KeyboardInterrupt unwinds the call, which switches fcitx5 on again.
    ending_signal = signal.SIGINT

    def __init__(self, folder):
        os.makedirs(os.path.join(folder, "fcitx5"))
        with open(os.path.join(folder, "fcitx5", "profile"), "w") as profile:
            profile.write(FCITX_PROFILE)
        env = dict(os.environ, XDG_CONFIG_HOME=str(folder), XDG_DATA_HOME=os.path.join(folder, "data"))
        self.daemon = subprocess.Popen(["fcitx5", "--disable=all",
                                        "--enable=keyboard,pinyin,punctuation,dbus,dbusfrontend,xcb,xim"],
                                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        # Ready once it serves this display: programs' contexts join its group.
        wait_for("fcitx5", lambda: "Group [x11:" in self.call("DebugInfo")[0])

    def call(self, method, args=None):
        # A call that could start it would start a second one, on the bus's settings, before ours is up.
        return self.bus.call_sync("org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", method, args,
                                  None, Gio.DBusCallFlags.NO_AUTO_START, 10000, None).unpack()

    def switch_on(self):
        # For the context with the focus, once the program has told fcitx5.
        try:
            wait_for("pinyin", lambda: self.call("Activate") == () and self.mode() == (2, "pinyin"), 5)
        except RuntimeError as e:
            # Which contexts fcitx5 holds, and which has the focus, tell a program that never joined
            # from one that joined and lost the focus.
            raise RuntimeError("%s: state %s; %s" % (e, self.mode(), self.call("DebugInfo")[0])) from None

    def mode(self):
        return self.call("State")[0], self.call("CurrentInputMethod")[0]

    def close(self):
        self.daemon.terminate()
        self.daemon.wait(10)


@pytest.fixture(scope="module", params=[IBus, Fcitx5], ids=["ibus", "fcitx5"])
def im(request, tmp_path_factory):
    # This process finds IBus as its programs do, in the folder the daemon wrote its address into.
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("XDG_CONFIG_HOME", str(tmp_path_factory.mktemp("im-config")))
        method = request.param(os.environ["XDG_CONFIG_HOME"])
        yield method
        method.close()


class Forms:
    """A GTK 3 entry and a Qt 5 line edit in programs started for the input method."""

    def __init__(self, im):
        env = dict(os.environ, GTK_IM_MODULE=im.module, QT_IM_MODULE=im.module, XMODIFIERS="@im=" + im.module)
        self.processes = []
        self.entries = {}
        for toolkit, app, widget in [("gtk3", FORM_APP, {"AutomationId": "name_entry"}),
                                     ("qt5", QT_FORM_APP, {"Name": "Name"})]:
            title = unique_title(toolkit + " " + im.name)
            process = subprocess.Popen([PYTHON, app, "--title", title], env=env, stdout=subprocess.PIPE, text=True)
            self.processes.append(process)
            assert process.stdout.readline().strip() == "ready", toolkit
            entry = uia.WindowControl(searchDepth=1, Name=title).EditControl(**widget)
            assert entry.Exists(10), toolkit
            self.entries[toolkit] = entry

    def close(self):
        for process in self.processes:
            end_app(process)


@pytest.fixture(scope="module")
def forms(im):
    apps = Forms(im)
    yield apps
    apps.close()


def socket_address(address):
    """The socket of a D-Bus address on a unix socket."""
    fields = dict(field.split("=", 1) for field in address.split(":", 1)[1].split(","))
    return "\0" + fields["abstract"] if "abstract" in fields else fields["path"]


def value(entry):
    return entry.GetValuePattern().Value


def raw_keys(*names):
    """Keys pressed on the keyboard, past the engine: as a user types them."""
    conn = display.Display()
    try:
        for name in names:
            code = conn.keysym_to_keycode(XK.string_to_keysym(name))
            xtest.fake_input(conn, X.KeyPress, code)
            xtest.fake_input(conn, X.KeyRelease, code)
            conn.sync()
            time.sleep(0.05)
    finally:
        conn.close()


def converts(entry):
    """Whether a user's a and space become one Chinese character there, wherever the caret is: two scripts
    that type into one entry at once each put the caret after its text as they start, one maybe before the
    other's first letter."""
    old = value(entry)
    raw_keys("a", "space")
    wait_until(lambda: value(entry) != old, 3)
    new = value(entry)
    at = next((i for i, (was, now) in enumerate(zip(old, new)) if was != now), len(old))
    added = new[at:len(new) - len(old) + at]
    return new[:at] + new[len(new) - len(old) + at:] == old and re.fullmatch("[\u4e00-\u9fff]", added) is not None


def emptied(qv, entry):
    """Gives the entry the keyboard focus, then empties it through its accessible text, not by keys. A program
    hands each key to the input method and applies it once the input method hands it back, after keys that
    came meanwhile: a Ctrl+A or a Delete applied late, and the input method's reset that comes with it, would
    land among the user's next keys, where the reset ends the syllable being composed or the Shift tap that
    switches the mode."""
    qv.WinKeyboard.InputText(entry, "", clearOldText=False, simulateType="simulate", **QUICK)
    entry.GetValuePattern().SetValue("", waitTime=0)


@pytest.fixture
def entry_of(qv, im, forms):
    """The entry of a toolkit with the focus, empty, the input method in its Chinese mode."""
    def start(toolkit):
        entry = forms.entries[toolkit]
        emptied(qv, entry)
        try:
            im.switch_on()
        except RuntimeError:
            # A GTK program whose context reached fcitx5 after its window took the focus never tells it of
            # that focus (every context listed unfocused): a focus that goes to the other program and back does.
            emptied(qv, next(e for t, e in forms.entries.items() if t != toolkit))
            emptied(qv, entry)
            im.switch_on()
        assert converts(entry), "the input method is not in its Chinese mode"
        emptied(qv, entry)
        return entry

    return start


@pytest.mark.parametrize("mode", ["simulate", "message"])
@pytest.mark.parametrize("toolkit", ["gtk3", "qt5"])
def test_typed_text_arrives_as_written_and_the_mode_stays(qv, im, entry_of, toolkit, mode):
    entry = entry_of(toolkit)
    before = im.mode()
    for text in TEXTS:
        qv.WinKeyboard.InputText(entry, text, simulateType=mode, inputInterval=10, **QUICK)
        assert wait_until(lambda: value(entry) == text, 3), (text, value(entry))
        assert im.mode() == before
    assert converts(entry)


@pytest.mark.parametrize("text, arrives", [("hello world " * 5, "hello world " * 5),
                                           ("{Shift}hello world " * 5, "Hello world " * 5)],
                         ids=["characters", "keys"])
def test_message_text_lands_in_its_element_and_the_users_typing_stays_converted(qv, im, forms, entry_of,
                                                                                text, arrives):
    # The user has just gone back from the Qt form to the GTK one and types on there, in Chinese, while a
    # script sends text to the Qt line edit without the focus.
    qt = forms.entries["qt5"]
    user = entry_of("gtk3")
    before = im.mode()
    emptied(qv, qt)
    emptied(qv, user)

    def type_meanwhile():
        if wait_until(lambda: value(qt) != "", 5):
            raw_keys("a", "space")

    typist = threading.Thread(target=type_meanwhile)
    typist.start()
    try:
        message_key_text(qt.Element, qt.GetTopLevelControl().NativeWindowHandle, text, 0.01)
    finally:
        typist.join()
    # Sent keys reach the line edit as its program applies them: Qt queues the key events it reads once more,
    # and may answer a question on the accessibility bus before it has applied the last of them.
    assert wait_until(lambda: value(qt) == arrives, 3), value(qt)
    assert wait_until(lambda: value(user) != "", 3)
    assert re.fullmatch("[\u4e00-\u9fff]", value(user)), value(user)
    assert im.mode() == before


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_an_ibus_engine_in_its_english_mode_is_left_in_it(qv, im, entry_of):
    # Switching its engine away and back would restart it in Chinese.
    entry = entry_of("gtk3")
    raw_keys("Shift_L")
    assert not converts(entry)
    qv.WinKeyboard.InputText(entry, TEXTS[2], simulateType="simulate", inputInterval=10, **QUICK)
    assert wait_until(lambda: value(entry) == TEXTS[2], 3), value(entry)
    assert not converts(entry)


def person_keys(*events):
    """Keys of the person beside the robot, through another XTest client: (keysym name, down) each."""
    conn = display.Display()
    try:
        for name, down in events:
            code = conn.keysym_to_keycode(XK.string_to_keysym(name))
            xtest.fake_input(conn, X.KeyPress if down else X.KeyRelease, code)
            conn.sync()
            time.sleep(0.05)
    finally:
        conn.close()


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
@pytest.mark.parametrize("person", ["holds Shift", "taps Shift"])
def test_an_ibus_engine_in_its_english_mode_takes_none_of_the_keys_typed_beside_a_person(qv, im, entry_of, person):
    """The person's Shift, which each keystroke sets aside, would be a tap of Shift to the engine (their press,
    the keystroke's release) and switch it to Chinese, as would their own tap: the engine is in direct input
    for the call, and in its English mode again after it."""
    entry = entry_of("gtk3")
    raw_keys("Shift_L")
    assert not converts(entry)
    emptied(qv, entry)
    text = "Latin Mode Text 1 abc xyz " * 2
    if person == "holds Shift":
        person_keys(("Shift_L", True))
        try:
            qv.WinKeyboard.InputText(entry, text, simulateType="simulate", inputInterval=10, **QUICK)
        finally:
            person_keys(("Shift_L", False))
    else:
        def tap():
            if wait_until(lambda: len(value(entry)) > 10, 10):
                person_keys(("Shift_L", True), ("Shift_L", False))
        text = typed_beside_their_taps(qv, entry, text, tap)
    assert wait_until(lambda: value(entry) == text, 3), value(entry)
    assert im.mode() == "libpinyin"
    assert not converts(entry)


@pytest.mark.parametrize("im", [Fcitx5], indirect=True, ids=["fcitx5"])
def test_fcitx5_switched_on_while_typing_stops_the_call_and_stays_on(qv, im, entry_of):
    """The person switches fcitx5 on while the robot types in direct input (from its tray menu, which asks the
    controller, as its trigger keys do): the call stops rather than type into pinyin, and fcitx5 stays as the
    person chose it."""
    entry = entry_of("gtk3")
    raised = []

    def switch_on():
        if wait_until(lambda: len(value(entry)) > 10, 10):
            im.call("Activate")

    text = "robot text while the person switches " * 4
    try:
        typed_while(qv, entry, text, switch_on)
    except Exception as e:
        raised.append(str(e))
    assert len(raised) == 1 and re.search("fcitx5 was switched on while typing.*keys had been typed", raised[0]), \
        (raised, value(entry))
    assert im.mode() == (2, "pinyin")


@pytest.mark.parametrize("taps", [1, 2, 0], ids=["one tap", "two taps", "no tap"])
def test_the_persons_switch_of_mode_while_typing_stands_after_the_call(qv, im, entry_of, taps):
    """The person taps Shift on their own keyboard while the robot types, switching Chinese to Latin (and back
    with a second tap): the input method is in direct input then, and does nothing with the tap; the robot's
    text arrives whole (or up to a key that a tap of theirs came under, as the call says), and after the call the person's n, i and space give what their taps asked for."""
    entry = entry_of("gtk3")
    text = "Robot Text While The Person Switches 1 abc " * 3

    def tap():
        if wait_until(lambda: len(value(entry)) > 10, 10):
            hand = DeviceHand()
            try:
                for _ in range(taps):
                    hand.key("Shift_L", True)
                    time.sleep(0.1)
                    hand.key("Shift_L", False)
                    time.sleep(0.3)
            finally:
                hand.close()

    text = typed_beside_their_taps(qv, entry, text, tap, interval=50)
    assert wait_until(lambda: value(entry) == text, 3), value(entry)
    users_keyboard_types("n", "i", "space")

    def theirs():
        return value(entry)[len(text):]
    if taps % 2:
        assert wait_until(lambda: theirs() == "ni ", 3), theirs()
    else:
        assert wait_until(lambda: re.fullmatch("[\u4e00-\u9fff]", theirs()), 3), theirs()


def typed_while(qv, entry, text, meanwhile, interval=10):
    """Types `text` into the entry, `interval` ms between the keys, while `meanwhile` runs in a thread of its
    own."""
    other = threading.Thread(target=meanwhile)
    other.start()
    try:
        qv.WinKeyboard.InputText(entry, text, simulateType="simulate", inputInterval=interval, **QUICK)
    finally:
        other.join()


def typed_beside_their_taps(qv, entry, text, taps, interval=10):
    """Types `text` while the person taps Shift (`taps`), and returns the text that stands in the entry. A press
    of theirs can come in the moment between a keystroke's look at the keys and the key, which then goes out
    under it (its character shifted, the last in the entry): the call says so, with what it typed before."""
    try:
        typed_while(qv, entry, text, taps, interval)
    except Exception as e:
        assert re.search("pressed Shift_L .* the key went out under it", str(e)), e
        assert wait_until(lambda: value(entry) and text.startswith(value(entry)[:-1]), 3), value(entry)
        return value(entry)
    return text


def write_switch_record(text, key_id=None):
    """Writes the root window's record of input method switches as any client can: as text, or as the part of
    the key `key_id` (its text four bytes to an item, with a seal made up); none deletes it."""
    if text is None or key_id is None:
        write_root_property("QV_INPUT_METHOD_SWITCHES", None if text is None else ("STRING", 8, text.encode()))
        return
    data = text.encode() + b"\0" * (-len(text) % 4)
    items = [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]
    write_root_property("QV_INPUT_METHOD_SWITCHES", ("CARDINAL", 32, segment(items, key_id)))


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
@pytest.mark.parametrize("holder, seal", [
    # Holders that no typing call has: the root window, an id beyond any client's.
    ("root", ""),
    ("ffffffff", ""),
    # A holder of the shape a typing call has, whose client has gone; no seal, or one made up, in the
    # package's older shape or as this key's part; or another records key's part, which only that key's
    # typing calls give back.
    ("gone", ""),
    ("gone", "seal " + "0" * 32 + "\n"),
    ("gone", "ours"),
    ("gone", "another key's"),
], ids=["root", "ffffffff", "gone", "gone, forged seal", "gone, ours with a forged seal", "gone, another key's"])
def test_a_switch_record_another_client_wrote_is_not_given_back(qv, im, entry_of, holder, seal):
    """A record of a switch that a typing call killed while it held it would leave: the next call would switch
    IBus from the engine the user has to the one it names."""
    entry = entry_of("gtk3")
    im.call("SetGlobalEngine", GLib.Variant("(s)", ("xkb:us::eng",)))
    window = {"root": lambda: "%x" % root_window(), "ffffffff": lambda: "ffffffff",
              "gone": lambda: "%x" % gone_window()}[holder]()
    line = "ibus global libpinyin 0 " + window + ":0123456789abcdef\n"
    if seal in ("ours", "another key's"):
        write_switch_record(line, own_key_id() if seal == "ours" else ANOTHER_KEY_ID)
    else:
        write_switch_record(line + seal)
    written = read_root_items("QV_INPUT_METHOD_SWITCHES")
    try:
        qv.WinKeyboard.InputText(entry, "ok", simulateType="simulate", inputInterval=10, **QUICK)
        assert wait_until(lambda: value(entry) == "ok", 3), value(entry)
        assert im.mode() == "xkb:us::eng"
        if seal == "another key's":
            assert read_root_items("QV_INPUT_METHOD_SWITCHES") == written
    finally:
        write_switch_record(None)


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_a_live_holder_in_another_keys_part_from_before_the_call_keeps_no_direct_input(qv, im, entry_of):
    """Any client can mark a window as a lender and name it as a holder of IBus's switch in a part under another
    key's id: a call that found it there when it began gives the user's engine back, call after call, and
    writes the part back as it was."""
    entry = entry_of("gtk3")
    before = im.mode()
    with window_marked_as_a_lender() as window:
        write_switch_record("ibus global libpinyin 0 %x:0000123400005678\n" % window, ANOTHER_KEY_ID)
        written = read_root_items("QV_INPUT_METHOD_SWITCHES")
        try:
            for text in ("ok", "no"):
                qv.WinKeyboard.InputText(entry, text, simulateType="simulate", inputInterval=10, **QUICK)
                assert wait_until(lambda: value(entry) == text, 3), value(entry)
                assert im.mode() == before
            assert read_root_items("QV_INPUT_METHOD_SWITCHES") == written
        finally:
            write_switch_record(None)


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_a_switch_record_copied_during_a_call_and_written_back_after_it_is_not_given_back(qv, im, entry_of):
    """Another client copies the sealed record while a call holds IBus in direct input, and writes the copy
    back once the call has switched libpinyin back; the user then picks the English engine. The copy is the
    record of a switch given back: the next call leaves the user's engine."""
    entry = entry_of("gtk3")
    copies = []

    def copy():
        conn = display.Display()
        try:
            record = conn.intern_atom("QV_INPUT_METHOD_SWITCHES")
            deadline = time.monotonic() + 20
            while not copies and time.monotonic() < deadline:
                prop = conn.screen().root.get_full_property(record, X.AnyPropertyType)
                if prop is not None:
                    copies.append((conn.get_atom_name(prop.property_type), prop.format,
                                   prop.value if prop.format == 8 else list(prop.value)))
                time.sleep(0.002)
        finally:
            conn.close()

    text = "hello world " * 10
    typed_while(qv, entry, text, copy)
    assert copies, "the record was not there while the call typed"
    assert wait_until(lambda: value(entry) == text, 3), value(entry)
    assert im.mode() == "libpinyin"
    im.call("SetGlobalEngine", GLib.Variant("(s)", ("xkb:us::eng",)))
    write_root_property("QV_INPUT_METHOD_SWITCHES", copies[0])
    try:
        qv.WinKeyboard.Input("a", simulateType="simulate", inputInterval=0, **QUICK)
        assert im.mode() == "xkb:us::eng"
    finally:
        write_switch_record(None)


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_an_ibus_engine_chosen_while_typing_is_kept(qv, im, entry_of):
    # The user (or a program of theirs) picks another engine while the text is typed.
    entry = entry_of("gtk3")
    chosen = "xkb:us:euro:eng"

    def choose():
        if wait_until(lambda: im.mode() == "xkb:us::eng", 10):
            im.call("SetGlobalEngine", GLib.Variant("(s)", (chosen,)))

    text = "hello world " * 20
    typed_while(qv, entry, text, choose)
    assert wait_until(lambda: value(entry) == text, 3), value(entry)
    assert im.mode() == chosen


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_an_input_method_that_does_not_answer_fails_the_call_with_nothing_typed(qv, im, entry_of):
    entry = entry_of("qt5")
    text = value(entry)
    im.daemon.send_signal(signal.SIGSTOP)
    waiting = []
    try:
        # Hung long enough for its queue of connections not yet taken to fill.
        while True:
            client = socket.socket(socket.AF_UNIX)
            client.setblocking(False)
            try:
                client.connect(socket_address(im.address))
            except BlockingIOError:
                client.close()
                break
            waiting.append(client)
        started = time.monotonic()
        with pytest.raises(Exception, match=r"^the input method IBus could not be switched to direct input "
                                            r"for typing \(it did not answer within 2 s\): nothing was typed$"):
            qv.WinKeyboard.InputText(entry, "abc", clearOldText=False, simulateType="simulate", **QUICK)
        # Its 2 s, far less than D-Bus's own 25 s or a connection that waits for good.
        assert time.monotonic() - started < 15
    finally:
        im.daemon.send_signal(signal.SIGCONT)
        for client in waiting:
            client.close()
    assert value(entry) == text



@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_a_program_that_reads_its_keys_late_gets_them_all_before_the_switch_back(im, entry_of):
    entry = entry_of("gtk3")
    before = im.mode()
    with slow_key_listener():
        uia.SendKeys("hello world", 0, 0)
        assert wait_until(lambda: value(entry) == "hello world", 3), value(entry)
        assert im.mode() == before
    assert converts(entry)


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
@pytest.mark.parametrize("answers", ["at once", "late"])
def test_a_program_that_has_not_read_its_keys_keeps_direct_input_until_it_has(im, forms, entry_of, answers):
    # Stopped, it answers no ping; it was seen to answer before, so it is waited for.
    entry = entry_of("gtk3")
    before = im.mode()
    gtk = forms.processes[0]
    gtk.send_signal(signal.SIGSTOP)
    try:
        with pytest.raises(TimeoutError, match=r"^the program did not read the typed keys: its window "
                                               r"0x[0-9a-f]+ answered no ping for 10 s, so the input method "
                                               r"IBus stays in direct input until it does$"):
            uia.SendKeys("hello", 0, 0)
        assert im.mode() == "xkb:us::eng"
    finally:
        gtk.send_signal(signal.SIGCONT)
    assert wait_until(lambda: value(entry) == "hello", 3), value(entry)
    # The next call gives the switch back, whether it finds the program has
    # read them as it begins or learns it from the answer to its own keys (a
    # loaded program, stopped here for its start). Its key shows once the
    # program has taken it back from the input method: a key taken back after
    # the user's next ones, as a loaded program's can be, resets what the
    # input method composes of theirs where it moves the caret.
    if answers == "late":
        gtk.send_signal(signal.SIGSTOP)
        threading.Timer(0.5, gtk.send_signal, [signal.SIGCONT]).start()
    uia.SendKeys("x", 0, 0)
    assert wait_until(lambda: value(entry) == "hellox", 3), value(entry)
    assert im.mode() == before
    assert converts(entry)


TYPIST = textwrap.dedent("""
    import sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    title, key, name, mode, text = sys.argv[1:6]
    gated = sys.argv[6:] == ["gated"]
    entry = uia.WindowControl(searchDepth=1, Name=title).EditControl(**{key: name})
    print("typing", flush=True)
    if gated:
        sys.stdin.readline()
    # Message mode needs no focus: the other typist's keys keep theirs.
    q.WinKeyboard.InputText(entry, text, inputInterval=10, clearOldText=False, simulateType=mode,
                            setForeground=mode == "simulate", delayBefore=0, delayAfter=0)
""")
LONG_TEXT = "hello world " * 40
# How a script finds each toolkit's entry.
ENTRY_KEYS = {"gtk3": ("AutomationId", "name_entry"), "qt5": ("Name", "Name")}


def spawn_typist(folder, args, script=TYPIST, env=None, stdin=None):
    """A script of its own (its single-instance record in `folder`)."""
    os.makedirs(folder, exist_ok=True)
    env = dict(env or os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(folder))
    return subprocess.Popen([PYTHON, "-c", script] + args, cwd=str(folder), env=env, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def typing_into(forms, toolkit, text=LONG_TEXT, mode="simulate"):
    """TYPIST's arguments: `text` typed into the toolkit's entry in that mode."""
    return [forms.entries[toolkit].GetTopLevelControl().Name, *ENTRY_KEYS[toolkit], mode, text]


def await_typing(typist):
    assert typist.stdout.readline().strip() == "typing", typist.stderr.read()
    return typist


def start_typist(*args, **kwargs):
    return await_typing(spawn_typist(*args, **kwargs))


def end_typist(typist, sig=None):
    try:
        if sig is not None:
            typist.send_signal(sig)
        _, err = typist.communicate(timeout=30)
    finally:
        if typist.poll() is None:
            typist.kill()
            typist.communicate()
    return err


def end_while_typing(im, forms, toolkit, folder, sig):
    """A typist under way, ended by `sig` once the input method is switched for it and the text shows."""
    before = im.mode()
    entry = forms.entries[toolkit]
    typist = start_typist(folder, typing_into(forms, toolkit))
    try:
        assert wait_until(lambda: im.mode() != before, 10), "the typist did not switch to direct input"
        assert wait_until(lambda: "hello world hello" in value(entry), 10)
    finally:
        err = end_typist(typist, sig)
    assert typist.returncode == -sig, err
    return before


def test_a_script_ended_by_a_signal_while_typing_gives_the_mode_back(im, forms, entry_of, tmp_path):
    entry = entry_of("qt5")
    assert im.mode() == end_while_typing(im, forms, "qt5", tmp_path, im.ending_signal)
    typed = value(entry)
    # The start of the text, none of it converted. Qt 5's IBus module hands a key on at once where IBus's answer
    # has come, and later where it has not: on a loaded machine a key may overtake the one before it ("helol").
    assert len(typed) >= len("hello world hello") and sorted(typed) == sorted(LONG_TEXT[:len(typed)]), typed
    assert converts(entry)


def test_a_script_killed_while_typing_leaves_the_switch_to_the_next_typing_call(qv, im, forms, entry_of, tmp_path):
    entry = entry_of("gtk3")
    before = end_while_typing(im, forms, "gtk3", tmp_path, signal.SIGKILL)
    assert im.mode() != before, "nothing was left to give back"
    qv.WinKeyboard.InputText(entry, "ok", simulateType="simulate", inputInterval=10, **QUICK)
    assert wait_until(lambda: value(entry) == "ok", 3), value(entry)
    assert im.mode() == before
    assert converts(entry)


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_two_scripts_typing_at_once_keep_direct_input_until_the_last_ends(im, forms, entry_of, tmp_path):
    entry = entry_of("qt5")
    before = im.mode()
    # Started together: the shorter text ends while the longer one is typed.
    texts = ["hello " * 8, "world " * 30]
    typists = [spawn_typist(tmp_path / str(n), typing_into(forms, "qt5", text)) for n, text in enumerate(texts)]
    try:
        for typist in typists:
            await_typing(typist)
    finally:
        errors = [end_typist(typist) for typist in typists]
    assert [typist.returncode for typist in typists] == [0, 0], errors
    # Their letters interleaved, every one of them, none converted: a converting engine takes
    # whole runs of them.
    typed = value(entry)
    assert sorted(typed) == sorted("".join(texts)), typed
    assert im.mode() == before
    assert converts(entry)


@pytest.mark.parametrize("im", [IBus], indirect=True, ids=["ibus"])
def test_a_call_that_ends_while_another_keys_typist_types_leaves_it_in_direct_input(qv, im, forms, entry_of,
                                                                                    tmp_path):
    """Ours switches IBus to direct input and ends while a typist of another records key (another user's robot)
    still types: libpinyin back would convert the rest of its text. IBus stays in direct input for it, and the
    next call of our key gives libpinyin back."""
    entry = entry_of("qt5")
    before = im.mode()
    # Theirs is started and has found the entry before ours begins, and types the moment it is told to: a
    # script's start under load takes longer than ours types.
    theirs = start_typist(tmp_path / "theirs", typing_into(forms, "qt5", "hello " * 80) + ["gated"],
                          env=dict(os.environ, XDG_STATE_HOME=str(tmp_path / "their state")), stdin=subprocess.PIPE)
    ours = threading.Thread(target=lambda: qv.WinKeyboard.InputText(
        entry, "x" * 30, clearOldText=False, simulateType="simulate", inputInterval=100, **QUICK))
    ours.start()
    try:
        assert wait_until(lambda: im.mode() != before, 10), "ours did not switch to direct input"
        theirs.stdin.write("go\n")
        theirs.stdin.flush()
        assert wait_until(lambda: "h" in value(entry), 10), "the typist did not type"
    finally:
        ours.join()
    assert "x" in value(entry).split("h", 1)[1], "ours ended before theirs typed: " + value(entry)
    assert theirs.poll() is None, "the typist ended too soon to tell"
    err = end_typist(theirs)
    assert theirs.returncode == 0, err
    assert sorted(value(entry)) == sorted("x" * 30 + "hello " * 80), value(entry)
    assert im.mode() == "xkb:us::eng"
    qv.WinKeyboard.InputText(entry, "ok", simulateType="simulate", inputInterval=10, **QUICK)
    assert wait_until(lambda: value(entry) == "ok", 3), value(entry)
    assert im.mode() == before
    assert converts(entry)


def connections_made():
    """How many connections the session bus has taken so far: its unique names count them."""
    probe = Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        return int(probe.get_unique_name().rsplit(".", 1)[1])
    finally:
        probe.close_sync(None)


@pytest.mark.parametrize("im", [Fcitx5], indirect=True, ids=["fcitx5"])
def test_typing_calls_keep_their_process_connection_and_a_forked_child_its_own(im, entry_of):
    entry = entry_of("gtk3")
    uia.SendKeys("a", 0.01, 0)
    made = connections_made()
    for text in ("bc", "d"):
        uia.SendKeys(text, 0.01, 0)
    assert connections_made() == made + 1, "typing calls connected anew"
    child = os.fork()
    if child == 0:
        try:
            uia.SendKeys("e", 0.01, 0)
        finally:
            os._exit(0)
    assert os.waitpid(child, 0)[1] == 0
    uia.SendKeys("f", 0.01, 0)
    assert wait_until(lambda: value(entry) == "abcdef", 3), value(entry)
    assert im.mode() == (2, "pinyin")

ENTRY_APP = textwrap.dedent("""
    import sys
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk
    window = Gtk.Window(title=sys.argv[1])
    entry = Gtk.Entry()
    entry.connect("changed", lambda _entry: print("changed", flush=True))
    window.add(entry)
    window.show_all()
    Gtk.main()
""")
SENDER = textwrap.dedent("""
    import sys
    from qvrpa import uiautomation as uia
    print("typing", flush=True)
    uia.SendKeys(sys.argv[1], 0.01, 0)
""")


@contextmanager
def second_display():
    """An X display of its own on the same session bus, as a script's virtual display is."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        with os.fdopen(read) as number:
            yield ":" + number.readline().strip()
    finally:
        server.kill()
        server.wait()


def focus_window(name, title):
    conn = display.Display(name)
    try:
        def find():
            for child in conn.screen().root.query_tree().children:
                if child.get_wm_name() == title and child.get_attributes().map_state == X.IsViewable:
                    return child
        window = wait_for("their window", find, 10)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        conn.sync()
    finally:
        conn.close()


@pytest.mark.parametrize("im", [Fcitx5], indirect=True, ids=["fcitx5"])
def test_a_script_on_another_display_leaves_the_users_fcitx5_alone(im, entry_of, tmp_path):
    # fcitx5 serves both displays; the script's program there passes no input method, so the
    # context that got fcitx5's focus last is the user's.
    entry = entry_of("gtk3")
    with second_display() as name:
        im.call("OpenX11Connection", GLib.Variant("(s)", (name,)))
        env = dict(os.environ, DISPLAY=name, GTK_IM_MODULE="gtk-im-context-simple", NO_AT_BRIDGE="1")
        app = subprocess.Popen([PYTHON, "-c", ENTRY_APP, "theirs"], env=env, stdout=subprocess.PIPE, text=True)
        try:
            focus_window(name, "theirs")
            typist = start_typist(tmp_path, ["hello world " * 10], script=SENDER, env=env)
            try:
                assert app.stdout.readline().strip() == "changed"
                # The user types on, in Chinese, while the script types on its own display.
                assert converts(entry)
            finally:
                err = end_typist(typist)
            assert typist.returncode == 0, err
        finally:
            end_app(app)
    assert converts(entry)
