"""Keycodes lent to characters the keyboard lacks when their typist does not
end normally or types beside another: a typist killed in the middle leaves
its keycodes to the next typing call, one stopped by SIGTERM or Ctrl-C gives
them back itself, and a typist never takes the keycodes that another one,
alive, is typing on, nor types a key under the other's Shift, nor presses a
key while the other holds it. A program that reads its keys late gets them on
the keycodes they were typed on."""
import os
import random
import signal
import subprocess
import textwrap
import threading
import time
from contextlib import contextmanager, nullcontext

import pytest
from Xlib import XK, X, Xatom, display

from conftest import PYTHON, PYTHONPATH, x_server
from key_listener_helpers import slow_key_listener
from qvrpa import uiautomation as uia
from recorder_helpers import Recorder
from test_keyboard_setups import (ANOTHER_KEY_ID, LOCK, OTHER_KEYS, gone_window, keyboard_state,  # noqa: F401
                                  lock_keyboard, other_key, read_root_items, segment, window_marked_as_a_lender,
                                  write_root_property)
from uia_helpers import unique_title, wait_until
from vnc_viewer import VncViewer

QUICK = {"delayBefore": 0, "delayAfter": 0}
# How long a typing call waits for another script's turn at the records, and for a program that answers no
# ping, before it fails: a call that did not wait returns well before it, one that waited never does.
SCRIPTS_TURN_WAIT = 10
NO_PING_WAIT = 10
# Far more distinct characters than two to each spare keycode: the typist
# keeps every spare keycode lent for seconds.
LONG_CJK = "".join(chr(0x4E00 + i) for i in range(600))

# A script that types into the entry of the recorder whose title it is given.
TYPIST = textwrap.dedent("""
    import sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    title, text = sys.argv[1:]
    entry = uia.WindowControl(searchDepth=1, Name=title).EditControl(AutomationId="entry")
    print("typing", flush=True)
    q.WinKeyboard.InputText(entry, text, inputInterval=10, simulateType="simulate", delayBefore=0,
                            delayAfter=0)
    print("typed", flush=True)
""")


def spare_keycodes():
    """Keycodes with no keysym, as any client of the display counts them."""
    conn = display.Display()
    try:
        first = conn.display.info.min_keycode
        rows = conn.get_keyboard_mapping(first, conn.display.info.max_keycode - first + 1)
        return sum(1 for row in rows if not any(row))
    finally:
        conn.close()


class Typist:
    """A script of its own (`source`, TYPIST by default) that types `text`
    into the recorder."""

    def __init__(self, recorder, text, folder, source=TYPIST, args=()):
        env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(folder))
        self.process = subprocess.Popen([PYTHON, "-c", source, recorder.title, text, *args], cwd=str(folder),
                                        env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        while True:
            line = self.process.stdout.readline().strip()
            assert line, self.process.stderr.read()
            if line == "typing":
                break
            self.lines.append(line)

    def end(self, timeout=60):
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


@pytest.fixture
def typists(tmp_path):
    started = []

    def start(recorder, text, **script):
        folder = tmp_path / str(len(started))
        folder.mkdir()
        started.append(Typist(recorder, text, folder, **script))
        return started[-1]

    yield start
    for typist in started:
        typist.close()


@pytest.fixture(scope="module")
def typed_into():
    app = Recorder(unique_title("lender"))
    app.window = uia.WindowControl(searchDepth=1, Name=app.title)
    assert app.window.Exists(10)
    app.entry = app.window.EditControl(AutomationId="entry")
    yield app
    app.close()


@pytest.fixture
def recorder(typed_into):
    app = typed_into
    app.window.SetActive(waitTime=0.3)
    app.entry.GetValuePattern().SetValue("", waitTime=0.05)
    return app


@pytest.mark.parametrize("sig, status, gives_back", [
    # Nothing can run on SIGKILL: the next typing call takes them back.
    (signal.SIGKILL, -signal.SIGKILL, False),
    # The default action ends the script as before, once they are back.
    (signal.SIGTERM, -signal.SIGTERM, True),
    # Ctrl-C: the interpreter's KeyboardInterrupt unwinds the call, and the
    # interpreter then ends by the signal.
    (signal.SIGINT, -signal.SIGINT, True),
], ids=["SIGKILL", "SIGTERM", "SIGINT"])
def test_the_keycodes_of_a_typist_ended_by_a_signal_come_back(qv, recorder, typists, sig, status, gives_back):
    spare = spare_keycodes()
    typist = typists(recorder, LONG_CJK)
    assert wait_until(lambda: spare_keycodes() < spare, 20), "the typist lent no keycode"
    typist.process.send_signal(sig)
    code, _, err = typist.end()
    assert code == status, err
    if sig == signal.SIGINT:
        assert "KeyboardInterrupt" in err
    if not gives_back:
        assert spare_keycodes() < spare
        text = "中文字符"
        qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0, **QUICK)
        assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text)
    assert spare_keycodes() == spare


