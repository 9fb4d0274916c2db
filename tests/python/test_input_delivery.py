"""Real input as the test desktop's window manager sees it: how often typing
changes the keymap (each change makes the window manager reload its keyboard
and hold the clicks it grabs meanwhile), clicks that return only once the
server has delivered them, windows that leave pings unanswered, and a window
manager that has crashed."""
import math
import os
import signal
import subprocess
import textwrap
import threading
import time

import pytest
from Xlib import X, display

from conftest import PYTHON, PYTHONPATH
from desktop_programs import DesktopProgram
from qvrpa import uiautomation as uia
from recorder_helpers import Recorder
from uia_helpers import unique_title, wait_until
from window_manager_helpers import SessionWindowManager

CJK = "".join(chr(0x4E00 + 7 * i) for i in range(40))  # 40 distinct, none on the keyboard
QUICK = {"delayBefore": 0, "delayAfter": 0}
BUTTON_MASKS = X.Button1Mask | X.Button2Mask | X.Button3Mask | X.Button4Mask | X.Button5Mask


@pytest.fixture(scope="module")
def WinKeyboard(qv):
    return qv.WinKeyboard


@pytest.fixture(scope="module")
def recorder():
    app = Recorder(unique_title("delivery"))
    window = uia.WindowControl(searchDepth=1, Name=app.title)
    assert window.Exists(10)
    app.window = window
    app.entry = window.EditControl(AutomationId="entry")
    yield app
    app.close()


class KeymapWatch:
    """A client of its own that counts the keymap changes the server announces."""

    def __init__(self):
        self.display = display.Display()
        self.display.sync()
        self.count()

    def spare_keycodes(self):
        first = self.display.display.info.min_keycode
        rows = self.display.get_keyboard_mapping(first, self.display.display.info.max_keycode - first + 1)
        return sum(1 for row in rows if not any(row))

    def count(self):
        """Keymap changes announced since the last count."""
        self.display.sync()
        changes = 0
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MappingNotify and event.request == X.MappingKeyboard:
                changes += 1
        return changes

    def close(self):
        self.display.close()


@pytest.fixture
def keymap():
    watch = KeymapWatch()
    yield watch
    watch.close()


def test_a_typing_call_lends_its_keycodes_in_one_change_and_gives_them_back_in_one(
        WinKeyboard, recorder, keymap):
    recorder.window.SetActive()
    keymap.count()
    WinKeyboard.InputText(recorder.entry, CJK, simulateType="simulate", **QUICK)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == CJK)
    changes = keymap.count()
    # Two characters to a spare keycode; one change per batch that fits, one at
    # the end. The server announces a change once for the core keyboard and
    # once for the device that types (XTest's).
    batches = math.ceil(len(CJK) / (2 * keymap.spare_keycodes()))
    assert changes <= 2 * (batches + 1), "%d keymap changes announced for %d characters" % (changes, len(CJK))


def test_the_last_of_an_odd_count_goes_alone_on_a_keycode_that_held_two(WinKeyboard, recorder, keymap):
    """One character more than two to each spare keycode: the second batch
    lends a keycode of the first to that one character."""
    text = "".join(chr(0x5100 + i) for i in range(2 * keymap.spare_keycodes() + 1))
    recorder.window.SetActive()
    WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", **QUICK)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text), recorder.entry.GetValuePattern().Value


def test_a_click_before_typing_lands_before_the_first_key(WinKeyboard, recorder):
    recorder.window.SetActive()
    # The keymap changes of a call before leave the window manager busy.
    WinKeyboard.InputText(recorder.entry, CJK, simulateType="simulate", **QUICK)
    recorder.clear()
    WinKeyboard.InputText(recorder.entry, "after click", simulateType="simulate", clickBeforeInput=True,
                          **QUICK)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == "after click")
    presses = [(e["type"], e.get("keyval")) for e in recorder.events() if e["type"] in ("button-press", "key-press")]
    assert presses[0] == ("button-press", None), presses


NOT_DELIVERED = r"press of pointer button 1 was not delivered within 5 s \(the pointer shows no button down\)"