# Types at the focus: a script of another records key may be another user's, who cannot reach this session's
# accessibility bus.
AT_THE_FOCUS = textwrap.dedent("""
    import sys
    from qvrpa import uiautomation as uia
    uia.SendKeys(sys.argv[1], interval=0, waitTime=0)
""")


@pytest.mark.parametrize("kind", OTHER_KEYS)
def test_the_keycode_of_a_killed_typist_comes_back_after_another_keys_typing(qv, recorder, typists, other_key,
                                                                              kind):
    """A script of another records key (another user's robot) types
    characters the keyboard lacks in between: it cannot tell the killed
    typist's loan from one that another client made up, so it leaves the
    keycode lent and the loan recorded, and the next typing call of the
    killed typist's key takes it back."""
    spare = spare_keycodes()
    typist = typists(recorder, "\u4e00" * 200)
    assert wait_until(lambda: spare_keycodes() < spare, 20), "the typist lent no keycode"
    typist.process.kill()
    typist.end()
    lent = spare_keycodes()
    theirs = subprocess.run([PYTHON, "-c", AT_THE_FOCUS, "\u00e9\u4e2d\u6587"], capture_output=True, text=True,
                            timeout=60, **other_key(kind))
    assert theirs.returncode == 0, theirs.stderr
    assert spare_keycodes() == lent
    text = "\u4e2d\u6587\u5b57\u7b26"
    qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0, **QUICK)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text)
    assert spare_keycodes() == spare


@contextmanager
def root_taken(how):
    """Another program that holds something of the root window of the first screen for as long: the
    ResizeRedirect selection, which only one client can hold, or the passive grab of button 255 with every
    modifier, which the package's scripts take in turn; or a script stopped between that grab and its mark,
    which shows the window that names its process and the grab, and no mark (it yields the connection)."""
    conn = display.Display()
    root = conn.screen(0).root
    if how == "resize redirect":
        root.change_attributes(event_mask=X.ResizeRedirectMask)
    else:
        if how == "script's grab, unmarked":
            named = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                                       override_redirect=True)
            named.change_property(conn.intern_atom("QV_RECORDS_LOCK"), Xatom.CARDINAL, 32, [os.getpid()])
        root.grab_button(255, 0xFF, False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE)
    conn.sync()
    try:
        yield conn
    finally:
        conn.close()


def test_another_programs_selection_on_the_root_window_holds_up_no_typing(qv, recorder):
    """The root window's ResizeRedirect selection is any client's to take: a
    program that holds it has no part in the scripts' turns."""
    text = "\u4e2d\u6587\u5b57\u7b26"
    with root_taken("resize redirect"):
        started = time.monotonic()
        qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0, **QUICK)
        assert time.monotonic() - started < SCRIPTS_TURN_WAIT
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text)


def test_another_program_that_holds_the_scripts_turn_is_not_taken_for_a_stopped_script(qv, recorder):
    """A program that holds the grab which the scripts take in turn is no
    script: the call says so within about a second, and blames no stopped
    script."""
    with root_taken("grab"):
        started = time.monotonic()
        with pytest.raises(Exception) as raised:
            qv.WinKeyboard.InputText(recorder.entry, "\u4e2d\u6587", simulateType="simulate", inputInterval=0,
                                     **QUICK)
        assert time.monotonic() - started < SCRIPTS_TURN_WAIT
    assert "another program (no script of this package) holds the passive grab" in str(raised.value)
    assert "another script" not in str(raised.value)


@pytest.mark.parametrize("goes_on", [True, False], ids=["goes on", "stays stopped"])
def test_a_script_stopped_between_its_grab_and_its_mark_is_waited_for_as_a_script(qv, recorder, goes_on):
    """A script stopped right after it took the scripts' turn, before it marked it (a debugger's breakpoint,
    Ctrl-Z, a process descheduled in that round trip), shows no mark: the call waits for it as for any
    script, types once it goes on, and otherwise names it after the wait, never another program."""
    text = "\u4e2d\u6587"
    with root_taken("script's grab, unmarked") as stopped:
        if goes_on:
            # It goes on a few seconds later, and lets the turn go.
            def goes_on_and_lets_go():
                stopped.screen(0).root.ungrab_button(255, 0xFF)
                stopped.sync()
            threading.Timer(3, goes_on_and_lets_go).start()
            qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0, **QUICK)
        else:
            with pytest.raises(Exception) as raised:
                qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0,
                                         **QUICK)
    if goes_on:
        assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text)
    else:
        assert str(raised.value).startswith(
            "another script on this display (process %d, stopped right as it took them) has held the typing "
            "records that scripts share for 10 s" % os.getpid()), str(raised.value)


OURS = "".join(chr(0x5000 + i) for i in range(40))


def text_arrives(recorder, whole):
    """Waits until whole(text) holds for the recorder's text. A program still
    taking keys (a thousand of them lag by more than 10 s on a loaded
    machine) is waited for as long as its text grows, and a minute more."""
    last, since = None, time.monotonic()
    while True:
        text = recorder.entry.GetValuePattern().Value
        if whole(text):
            return
        if text != last:
            last, since = text, time.monotonic()
        assert time.monotonic() - since < 60, text
        time.sleep(0.05)


def arrived_each_in_order(recorder, theirs, ours):
    """Both type at the focus, so their keys may interleave; each character
    arrives as itself, in its typist's order."""
    text_arrives(recorder, lambda text: "".join(c for c in text if c in theirs) == theirs and
                 "".join(c for c in text if c in ours) == ours and len(text) == len(theirs) + len(ours))


@pytest.mark.parametrize("theirs, keys", [
    # Lends every spare keycode: ours waits until they are given back.
    (LONG_CJK[:200], OURS),
    # Lends one keycode for as long: ours types on the others meanwhile. (One
    # character on both levels: the Shift that ours holds for some of its
    # own, the keyboard's one state, leaves it as it is.)
    ("\u4e00" * 200, OURS),
    # Ours types its first character with Shift held, but holds no Shift
    # while it waits for their keycodes: it would change their characters.
    (LONG_CJK[:200], "{Shift}" + OURS),
], ids=["every-keycode", "one-keycode", "every-keycode-shift"])
def test_two_typists_at_once_never_type_on_each_others_keycodes(qv, recorder, typists, theirs, keys):
    spare = spare_keycodes()
    typist = typists(recorder, theirs)
    assert wait_until(lambda: spare_keycodes() < spare, 20), "the other typist lent no keycode"
    # At the focus, where theirs types: putting the caret after the text
    # (InputText without clearing it) would put it before a character that
    # theirs types in the meantime.
    qv.WinKeyboard.Input(keys, simulateType="simulate", inputInterval=0, **QUICK)
    code, _, err = typist.end()
    assert code == 0, err
    arrived_each_in_order(recorder, theirs, OURS)
    assert spare_keycodes() == spare


LENT = "QV_LENT_KEYCODES"
SHIFTS = {XK.string_to_keysym("Shift_L"), XK.string_to_keysym("Shift_R")}


def part_naming_the_keyboards_keys(named, lender):
    """Another records key's part of the loans record as any client can make it up: it names, lent by the
    window `lender` (with the token that window_marked_as_a_lender marks), the keyboard's Shift keys or every
    keycode, each with the keysyms it holds (a spare one with a character the keyboard lacks), as a loan in
    progress names them."""
    content = []
    for code, held in keysyms_of().items():
        syms = list(dict.fromkeys(held))[:4] or [0x1005555]
        if named == "every keycode" or SHIFTS & set(syms):
            content += [code, lender, 0x1234, 0x5678] + syms + [0] * (4 - len(syms))
    return segment(content, ANOTHER_KEY_ID)