@pytest.mark.parametrize("command, error", [
    # A click looks for another client's grab first and presses nothing.
    (lambda x, y: uia.Click(x, y, waitTime=0), r"another program holds the pointer grabbed"),
    (lambda x, y: uia.DragDrop(x, y, x + 30, y, moveSpeed=0, waitTime=0), NOT_DELIVERED),
    (lambda x, y: uia.mouse_event(uia.MouseEventFlag.LeftDown | uia.MouseEventFlag.LeftUp, 0, 0), NOT_DELIVERED),
], ids=["click", "drag", "mouse_event"])
def test_a_click_that_a_grab_holds_back_is_reported_and_let_go(recorder, command, error):
    """A client that holds the pointer frozen (a synchronous grab that it
    never lets go on), as a hung window manager would: the press waits in
    the server's queue."""
    x, y = recorder.window.BoundingRectangle.xcenter(), recorder.window.BoundingRectangle.ycenter()
    uia.MoveTo(x, y, 0, waitTime=0)
    holder = display.Display()
    root = holder.screen().root
    assert root.grab_pointer(False, X.ButtonPressMask | X.ButtonReleaseMask, X.GrabModeSync, X.GrabModeAsync,
                             X.NONE, X.NONE, X.CurrentTime) == X.GrabSuccess
    holder.sync()
    try:
        started = time.monotonic()
        with pytest.raises(Exception, match=error):
            command(x, y)
        # Its 5 s at the most, not for as long as the grab holds, which is for good here.
        assert time.monotonic() - started < 60
    finally:
        holder.allow_events(X.AsyncPointer, X.CurrentTime)
        holder.ungrab_pointer(X.CurrentTime)
        holder.sync()
    try:
        # The press that went out comes through once the grab is gone, and
        # the release sent after it with it: no button stays held.
        assert wait_until(lambda: root.query_pointer().mask & BUTTON_MASKS == 0, 5), \
            "buttons still held: %#x" % root.query_pointer().mask
    finally:
        holder.close()
    # Clicks come through again.
    uia.Click(x, y, waitTime=0)


@pytest.fixture(scope="module")
def featherpad():
    program = DesktopProgram("featherpad")
    editor = program.window.EditControl()
    assert editor.Exists(10)
    program.editor = editor
    yield program
    program.close()


def test_typing_into_a_window_that_leaves_pings_unanswered_does_not_wait_for_them(WinKeyboard, featherpad):
    """The editor lists the ping protocol and never answers it."""
    for text in ["ä", "äö"]:
        started = time.monotonic()
        WinKeyboard.InputText(featherpad.editor, text, simulateType="simulate")
        took = time.monotonic() - started
        assert wait_until(lambda: featherpad.editor.GetValuePattern().Value == text)
        # Waiting for an answer costs 10 s a time; this bound only catches that.
        assert took < 10, "%r took %.1f s" % (text, took)


@pytest.fixture
def crashed_window_manager():
    """The session's window manager killed as a crash kills it: what it put
    on the root (its supported list, the id of its check window) stays
    behind. It is started again afterwards, as the session started it."""
    wm = SessionWindowManager()
    os.kill(wm.pid, signal.SIGKILL)
    try:
        assert wait_until(lambda: not wm.alive(), 10)
        assert wm.root.get_full_property(wm.display.intern_atom("_NET_SUPPORTED"), X.AnyPropertyType)
        yield
    finally:
        try:
            wm.start_again()
        finally:
            wm.close()


def test_typing_after_the_window_manager_crashed_does_not_wait_for_it(WinKeyboard, recorder,
                                                                      crashed_window_manager):
    took = []
    for _ in range(3):
        started = time.monotonic()
        WinKeyboard.Input("\u4e2d", inputInterval=0, simulateType="simulate", **QUICK)
        took.append(time.monotonic() - started)
    # Waiting for an answer that never comes costs 2 s a call.
    assert min(took) < 2, took
    WinKeyboard.InputText(recorder.entry, CJK[:6], simulateType="simulate", inputInterval=0, **QUICK)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == CJK[:6]), \
        recorder.entry.GetValuePattern().Value


class FocusTaker:
    """A window of another program's, as the test plays it, that takes the keyboard focus as a dialog does when
    told to; it keeps the key presses that reach it."""

    def __init__(self):
        self.display = display.Display()
        screen = self.display.screen()
        self.title = unique_title("taker")
        self.window = screen.root.create_window(40, 40, 200, 80, 0, screen.root_depth,
                                                event_mask=X.KeyPressMask | X.StructureNotifyMask)
        self.window.set_wm_name(self.title)
        self.shown = False
        self.thread = None
        self.called_off = threading.Event()

    def show(self):
        self.window.map()
        while self.display.next_event().type != X.MapNotify:
            pass
        self.shown = True

    def take_when(self, due, delay=0.0):
        """Takes the focus, from a thread of its own, `delay` s after due() first holds (looked at each
        millisecond); shown first where it is not."""
        self.called_off.clear()
        self.thread = threading.Thread(target=self._take, args=(due, delay), daemon=True)
        self.thread.start()

    def _take(self, due, delay):
        deadline = time.monotonic() + 10
        while not due():
            if self.called_off.is_set() or time.monotonic() > deadline:
                return
            time.sleep(0.001)
        time.sleep(delay)
        if not self.shown:
            self.show()
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()

    def _stop(self):
        if self.thread is not None:
            self.called_off.set()
            self.thread.join()
            self.thread = None

    def keys(self):
        """The characters of the key presses that reached the window; it takes the focus no more."""
        self._stop()
        self.display.sync()
        keys = ""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.KeyPress:
                keys += chr(self.display.keycode_to_keysym(event.detail, 0))
        return keys

    def close(self):
        self._stop()
        self.window.destroy()
        self.display.close()