def holds_part(items, part):
    return any(items[at:at + len(part)] == part for at in range(len(items) - len(part) + 1))


@pytest.fixture
def loans_part():
    """Writes a part after those of the loans record, as any client can; the record goes at the end."""
    def write(part):
        write_root_property(LENT, ("CARDINAL", 32, (read_root_items(LENT) or []) + part))
    yield write
    write_root_property(LENT, None)


@pytest.mark.parametrize("lender", ["live", "gone"])
@pytest.mark.parametrize("named", ["Shift keys", "every keycode"])
def test_a_part_naming_the_keyboards_own_keys_takes_none_of_them(qv, recorder, loans_part, named, lender):
    """A keycode that the keyboard's layout gives a key was never lent, whatever a part under another key's id
    says: "Ab" is typed with the keyboard's own Shift, call after call, and the part is written back as it
    was."""
    with window_marked_as_a_lender() if lender == "live" else nullcontext(gone_window()) as window:
        loans_part(part_naming_the_keyboards_keys(named, window))
        written = read_root_items(LENT)
        for _ in range(2):
            recorder.entry.GetValuePattern().SetValue("", waitTime=0.05)
            qv.WinKeyboard.InputText(recorder.entry, "Ab", simulateType="simulate", inputInterval=0, **QUICK)
            assert wait_until(lambda: recorder.entry.GetValuePattern().Value == "Ab"), \
                recorder.entry.GetValuePattern().Value
        assert read_root_items(LENT) == written


def test_another_keys_live_typist_keeps_its_keycodes_beside_a_part_naming_the_keyboards_keys(
        qv, recorder, loans_part, other_key):
    """The keycodes that a live script of another records key lends stay its own beside a made-up part that
    names the keyboard's Shift keys: ours waits for them and types on none, with the keyboard's Shift."""
    spare = spare_keycodes()
    theirs, ours = LONG_CJK[:200], "Ab" + OURS
    with window_marked_as_a_lender() as window:
        part = part_naming_the_keyboards_keys("Shift keys", window)
        loans_part(part)
        typist = subprocess.Popen([PYTHON, "-c", AT_THE_FOCUS, theirs], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, **other_key("another state folder"))
        try:
            assert wait_until(lambda: spare_keycodes() < spare, 20), "the other typist lent no keycode"
            qv.WinKeyboard.Input(ours, simulateType="simulate", inputInterval=0, **QUICK)
            _, err = typist.communicate(timeout=120)
            assert typist.returncode == 0, err
        finally:
            if typist.poll() is None:
                typist.kill()
                typist.communicate()
        arrived_each_in_order(recorder, theirs, ours)
        assert spare_keycodes() == spare
        assert holds_part(read_root_items(LENT) or [], part)


def test_two_typists_at_once_never_type_under_each_others_shift(recorder, typists):
    """Theirs types small letters while ours types capitals, each with Shift
    held, as fast as it can: none of theirs arrives as a capital, none of
    ours as a small letter."""
    theirs = "nopqrstuvwxyz" * 10
    ours = "ABCDEFGHIJKLM" * 80
    typist = typists(recorder, theirs)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value, 20), "the other typist typed nothing"
    # Asked before ours types: on a loaded machine ours, eight times as long,
    # may well end after theirs.
    assert typist.process.poll() is None, "the other typist was done before ours began"
    uia.SendKeys(ours, interval=0, waitTime=0)
    code, _, err = typist.end()
    assert code == 0, err
    arrived_each_in_order(recorder, theirs, ours)


# A typist that types its text once told to: into the recorder's entry,
# watching the focus, with a pause between keystrokes, or as fast as it can
# wherever the focus is.
KEYS_TYPIST = textwrap.dedent("""
    import sys
    from qvrpa import uiautomation as uia
    title, text, where = sys.argv[1:]
    entry = uia.WindowControl(searchDepth=1, Name=title).EditControl(AutomationId="entry")
    print("typing", flush=True)
    sys.stdin.readline()
    if where == "element":
        entry.SendKeys(text, 0.002, 0)
    else:
        uia.SendKeys(text, interval=0, waitTime=0)
""")


def stopped_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


def go(typist):
    typist.process.stdin.write("go\n")
    typist.process.stdin.flush()


def test_two_typists_of_one_key_lose_no_press_and_a_stopped_one_holds_nothing(recorder, typists):
    """Both type the same key, bare and with Shift, while one is stopped again
    and again wherever it is among its keystrokes, as a busy machine or a
    debugger stops it: the server drops a press of a key that is down already,
    so neither may hold a key down between its keystrokes, and the stopped one
    may hold neither a key nor the server. (The other starts once the stopped
    one types, and the stopping ends at the stopped one's "z", well before its
    last key: a stop at the start or the end of a call that finds another
    typing holds up the other's, which waits for the scripts' lock.)"""
    texts = {"element": "x" + "aA" * 150 + "z" + "aA" * 50, "focus": "aA" * 100}
    recorder.entry.Click(simulateMove=False, waitTime=0.1)
    stopped, other = [typists(recorder, text, source=KEYS_TYPIST, args=[where]) for where, text in texts.items()]
    conn = display.Display()
    held = []
    # The recorder keeps what earlier tests typed: only presses after ours count.
    before = {key: len(recorder.events("key-press", keyval=key)) for key in "xz"}

    def pressed(key):
        return len(recorder.events("key-press", keyval=key)) > before[key]

    try:
        go(stopped)
        deadline = time.monotonic() + 20
        while not pressed("x"):
            assert time.monotonic() < deadline, "the typist typed nothing"
            time.sleep(0.001)
        go(other)
        while (other.process.poll() is None and stopped.process.poll() is None
               and not pressed("z")):
            stopped.process.send_signal(signal.SIGSTOP)
            while not stopped_state(stopped.process.pid):
                time.sleep(0.0005)
            # Answered at once unless the server is grabbed for the stopped one.
            reader = threading.Thread(target=lambda: held.append(conn.query_keymap()), daemon=True)
            reader.start()
            reader.join(1)
            assert not reader.is_alive(), "the stopped typist holds the server grabbed"
            stopped.process.send_signal(signal.SIGCONT)
            time.sleep(0.003)
    finally:
        stopped.process.send_signal(signal.SIGCONT)
    assert held and not any(any(keys) for keys in held), "a key was down between keystrokes"
    for typist in (stopped, other):
        code, _, err = typist.end()
        assert code == 0, err
    text_arrives(recorder, lambda text: sorted(text) == sorted("".join(texts.values())))


# A typist that forks a worker the way multiprocessing does by default (fork
# without exec): before it types, or while it types (once it reads a line).
# The worker sleeps; while typing, the typist forks one that types too and
# one that it sends SIGTERM at once, and tells how both ended.
FORKING_TYPIST = textwrap.dedent("""
    import multiprocessing
    import os
    import signal
    import sys
    import threading
    import time
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    title, text, when = sys.argv[1:]
    entry = uia.WindowControl(searchDepth=1, Name=title).EditControl(AutomationId="entry")
    fork = multiprocessing.get_context("fork")
    def rest():
        # Not holding the test's pipes open.
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        time.sleep(60)
    def worker():
        process = fork.Process(target=rest, daemon=False)
        process.start()
        return process
    if when == "before":
        print("worker", worker().pid, flush=True)
    typing = threading.Thread(target=q.WinKeyboard.InputText, args=(entry, text), kwargs=dict(
        inputInterval=10, simulateType="simulate", delayBefore=0, delayAfter=0), daemon=True)
    typing.start()
    print("typing", flush=True)
    if when == "while":
        sys.stdin.readline()
        # One types itself (nothing: the call still takes the typing lock and
        # the keyboard's map); the other is ended at once.
        typist = fork.Process(target=uia.SendKeys, args=("",), kwargs={"waitTime": 0})
        typist.start()
        typist.join(10)
        if typist.exitcode is None:
            typist.kill()
        started = worker()
        os.kill(started.pid, signal.SIGTERM)
        started.join(5)
        print("workers", typist.exitcode, started.exitcode, flush=True)
    typing.join()
""")