def typed_count(message, text):
    """The characters that the error says were typed, checked against what the window got: the 20 key presses
    the test waited for, three of them the clearing's Ctrl, a and Delete, and not the whole text."""
    typed = int(message.split(" after ")[1].split(" character")[0])
    assert 17 <= typed < len(text), message
    return typed


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_a_window_that_takes_the_focus_halfway_stops_the_typing(WinKeyboard, recorder, mode):
    recorder.window.SetActive()
    recorder.clear()
    taker = FocusTaker()
    text = "abcdefghij" * 4
    try:
        taker.take_when(lambda: len(recorder.events("key-press")) >= 20)
        with pytest.raises(Exception) as raised:
            WinKeyboard.InputText(recorder.entry, text, simulateType=mode, **QUICK)
        message = str(raised.value)
        assert message.startswith("the keyboard focus left the element's window after ")
        assert message.endswith(' had been typed: the window "%s" took it, and nothing more was typed' % taker.title)
        typed = typed_count(message, text)
        assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text[:typed]), \
            (typed, recorder.entry.GetValuePattern().Value)
        # A key that went out as the focus moved reaches the window that took
        # it; it is the one the count leaves out, and the last.
        strays = taker.keys()
        assert strays in ("", text[typed]), (typed, strays)
    finally:
        taker.close()


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_a_window_that_takes_the_focus_as_the_element_gets_it_gets_no_key_of_a_call_that_returns(
        WinKeyboard, recorder, mode):
    # The other window takes the focus the moment the entry has it, a little
    # later at each try: before the call sees the entry take it, before the
    # key, with it, or after it.
    button = recorder.window.ButtonControl(AutomationId="button")
    taker = FocusTaker()
    try:
        taker.show()
        for delay in [0, 0.001, 0.002, 0.003, 0.005, 0.008, 0.012, 0.02] * 2:
            recorder.window.SetActive()
            recorder.clear()
            # Pressed, the button takes the focus from the entry.
            button.Click(simulateMove=False, waitTime=0)
            assert recorder.wait("clicked"), delay
            recorder.clear()
            taker.take_when(lambda: recorder.events("focus-in", widget="entry"), delay)
            try:
                WinKeyboard.PressKey(recorder.entry, "A", simulateType=mode, **QUICK)
                message = None
            except Exception as error:
                message = str(error)
            strays = taker.keys()
            if message is None:
                assert strays == "", delay
                assert [e["text"] for e in recorder.wait("key-press", widget="entry")] == ["a"], delay
            elif message.startswith("the keyboard focus left the element's window after 0 characters"):
                # The one key that went out as the focus moved.
                assert strays in ("", "a"), (delay, message)
            else:
                # Refused while the other window held the focus; GTK brings
                # the entry's window back to the front as the entry takes it.
                assert message.startswith(("the keyboard focus stayed in the window ",
                                           "the element refused the keyboard focus: ")), (delay, message)
                assert strays == "", (delay, message)
    finally:
        taker.close()


@pytest.fixture
def window_manager():
    """The session's window manager, started again after the test as the
    session started it when the test ended it."""
    wm = SessionWindowManager()
    try:
        yield wm
    finally:
        try:
            if not wm.alive():
                wm.start_again()
        finally:
            wm.close()


def test_a_window_manager_that_ends_halfway_stops_the_typing(WinKeyboard, recorder, window_manager):
    recorder.window.SetActive()
    recorder.clear()
    pid = window_manager.pid
    killer = threading.Thread(target=lambda: wait_until(lambda: len(recorder.events("key-press")) >= 20, 10)
                              and os.kill(pid, signal.SIGKILL), daemon=True)
    killer.start()
    text = "abcdefghij" * 4
    try:
        with pytest.raises(Exception) as raised:
            WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", **QUICK)
    finally:
        killer.join()
        # Gone for the fixture to see, which starts another.
        wait_until(lambda: not window_manager.alive(), 10)
    message = str(raised.value)
    assert message.endswith(" had been typed: no window took it, and nothing more was typed"), message
    typed = typed_count(message, text)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text[:typed]), \
        (typed, recorder.entry.GetValuePattern().Value)