def test_a_worker_forked_while_its_script_types_ends_on_sigterm_and_types_itself(recorder, typists):
    """It holds nothing back, the keycodes it would wait for are its parent's,
    and so is the lock of the typing under way."""
    spare = spare_keycodes()
    typist = typists(recorder, LONG_CJK, source=FORKING_TYPIST, args=["while"])
    assert wait_until(lambda: spare_keycodes() < spare, 20), "the typist lent no keycode"
    typist.process.stdin.write("fork\n")
    typist.process.stdin.flush()
    assert typist.process.stdout.readline().split() == ["workers", "0", str(-signal.SIGTERM)]
    typist.process.send_signal(signal.SIGTERM)
    code, _, err = typist.end()
    assert code == -signal.SIGTERM, err
    assert spare_keycodes() == spare


def test_a_worker_forked_before_its_script_types_keeps_no_keycode_lent_after_the_script_is_killed(
        qv, recorder, typists):
    """The keycodes are tied to the script's connection, which the worker
    shares: the next typing call must find their lender gone while the worker
    lives on."""
    spare = spare_keycodes()
    typist = typists(recorder, LONG_CJK, source=FORKING_TYPIST, args=["before"])
    worker = int(typist.lines[0].split()[1])
    try:
        assert wait_until(lambda: spare_keycodes() == 0, 20), "the typist left keycodes spare"
        typist.process.kill()
        typist.end()
        os.kill(worker, 0)  # still there
        text = "中文字符"
        qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0, **QUICK)
        assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text)
        assert spare_keycodes() == spare
    finally:
        os.kill(worker, signal.SIGKILL)


@pytest.fixture
def slow_reader(recorder):
    """Every program on the desktop reads its keys 0.1 s late."""
    with slow_key_listener() as listener:
        yield listener


def test_a_program_that_reads_its_keys_late_gets_every_character(qv, recorder, slow_reader):
    text = "Hi, äö 中文"
    qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=10, **QUICK)
    # Returned once the program had read them: nothing comes later.
    assert recorder.entry.GetValuePattern().Value == text


# A typist that makes short typing calls of characters the keyboard lacks,
# one after another, until it reads a line: each lends keycodes and gives
# them back.
CALLS_TYPIST = textwrap.dedent("""
    import select
    import sys
    from qvrpa import uiautomation as uia
    title, text = sys.argv[1:]
    print("typing", flush=True)
    i = 0
    while not select.select([sys.stdin], [], [], 0)[0]:
        uia.SendKeys(text[i % len(text):] + text[:i % len(text)], interval=0, waitTime=0)
        i += 1
""")


def round_trip_answered(conn, within=1.0):
    """Whether another client of the display gets an answer from the server in time."""
    asking = threading.Thread(target=conn.get_input_focus, daemon=True)
    asking.start()
    asking.join(within)
    return not asking.is_alive()


@pytest.mark.parametrize("locks", [0, LOCK], ids=["plain", "caps-lock"])
def test_a_typist_stopped_anywhere_never_holds_the_desktop(recorder, typists, locks):
    """Stopped at random moments (Ctrl-Z, a debugger, a supervisor's
    SIGSTOP) while it lends keycodes, gives them back, and with Caps Lock on
    changes the keyboard's locks at each call's start and end, a typist never
    leaves the server grabbed: another client is answered at every stop."""
    spare = spare_keycodes()
    recorder.entry.Click(simulateMove=False, waitTime=0.1)
    lock_keyboard(0, locks)
    conn = display.Display()
    try:
        typist = typists(recorder, "\u00e4\u00f6\u00fc\u4e2d\u6587\u5b57", source=CALLS_TYPIST)
        stops = 0
        deadline = time.monotonic() + 30
        try:
            while typist.process.poll() is None and stops < 300 and time.monotonic() < deadline:
                time.sleep(random.uniform(0, 0.01))
                typist.process.send_signal(signal.SIGSTOP)
                while not stopped_state(typist.process.pid):
                    time.sleep(0.0005)
                answered = round_trip_answered(conn)
                typist.process.send_signal(signal.SIGCONT)
                assert answered, f"at stop {stops}, the stopped typist held the server grabbed"
                stops += 1
        finally:
            typist.process.send_signal(signal.SIGCONT)
        go(typist)
        code, _, err = typist.end()
        assert code == 0, err
        assert stops >= 100, "the typist ended before it was stopped often"
        assert spare_keycodes() == spare
        assert keyboard_state() == (0, locks)
    finally:
        conn.close()
        lock_keyboard(0, 0)


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM, None], ids=["SIGINT", "SIGTERM", "no-signal"])
def test_a_typist_into_a_program_that_hangs_ends_on_a_signal_at_once_and_without_one_after_10_s(
        qv, recorder, typists, sig):
    """The program stops reading its keys (it hangs) while a long text of
    characters the keyboard lacks is typed to it: Ctrl-C and SIGTERM end the
    call at once, and without a signal the call fails once the program has
    answered no ping for 10 s. Either way the keycodes that the program has
    not read stay lent, as the script leaves them, until the next typing
    call finds that it has."""
    spare = spare_keycodes()
    typist = typists(recorder, LONG_CJK)
    assert wait_until(lambda: spare_keycodes() < spare, 20), "the typist lent no keycode"
    recorder.process.send_signal(signal.SIGSTOP)
    try:
        stopped = time.monotonic()
        if sig is not None:
            time.sleep(0.5)
            typist.process.send_signal(sig)
        code, _, err = typist.end(timeout=60)
        ended = time.monotonic()
        if sig is None:
            assert code == 1 and "TimeoutError: the program did not read the typed keys: its window" in err, err
            assert "answered no ping for 10 s" in err
            assert NO_PING_WAIT <= ended - stopped < 3 * NO_PING_WAIT
        else:
            assert code == -sig and (sig == signal.SIGTERM or "KeyboardInterrupt" in err), err
            # The pings go unanswered from the stop on: the signal ended the call before their wait could.
            assert ended - stopped < NO_PING_WAIT
        assert spare_keycodes() < spare, "the keycodes were cleared under keys not read yet"
    finally:
        recorder.process.send_signal(signal.SIGCONT)
    text = "\u4e2d\u6587\u5b57\u7b26"
    qv.WinKeyboard.InputText(recorder.entry, text, simulateType="simulate", inputInterval=0, **QUICK)
    assert wait_until(lambda: recorder.entry.GetValuePattern().Value == text)
    assert spare_keycodes() == spare


def keysyms_of(name=None):
    """Each keycode's keysyms, read by a client of its own (an interpreter of
    its own for a display other than the session's: python-xlib keeps one
    table of extension events for all its connections, which Xvnc's upset)."""
    if name is not None:
        out = subprocess.run([PYTHON, "-c", KEYSYMS_OF, name], check=True, capture_output=True, text=True).stdout
        return {int(line.split()[0]): [int(w) for w in line.split()[1:]] for line in out.splitlines()}
    conn = display.Display()
    try:
        first = conn.display.info.min_keycode
        rows = conn.get_keyboard_mapping(first, conn.display.info.max_keycode - first + 1)
        return {first + i: [ks for ks in row if ks] for i, row in enumerate(rows)}
    finally:
        conn.close()


KEYSYMS_OF = textwrap.dedent("""
    import sys
    from Xlib import display
    conn = display.Display(sys.argv[1])
    first = conn.display.info.min_keycode
    for i, row in enumerate(conn.get_keyboard_mapping(first, conn.display.info.max_keycode - first + 1)):
        print(first + i, *[ks for ks in row if ks])
""")

EACUTE, CAPITAL_EACUTE = 0xE9, 0xC9


def test_a_keycode_that_another_program_fills_while_lent_stays_theirs_and_the_call_raises(recorder, typists):
    """Another program (an xmodmap, x11vnc adding its user's character)
    gives one of the typist's lent keycodes a key of its own: the typist
    neither lends it again nor clears it, and raises, since what it typed on
    it may have arrived as that key."""
    typist = typists(recorder, LONG_CJK)

    def lent():
        return next((code for code, syms in keysyms_of().items()
                     if any(0x1004E00 <= ks < 0x1004E00 + len(LONG_CJK) for ks in syms)), None)
    assert wait_until(lambda: lent() is not None, 20), "the typist lent no keycode"
    code = lent()
    conn = display.Display()
    try:
        conn.change_keyboard_mapping(code, [(EACUTE, CAPITAL_EACUTE)])
        conn.sync()
        status, _, err = typist.end()
        assert status == 1 and "another program gave keycode %d, lent to characters" % code in err, err
        assert keysyms_of()[code][:2] == [EACUTE, CAPITAL_EACUTE]
        assert not any(0x1004E00 <= ks < 0x1004E00 + len(LONG_CJK) for syms in keysyms_of().values() for ks in syms)
    finally:
        conn.change_keyboard_mapping(code, [(0, 0)])
        conn.sync()
        conn.close()