def button_down_then(root, action, still_going):
    """Runs `action` as soon as the pointer shows a button down; False when
    none went down while `still_going()`."""
    deadline = time.monotonic() + 30
    while not root.query_pointer().mask & BUTTON_MASKS:
        if time.monotonic() > deadline or not still_going():
            return False
    action()
    return True


def test_a_double_click_interrupted_between_press_and_release_lets_the_button_go(qv, recorder):
    """Ctrl-C in the 0.05 s that a double click holds its button: sent the
    moment the pointer shows the button down."""
    recorder.window.SetActive()
    uia.MoveTo(recorder.window.BoundingRectangle.xcenter(), recorder.window.BoundingRectangle.ycenter(), 0,
               waitTime=0)
    recorder.clear()
    watch = display.Display()
    root = watch.screen().root
    clicking = threading.Event()
    clicking.set()
    sent = []
    watcher = threading.Thread(target=lambda: sent.append(button_down_then(
        root, lambda: os.kill(os.getpid(), signal.SIGINT), clicking.is_set)))
    watcher.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            while True:
                qv.WinMouse.Click("left", "dblclick", **QUICK)
    finally:
        clicking.clear()
        watcher.join()
    try:
        assert sent == [True]
        # The release was sent as the call unwound; the server takes it in turn.
        assert wait_until(lambda: root.query_pointer().mask & BUTTON_MASKS == 0, 5), \
            "buttons still held: %#x" % root.query_pointer().mask
    finally:
        watch.close()
    recorder.wait("button-release")


# A script of its own that holds a button down now and then at a screen point:
# a slow drag, or double clicks one after the other.
BUTTON_HOLDER = textwrap.dedent("""
    import sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    command, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    uia.SetCursorPos(x, y)
    print("ready", flush=True)
    if command == "drag":
        uia.DragDrop(x, y, x + 200, y, moveSpeed=0.01, waitTime=0)
    while command == "dblclick":
        q.WinMouse.Click("left", "dblclick", delayBefore=0, delayAfter=0)
""")


def keys_down(conn):
    """The keycodes that the server holds down."""
    return [8 * i + bit for i, byte in enumerate(conn.query_keymap()) for bit in range(8) if byte >> bit & 1]


def end_a_holder(tmp_path, source, args, held, number, let_go):
    """Runs `source` as a script of its own with `args`, sends it `number` as
    soon as the pointer's state shows every one of the `held` bits, and
    answers its return code, its error output, the bits of `held` still
    shown a moment after it ended and the keycodes then down. What it left
    down is let go (`let_go`, virtual-key codes) for the tests after this one."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    holder = subprocess.Popen([PYTHON, "-c", WAIT_A_MINUTE + source] + [str(arg) for arg in args], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    watch = display.Display()
    root = watch.screen().root
    try:
        assert holder.stdout.readline().strip() == "ready", holder.stderr.read()
        deadline = time.monotonic() + 30
        while root.query_pointer().mask & held != held:
            assert holder.poll() is None and time.monotonic() < deadline, "nothing went down"
        holder.send_signal(number)
        _, err = holder.communicate(timeout=30)
        wait_until(lambda: root.query_pointer().mask & held == 0, 5)
        return holder.returncode, err, root.query_pointer().mask & held, keys_down(watch)
    finally:
        if holder.poll() is None:
            holder.kill()
            holder.communicate()
        for key in let_go:
            uia.ReleaseKey(key, waitTime=0)
        watch.close()


@pytest.mark.parametrize("command", ["drag", "dblclick"])
def test_a_script_ended_by_sigterm_while_it_holds_a_button_lets_the_button_go_first(recorder, tmp_path, command):
    """The server keeps a button that XTest pressed down after its client has
    gone, for every program and the user's own mouse."""
    rect = recorder.window.BoundingRectangle
    returncode, err, still_held, _ = end_a_holder(tmp_path, BUTTON_HOLDER, [command, rect.left + 20, rect.ycenter()],
                                                  X.Button1Mask, signal.SIGTERM, [uia.Keys.VK_LBUTTON])
    assert returncode == -signal.SIGTERM, err
    assert still_held == 0