# Every change of the keysyms of one keycode, as another client sees them.
KEYCODE_WATCH = textwrap.dedent("""
    import sys, time
    from Xlib import display
    conn = display.Display(sys.argv[1])
    code, last = int(sys.argv[2]), None
    while True:
        syms = [ks for ks in conn.get_keyboard_mapping(code, 1)[0] if ks]
        if syms != last:
            print(*syms, flush=True)
            last = syms
        time.sleep(0.002)
""")

VNC_TYPIST = textwrap.dedent("""
    import sys
    from qvrpa import uiautomation as uia
    import qvrpa.qvworker as q
    entry = uia.WindowControl(searchDepth=1, Name=sys.argv[1]).EditControl(AutomationId="entry")
    for _ in range(3):
        q.WinKeyboard.InputText(entry, sys.argv[2], delayBefore=0, delayAfter=0)
    print("typed", flush=True)
""")


def test_the_keycode_a_vnc_server_gave_its_users_character_is_never_lent(tmp_path):
    """Xvnc puts a character its user types that the keymap lacks on the
    highest empty keycode, and it is gone from the keymap again once XTest
    types, while their program may not have read that key yet: the robot
    typing beside them never lends that keycode, and their "é" never arrives
    as one of the robot's characters."""
    path = str(tmp_path / "rfb")
    text = "ÄÖÜ 中文字 ÆØÅ "
    with x_server("1024x768x24", window_managers=True, vnc_socket=path) as name:
        rec = Recorder(unique_title("vnc keys"), x=40, y=60, display=name)
        viewer = VncViewer(path)
        watch = None
        stop = threading.Event()

        def person():
            while not stop.is_set():
                for ch in "fox é jumps ":
                    viewer.tap(ord(ch))
                    time.sleep(0.01)
        typing = threading.Thread(target=person)
        try:
            # Xvnc's first key of a viewer comes before the device is the keyboard's: its keysym is lost.
            viewer.tap(EACUTE)
            viewer.tap(EACUTE)
            assert wait_until(lambda: any(EACUTE in syms for syms in keysyms_of(name).values()), 5)
            code = next(code for code, syms in keysyms_of(name).items() if EACUTE in syms)
            watch = subprocess.Popen([PYTHON, "-c", KEYCODE_WATCH, name, str(code)], stdout=subprocess.PIPE, text=True)
            assert watch.stdout.readline().split()[:2] == [str(EACUTE), str(CAPITAL_EACUTE)]
            typing.start()
            # A single-instance folder of its own: in the test's, the package
            # that this process imported would have its start-up end it at once,
            # with status 0 and nothing typed.
            runtime = tmp_path / "robot"
            runtime.mkdir()
            env = dict(os.environ, PYTHONPATH=PYTHONPATH, DISPLAY=name, XDG_RUNTIME_DIR=str(runtime))
            robot = subprocess.run([PYTHON, "-c", VNC_TYPIST, rec.title, text], cwd=str(runtime), env=env,
                                   capture_output=True, text=True, timeout=60)
            assert robot.returncode == 0 and robot.stdout.splitlines()[-1:] == ["typed"], robot.stdout + robot.stderr
            # Each of the robot's characters once, in its order, whatever the person typed in between.
            ours = text.replace(" ", "")

            def ours_arrived(events):
                field = [e["text"] for e in events if e["type"] == "changed"][-1:]
                return bool(field) and "".join(c for c in field[0] if c in ours) == ours
            rec.wait_for(ours_arrived, 10)
        finally:
            stop.set()
            if typing.is_alive():
                typing.join()
            viewer.close()
            if watch is not None:
                watch.kill()
                seen = watch.stdout.read().split()
                watch.wait()
            rec.close()
    robots = {ord(c) for c in text if c != " "} | {0x1000000 + ord(c) for c in text if ord(c) > 0xFF}
    assert not robots & {int(ks) for ks in seen}, seen