# How the scripts below wait with their keys or buttons down: in short sleeps.
# Python runs a script's own signal handler in the main thread between two
# steps of its code, and a signal that comes after the last step before a
# sleep and before the sleep begins waits for the whole sleep: one long sleep
# would end the script a minute late, whatever the package does. end_a_holder
# gives it to every script it runs.
WAIT_A_MINUTE = textwrap.dedent("""
    import time
    def wait_a_minute():
        for _ in range(600):
            time.sleep(0.1)
""")

# A script of its own that holds Ctrl and Shift down now and then: in a block
# of its own (one with its own SIGTERM handler, which ends it with 3), or for
# clicks that keyModifiers asks to be made with them.
KEY_HOLDER = textwrap.dedent("""
    import signal
    import sys
    import time
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    how, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    uia.SetCursorPos(x, y)
    if how == "own":
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    print("ready", flush=True)
    if how in ("block", "own"):
        with uia.HoldKeys([uia.Keys.VK_CONTROL, uia.Keys.VK_SHIFT], waitTime=0):
            wait_a_minute()
    while how == "click":
        q.WinMouse.Click("left", keyModifiers=["Ctrl", "Shift"], delayBefore=0, delayAfter=0)
""")
HELD_KEYS = X.ControlMask | X.ShiftMask


@pytest.mark.parametrize("how, number, returncode", [
    ("block", signal.SIGTERM, -signal.SIGTERM),
    ("block", signal.SIGHUP, -signal.SIGHUP),
    ("click", signal.SIGTERM, -signal.SIGTERM),
    ("own", signal.SIGTERM, 3),
])
def test_a_script_ended_while_it_holds_keys_lets_them_go_first(recorder, tmp_path, how, number, returncode):
    """The server keeps a key that XTest pressed down after its client has
    gone: Ctrl held for the whole desktop."""
    rect = recorder.window.BoundingRectangle
    result, err, still_held, keys = end_a_holder(tmp_path, KEY_HOLDER, [how, rect.xcenter(), rect.ycenter()],
                                                 HELD_KEYS, number, [uia.Keys.VK_CONTROL, uia.Keys.VK_SHIFT])
    assert result == returncode, err
    assert still_held == 0 and keys == []


# A script of its own that leaves a button or a key down between two commands,
# as a script does that presses and releases in steps: a press of the left
# button, a hand-made drag (the press, then a move), or Shift held by
# WinKeyboard.Press. Ended there by a signal left to its default action, or by
# a handler of its own for SIGUSR1 that raises or exits.
PRESS_HOLDER = textwrap.dedent("""
    import signal
    import sys
    import time
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    sequence, ending, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    def end(*_):
        if ending == "exception":
            raise RuntimeError("the script failed")
        sys.exit(0)
    signal.signal(signal.SIGUSR1, end)
    uia.SetCursorPos(x, y)
    quick = {"delayBefore": 0, "delayAfter": 0}
    print("ready", flush=True)
    if sequence == "key":
        q.WinKeyboard.Press("Left Shift", "down", simulateType="simulate", **quick)
    else:
        q.WinMouse.Click("left", "down", **quick)
    if sequence == "drag":
        q.WinMouse.Move(x + 60, y + 10, **quick)
    wait_a_minute()
    q.WinMouse.Click("left", "up", **quick)
""")


@pytest.mark.parametrize("sequence, number, returncode", [
    ("click", signal.SIGTERM, -signal.SIGTERM),
    ("drag", signal.SIGTERM, -signal.SIGTERM),
    ("key", signal.SIGTERM, -signal.SIGTERM),
    ("drag", "exception", 1),
    ("key", "exit", 0),
])
def test_what_a_script_left_down_between_two_commands_goes_up_when_it_ends(recorder, tmp_path, sequence, number,
                                                                           returncode):
    """A press asked for on its own stays down while the script lives; the
    server would keep it down after the script has gone, for every program
    and the user's own mouse and keyboard."""
    rect = recorder.window.BoundingRectangle
    held = X.ShiftMask if sequence == "key" else X.Button1Mask
    ending = number if isinstance(number, str) else "signal"
    result, err, still_held, keys = end_a_holder(
        tmp_path, PRESS_HOLDER, [sequence, ending, rect.left + 40, rect.ycenter()], held,
        signal.SIGUSR1 if isinstance(number, str) else number, [uia.Keys.VK_LSHIFT, uia.Keys.VK_LBUTTON])
    assert result == returncode, err
    assert still_held == 0 and keys == []
