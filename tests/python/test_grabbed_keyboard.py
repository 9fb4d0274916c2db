"""Typing while another program holds the keyboard grabbed: a screen locker
(i3lock; xscreensaver, which fades the screen out as it locks; xtrlock, which
shows nothing but its cursor; a client that takes it on the root and shows
nothing, as xscreensaver does in the moment before it says so), which would
take the text for the user's password and an Enter in it for its end, and
another program's open menu (tests/apps/grabbing_menu.py
with --keyboard, which logs every key it gets). The server gives it every key
wherever the focus is, so typing at the focus raises naming it, with nothing
typed, and a lock that comes while a call types stops the call, which says
how much reached the field. The focused program's own open menu, which GTK 3
and Qt 5 hold the keyboard grabbed for, still takes keys: Down and Enter
choose its item."""
import contextlib
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import types
import uuid

import pytest
from Xlib import X, display

from conftest import PYTHON, PYTHONPATH, REPO, end_app, run_python, sample_app_alone, x_server
from form_app_helpers import Recorder
from test_grabbed_pointer import PRESSES, RootMenu, held_elsewhere, program  # noqa: F401
from uia_helpers import wait_until
from window_manager_helpers import I3
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
HELD = "another program holds the keyboard grabbed"


def keyboard_held_elsewhere(name=None):
    """Whether another client holds the keyboard grabbed on the display
    `name` (the tests' own without one), asked as the engine asks: a grab on
    a window never mapped, answered AlreadyGrabbed or GrabNotViewable, is
    never taken."""
    d = display.Display(name)
    try:
        root = d.screen().root
        unmapped = root.create_window(-1, -1, 1, 1, 0, 0, X.InputOnly, X.CopyFromParent)
        return unmapped.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.AlreadyGrabbed
    finally:
        d.close()


class Holder:
    """A program started with `command` that holds the keyboard grabbed once
    it has started, and the lines it prints."""

    def __init__(self, command, words, logs=True, display_name=None):
        """With `logs`, the lines it prints are read as they come; i3lock's
        helpers may keep its output open after it has ended. On the display
        `display_name` where given."""
        env = dict(os.environ, DISPLAY=display_name) if display_name else None
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE if logs else subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, text=True, env=env)
        self.words = words
        self.display_name = display_name
        self.lines = []
        if logs:
            threading.Thread(target=lambda: [self.lines.append(line.strip()) for line in self.process.stdout],
                             daemon=True).start()
        if not wait_until(lambda: keyboard_held_elsewhere(display_name), 10):
            self.close()
            raise RuntimeError("%s did not grab the keyboard" % command[0])

    def close(self):
        # Not closing its output under the thread that reads it, which would wait for that read.
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        assert wait_until(lambda: not keyboard_held_elsewhere(self.display_name), 5), "the keyboard stayed grabbed"


def _processes_with(marker):
    """The running processes whose environment holds `marker` ("HOME=/tmp/xscreensaver-…")."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as environ:
                if marker.encode() in environ.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            continue
    return found


class ScreenSaver:
    """xscreensaver's daemon, told to lock the screen by `lock`. It locks no
    screen for root: where the tests run as root it runs as nobody, as a
    user's session runs it as that user."""

    words = "screen locker"

    def __init__(self):
        self.lines = []
        self.home = tempfile.mkdtemp(prefix="xscreensaver-")
        self.user = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.home, nobody.pw_uid, nobody.pw_gid)
            self.user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
        self.env = {"HOME": self.home, "DISPLAY": os.environ["DISPLAY"], "PATH": os.environ["PATH"]}
        self.process = subprocess.Popen(["xscreensaver", "-no-splash"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, **self.user)
        if not wait_until(lambda: self.command("-time"), 10):
            self.close()
            raise RuntimeError("xscreensaver did not start")

    def command(self, *words):
        """Whether the daemon took the command: it answers once it runs."""
        return subprocess.run(["xscreensaver-command", *words], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, **self.user).returncode == 0

    def lock(self):
        if not (self.command("-lock") and wait_until(keyboard_held_elsewhere, 10)):
            self.close()
            raise RuntimeError("xscreensaver did not lock the screen")
        return self

    def close(self):
        # The programs it starts to blank and lock the screen (xscreensaver-gfx)
        # leave its process group and may outlive it for a while, their
        # full-screen windows over the next test's: each process started
        # with its home is ended, and waited for.
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        marker = "HOME=" + self.home

        def ended():
            for pid in _processes_with(marker):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            return not _processes_with(marker)
        assert wait_until(ended, 10), "xscreensaver's programs did not end"
        shutil.rmtree(self.home, ignore_errors=True)
        assert wait_until(lambda: not keyboard_held_elsewhere(), 5), "the keyboard stayed grabbed"


def i3lock():
    return Holder(["i3lock", "--nofork"], "screen locker", logs=False)


# Takes the keyboard on the root and shows nothing, as xscreensaver does for the moment before it says that it locks;
# prints each key it gets.
ROOT_GRAB = """
from Xlib import X, display
d = display.Display()
d.screen().root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
d.sync()
while True:
    if d.next_event().type == X.KeyPress:
        print("key", flush=True)
"""


def root_grab(display_name=None):
    return Holder([PYTHON, "-c", ROOT_GRAB], "screen locker", display_name=display_name)


# What xtrlock takes for the password of the user who runs it, and its crypt(3) hash.
XTRLOCK_PASSWORD = "unlock me"
XTRLOCK_HASH = "$6$qvtestsalt$x0ocAs3IZb2nRYt0t81C2IV80xaG28PBToi7EUPZP4iXPt7NveJL9Fv6CNs2nqW7.w9Byf6O/Bq.96gUW6v8s1"


def xtrlock(display_name=None):
    """xtrlock, which locks as it starts: it grabs the keyboard and the
    pointer on an input-only window and shows nothing but its cursor. It
    takes the password of the user who runs it, and will not start for one
    without any; root's is locked where the tests run as root, so there it
    runs in a mount namespace of its own whose /etc/shadow gives root
    XTRLOCK_PASSWORD, read as it starts."""
    if os.geteuid() != 0:
        return Holder(["xtrlock"], "screen locker", logs=False, display_name=display_name)
    descriptor, shadow = tempfile.mkstemp(prefix="xtrlock-shadow-")
    try:
        with os.fdopen(descriptor, "w") as written:
            written.write("root:%s:20000:0:99999:7:::\n" % XTRLOCK_HASH)
        return Holder(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                       'mount --bind "$0" /etc/shadow && exec xtrlock', shadow],
                      "screen locker", logs=False, display_name=display_name)
    finally:
        os.unlink(shadow)


# Lockers started before a call types, told to lock while it types: i3lock and xtrlock lock as they start.
LOCKERS = {
    "i3lock": lambda: types.SimpleNamespace(lock=i3lock, close=lambda: None),
    "xscreensaver": ScreenSaver,
    "xtrlock": lambda: types.SimpleNamespace(lock=xtrlock, close=lambda: None),
    "a grab on the root": lambda: types.SimpleNamespace(lock=root_grab, close=lambda: None),
}

HOLDERS = {
    "i3lock": i3lock,
    "xscreensaver": lambda: ScreenSaver().lock(),
    "xtrlock": xtrlock,
    "another program's menu": lambda: Holder(
        [PYTHON, os.path.join(REPO, "tests", "apps", "grabbing_menu.py"), "--keyboard", "--x", "900", "--y", "600"],
        'the popup window "grabbing menu"'),
}


@pytest.fixture(scope="module")
def recorder(qv):
    app = Recorder(x=60, y=60)
    yield app
    app.close()


@pytest.fixture
def field(qv, recorder):
    """The recorder's entry, emptied and holding the focus."""
    qv.WinKeyboard.InputText(recorder.entry, "", simulateType="message", **QUICK)
    recorder.clear()
    return recorder.entry


def value(entry):
    return entry.GetValuePattern().Value


CALLS = {
    "WinKeyboard.Input": lambda qv: qv.WinKeyboard.Input("my secret{Enter}", simulateType="simulate", **QUICK),
    "uia.SendKeys": lambda qv: uia.SendKeys("my secret{Enter}", waitTime=0),
    "WinKeyboard.Press": lambda qv: qv.WinKeyboard.Press("Enter", **QUICK),
    "WinKeyboard.Press down": lambda qv: qv.WinKeyboard.Press("Enter", pressType="down", simulateType="simulate",
                                                              **QUICK),
}


@pytest.mark.parametrize("holder", HOLDERS)
@pytest.mark.parametrize("call", CALLS)
def test_typing_at_the_focus_raises_naming_the_holder_with_nothing_typed(qv, field, holder, call):
    held = HOLDERS[holder]()
    try:
        with pytest.raises(Exception, match=HELD) as raised:
            CALLS[call](qv)
        got = held.lines
    finally:
        held.close()
    assert held.words in str(raised.value)
    assert str(raised.value).endswith(": 0 characters had been typed, nothing more was")
    assert [line for line in got if line.startswith("key ")] == []
    assert value(field) == ""


@pytest.mark.parametrize("holder", HOLDERS)
def test_typing_into_an_element_raises_naming_the_holder(qv, field, holder):
    """The grab takes the focus from the entry's window in its toolkit's
    view, which then keeps it from the entry: the refusal says why."""
    held = HOLDERS[holder]()
    try:
        with pytest.raises(Exception, match=HELD) as raised:
            qv.WinKeyboard.InputText(field, "my secret{Enter}", simulateType="simulate", clearOldText=False, **QUICK)
        got = held.lines
    finally:
        held.close()
    assert held.words in str(raised.value)
    assert [line for line in got if line.startswith("key ")] == []
    assert value(field) == ""


# Long enough for a locker told to lock after the tenth character to take the keyboard before the call ends.
TEXT = ("Customer 4711, Main Street 12, account DE44 5001 0517 5407 3249 31, invoice 2026-0815 of 1,234.56 EUR, "
        "due 2026-12-31{Enter}")
TYPED = TEXT.replace("{Enter}", "")
STOPPED = re.compile(HELD + r" \(a screen locker[,:] .*: (\d+) characters had been typed, (nothing more was|the keystroke "
                     r"after them went out to it as it took the keyboard, and nothing more was typed)$")

TYPING = {
    "InputText": lambda qv, entry: qv.WinKeyboard.InputText(entry, TEXT, simulateType="simulate", inputInterval=20,
                                                            clearOldText=False, **QUICK),
    "Input": lambda qv, entry: qv.WinKeyboard.Input(TEXT, simulateType="simulate", inputInterval=20, **QUICK),
}


@pytest.mark.parametrize("locker", LOCKERS)
@pytest.mark.parametrize("typing", TYPING)
def test_a_lock_that_comes_while_a_call_types_stops_it(qv, recorder, field, typing, locker):
    """The locker locks once the field shows ten characters: the call raises
    saying how many had reached the field, and the rest went nowhere."""
    locking = LOCKERS[locker]()
    outcome = []

    def type_text():
        try:
            TYPING[typing](qv, field)
            outcome.append("answered done")
        except Exception as e:
            outcome.append(str(e))

    typist = threading.Thread(target=type_text)
    typist.start()
    try:
        recorder.wait_for(lambda events: any(len(e.get("text", "")) >= 10 for e in events if e["type"] == "changed"),
                          10)
        held = locking.lock()
    except BaseException:
        locking.close()
        raise
    finally:
        typist.join(30)
    held.close()
    assert len(outcome) == 1
    stopped = STOPPED.match(outcome[0])
    assert stopped, outcome[0]
    reached = int(stopped.group(1))
    assert 10 <= reached < len(TYPED)
    assert wait_until(lambda: value(field) == TYPED[:reached], 3), (value(field), outcome[0])


@pytest.mark.parametrize("press", list(PRESSES))
def test_a_press_as_xscreensaver_locks_the_screen_is_refused(qv, recorder, press):
    """xscreensaver holds the pointer too from the moment it locks, a second
    or more before anything of it shows over the focused window: a press
    then would go to it, not to the button under the point."""
    recorder.window.SetActive(waitTime=0.3)
    recorder.clear()
    saver = ScreenSaver()
    try:
        saver.lock()
        with pytest.raises(ValueError, match="xscreensaver has locked the screen|is covered by"):
            PRESSES[press](qv, recorder)
    finally:
        saver.close()
    assert recorder.events("button-press") == []


def test_activating_a_window_under_xscreensavers_lock_answers_false(qv, recorder):
    """xscreensaver covers every window while it holds the screen locked, and the window manager still activates
    the window under it: the window is neither seen nor used, and the call says so."""
    saver = ScreenSaver()
    try:
        saver.lock()
        assert qv.Window.SetActive(recorder.window) is False
    finally:
        saver.close()
    assert qv.Window.SetActive(recorder.window) is True


class WindowMenu:
    """The window manager's menu of the active window, opened by Alt+space."""

    def __init__(self):
        subprocess.run(["xdotool", "key", "alt+space"], check=True)
        assert wait_until(held_elsewhere, 5), "the window menu did not open"

    def close(self):
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        assert wait_until(lambda: not held_elsewhere(), 5), "the window menu stayed open"


def window_manager_name():
    """The name that the running window manager gives its check window on the root, "" where none runs."""
    d = display.Display()
    try:
        check_atom, name_atom, utf8 = (d.intern_atom(n) for n in ("_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME",
                                                                    "UTF8_STRING"))
        check = d.screen().root.get_full_property(check_atom, X.AnyPropertyType)
        if check is None or not check.value:
            return ""
        name = d.create_resource_object("window", check.value[0]).get_full_property(name_atom, utf8)
        return name.value.decode() if name is not None else ""
    finally:
        d.close()


@pytest.mark.parametrize("menu", [WindowMenu, RootMenu], ids=["of the window", "of the root"])
def test_typing_with_the_window_managers_menu_open_raises_naming_the_menu(qv, field, menu):
    """openbox grabs the keyboard on the root for its menus, as a locker does, and the focused window sees the
    grab begin above it: the menu on top tells the window manager's."""
    if window_manager_name() != "Openbox":
        pytest.skip("these menus are openbox's, and %r runs" % window_manager_name())
    # The focused window is watched for where a grab begins from the first call that types into it.
    qv.WinKeyboard.Input("a", simulateType="simulate", **QUICK)
    assert wait_until(lambda: value(field) == "a"), value(field)
    opened = menu()
    try:
        with pytest.raises(Exception, match=HELD) as raised:
            qv.WinKeyboard.Input("b", simulateType="simulate", **QUICK)
    finally:
        opened.close()
    assert "(the window manager's open menu: " in str(raised.value), str(raised.value)
    assert value(field) == "a"


def test_keys_drive_the_focused_programs_own_open_menu(qv, program):  # noqa: F811
    """A menu opened by a click holds the keyboard grabbed for its program,
    in a popup of its own (GTK 3, Qt 5) or for the window it draws it in
    (Swing): Down, Down, Up and Enter choose its first item, and the look at
    the grab closes nothing on the way."""
    qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
    assert program.said("shown File"), program.lines
    qv.WinKeyboard.Input("{Down}{Down}{Up}{Enter}", simulateType="simulate", **QUICK)
    assert program.said("chosen Open"), program.lines



# A plain Xlib program that maps its window and gives it the input focus
# itself, as a program started where no window manager runs does, and prints
# each key and press it gets.
FOCUSED_PROGRAM = """
from Xlib import X, display
d = display.Display()
w = d.screen().root.create_window(100, 100, 300, 200, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                                  background_pixel=d.screen().white_pixel,
                                  event_mask=X.KeyPressMask | X.ButtonPressMask)
w.set_wm_name("started after the lock")
w.map()
d.sync()
w.set_input_focus(X.RevertToParent, X.CurrentTime)
d.sync()
print("ready", flush=True)
while True:
    event = d.next_event()
    if event.type == X.KeyPress:
        print("key %d" % event.detail, flush=True)
    elif event.type == X.ButtonPress:
        print("press %d %d" % (event.event_x, event.event_y), flush=True)
"""

ROBOT = """
from qvrpa import qvworker as qv
from qvrpa import uiautomation as uia
try:
    %s
    print("answered done")
except Exception as e:
    print(e)
"""

# What a robot does at the window mapped above xtrlock's, and the words its refusal starts with.
AT_THE_LOCKED_WINDOW = {
    "keys at the focus": ('qv.WinKeyboard.Input(%r, simulateType="simulate", delayBefore=0, delayAfter=0)'
                          % (XTRLOCK_PASSWORD + "{Enter}"), HELD),
    "a click in its window": ("uia.Click(250, 200, waitTime=0)", "another program holds the pointer grabbed"),
}


@pytest.mark.parametrize("call, held", AT_THE_LOCKED_WINDOW.values(), ids=list(AT_THE_LOCKED_WINDOW))
def test_a_locker_under_the_window_on_top_takes_no_input(tmp_path, call, held):
    """Where no window manager runs, a window mapped after xtrlock locked lies
    above its input-only window and has the focus, the only window on top:
    the password typed at the focus would unlock it, and a click there would
    go to it, so both are refused."""
    with x_server("1024x768x24") as name:
        locker = xtrlock(name)
        program = subprocess.Popen([PYTHON, "-c", FOCUSED_PROGRAM], stdout=subprocess.PIPE, text=True,
                                   env=dict(os.environ, DISPLAY=name))
        try:
            assert program.stdout.readline().strip() == "ready"
            done = run_python(ROBOT % call, tmp_path, tmp_path, env={"DISPLAY": name})
            assert done.returncode == 0, done.stderr
            assert done.stdout.startswith(held + " (a screen locker, as a rule: an input-only window"), done.stdout
            if held == HELD:
                assert done.stdout.strip().endswith(": 0 characters had been typed, nothing more was"), done.stdout
            assert locker.process.poll() is None, "the password went to xtrlock, which unlocked"
        finally:
            locker.close()
            program.kill()
            program.wait()



OWN_MENU = "the element refused the keyboard focus while its program holds the keyboard for an open menu"

# Keys typed into an element; message mode's InputText inserts plain characters through AT-SPI instead, where
# keys would not reach the element, and they land while the menu stays open.
INTO_ELEMENT = {
    "InputText simulate": (lambda qv, entry: qv.WinKeyboard.InputText(entry, "xy", clearOldText=False,
                                                                      simulateType="simulate", **QUICK), False),
    "PressKey simulate": (lambda qv, entry: qv.WinKeyboard.PressKey(entry, "X", simulateType="simulate", **QUICK),
                          False),
    "SendKeys": (lambda qv, entry: entry.SendKeys("xy", waitTime=0), False),
    "InputText message": (lambda qv, entry: qv.WinKeyboard.InputText(entry, "xy", clearOldText=False, **QUICK),
                          True),
}


@pytest.mark.parametrize("call", list(INTO_ELEMENT))
def test_keys_into_an_element_under_its_programs_open_menu_are_refused(qv, program, call):  # noqa: F811
    """The program's own open menu holds the keyboard grabbed and would take
    keys typed into its entry for its items: refused, nothing typed, the menu
    left open; once Escape closed it, the keys go into the entry."""
    entry = program.window.EditControl(searchDepth=12)
    if not entry.Exists(0):
        pytest.skip("Swing's form has no text field, and holds no grab for the menu it draws inside its frame")
    typed, inserted = INTO_ELEMENT[call]
    qv.WinKeyboard.InputText(entry, "", simulateType="simulate", **QUICK)
    qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
    assert program.said("shown File"), program.lines
    if inserted:
        typed(qv, entry)
        assert entry.GetValuePattern().Value == "xy"
    else:
        with pytest.raises(TypeError) as raised:
            typed(qv, entry)
        assert OWN_MENU in str(raised.value), str(raised.value)
        assert entry.GetValuePattern().Value == ""
    assert keyboard_held_elsewhere(), "the menu closed"
    assert not any(line.startswith("chosen") for line in program.lines), program.lines
    qv.WinKeyboard.Input("{Esc}", simulateType="simulate", **QUICK)
    assert wait_until(lambda: not keyboard_held_elsewhere(), 5), "Escape left the menu open"
    qv.WinKeyboard.InputText(entry, "", simulateType="simulate", **QUICK)
    typed(qv, entry)
    assert wait_until(lambda: entry.GetValuePattern().Value in ("xy", "x"), 5), entry.GetValuePattern().Value


def kiosk(*options):
    """A program that grabs the keyboard on its own window, as kiosks and games do; its title is its `words`."""
    title = "kiosk " + uuid.uuid4().hex[:8]
    return Holder([PYTHON, os.path.join(REPO, "tests", "apps", "grabbing_window_app.py"), "--title", title, "--x",
                   "500", "--y", "400", *options], title)


# What grabs the keyboard, under which window manager (None: the session's), where its window lies once the form is
# activated, and the words that name the grab's holder then: by that window where it lies on top, as not known under
# the form, where its own window on top tells no other holder, and xtrlock's hidden window as a locker's. i3 makes
# its frames override-redirect windows of its own, as a program makes its popups, tiles the kiosk beside the form,
# last in the stacking order, and keeps a tabbed container's tabs in a frame of their own over its windows.
NAMED = 'another program holds the keyboard grabbed (as a rule the program of the window "{title}"'
UNNAMED = "the keyboard is held grabbed by a program that X does not name"
ANOTHER_PROGRAMS_GRAB = {
    "kept above the form": (None, lambda: kiosk("--above"), NAMED),
    "under the form": (None, kiosk, UNNAMED),
    "beside the form under i3": (I3, kiosk, NAMED),
    "in a tab under the form's under i3": (lambda: I3("workspace_layout tabbed"), kiosk, UNNAMED),
    "xtrlock under i3": (I3, xtrlock, "another program holds the keyboard grabbed (a screen locker, as a rule: "),
}


@pytest.mark.parametrize("place", list(ANOTHER_PROGRAMS_GRAB))
def test_keys_into_an_element_while_another_program_grabs_the_keyboard_name_no_menu(qv, place):
    """A kiosk's grab of the keyboard on its own window keeps the form's
    entry from the focus: the refusal names the kiosk's window where it
    tells, or says that nothing does, and names no menu, for none is open."""
    manager, grab, words = ANOTHER_PROGRAMS_GRAB[place]
    with contextlib.ExitStack() as stack:
        if manager:
            stack.callback(manager().close)
        form = Recorder(x=60, y=60)
        stack.callback(form.close)
        held = grab()
        stack.callback(held.close)
        assert qv.Window.SetActive(form.window)
        with pytest.raises(Exception) as raised:
            qv.WinKeyboard.InputText(form.entry, "abc", simulateType="simulate", **QUICK)
        assert value(form.entry) == ""
    text = str(raised.value)
    assert words.format(title=held.words) in text, text
    assert "menu" not in text, text


def test_keys_into_a_field_whose_completer_list_shows_go_to_the_field(qv):
    """A Qt completer's list of matches holds the keyboard grabbed while it
    shows, and hands the keys on to its line edit, as it does a person's: no
    menu takes them, so they go out."""
    app = subprocess.Popen([PYTHON, os.path.join(REPO, "tests", "apps", "qt_completer_app.py")],
                           env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"), stdout=subprocess.PIPE,
                           text=True)
    try:
        assert app.stdout.readline().strip() == "ready"
        field = uia.WindowControl(searchDepth=1, Name="Completer Form").EditControl(Name="Fruit")
        assert field.Exists(20)
        qv.WinKeyboard.InputText(field, "ap", simulateType="simulate", **QUICK)
        assert wait_until(keyboard_held_elsewhere, 5), "the completer showed no list"
        qv.WinKeyboard.InputText(field, "r", clearOldText=False, simulateType="simulate", **QUICK)
        assert wait_until(lambda: field.GetValuePattern().Value == "apr", 5), field.GetValuePattern().Value
        qv.WinKeyboard.PressKey(field, "Backspace", simulateType="simulate", **QUICK)
        assert wait_until(lambda: field.GetValuePattern().Value == "ap", 5), field.GetValuePattern().Value
    finally:
        app.kill()
        app.wait()


# Sends the focus event named by its arguments ("FocusOut" or "FocusIn", a mode, a detail) to the window that
# has the input focus and each window above it, every 20 ms, as any client may; "ready" once the first went out.
FOCUS_SENDER = """
import sys, time
from Xlib import X, display
from Xlib.protocol import event
d = display.Display()
kind, mode, detail = getattr(event, sys.argv[1]), getattr(X, sys.argv[2]), getattr(X, sys.argv[3])
root = d.screen().root
said = False
while True:
    w = d.get_input_focus().focus
    while isinstance(w, type(root)) and w.id != root.id:
        w.send_event(kind(window=w, mode=mode, detail=detail), event_mask=X.FocusChangeMask, propagate=False)
        w = w.query_tree().parent
    d.sync()
    if not said:
        print("ready", flush=True)
        said = True
    time.sleep(0.02)
"""


class FocusSender:
    def __init__(self, *event):
        self.process = subprocess.Popen([PYTHON, "-c", FOCUS_SENDER, *event], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def close(self):
        self.process.kill()
        self.process.wait()


@pytest.mark.parametrize("program", ["GTK 3"], indirect=True)
def test_a_grab_start_that_a_client_sends_leaves_the_programs_own_menu_driven(qv, program):  # noqa: F811
    """FocusOut events marked as the start of a grab above the focused
    window, sent by a client and not by the server, tell nothing: the keys
    still choose the item of the program's own open menu."""
    qv.WinKeyboard.Input("{Esc}", simulateType="simulate", **QUICK)
    sender = FocusSender("FocusOut", "NotifyGrab", "NotifyAncestor")
    try:
        qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
        assert program.said("shown File"), program.lines
        qv.WinKeyboard.Input("{Down}{Enter}", simulateType="simulate", **QUICK)
    finally:
        sender.close()
    assert program.said("chosen Open"), program.lines


def test_a_grab_end_that_a_client_sends_keeps_the_keys_from_a_locker(qv, field):
    """A FocusIn marked as the end of a grab, sent by a client after a
    locker took the keyboard on the root, ends no grab: the keys are refused
    and the field keeps what reached it before."""
    qv.WinKeyboard.Input("a", simulateType="simulate", **QUICK)
    assert wait_until(lambda: value(field) == "a", 5), value(field)
    held = root_grab()
    sender = None
    try:
        sender = FocusSender("FocusIn", "NotifyUngrab", "NotifyAncestor")
        with pytest.raises(Exception, match=HELD):
            qv.WinKeyboard.Input("bc", simulateType="simulate", **QUICK)
    finally:
        if sender:
            sender.close()
        held.close()
    assert value(field) == "a"


# A program whose window lies under the pointer and gets the keys by it: where no window manager runs, the focus
# stays PointerRoot. Once it has the first key it does what its argument names, and says "acted": "nothing";
# "grab", of the keyboard on its own window, as a kiosk does; "grab, take the focus, let go, grab", where the
# first grab ends with the focus on its window, which the root is not told of, and the second begins there.
UNDER_THE_POINTER = """
import sys
from Xlib import X, display
d = display.Display()
w = d.screen().root.create_window(100, 100, 300, 200, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                                  background_pixel=d.screen().white_pixel, event_mask=X.KeyPressMask)
w.map()
d.sync()
w.warp_pointer(150, 100)
d.sync()
print("ready", flush=True)
acted = False
while True:
    if d.next_event().type != X.KeyPress:
        continue
    print("key", flush=True)
    if acted:
        continue
    acted = True
    if sys.argv[1] != "nothing":
        assert w.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess
    if sys.argv[1] == "grab, take the focus, let go, grab":
        w.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        d.ungrab_keyboard(X.CurrentTime)
        assert w.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess
    d.sync()
    print("acted", flush=True)
"""

# Types a key, then more once a line comes on its input.
TYPES_TWICE = """
import sys
from qvrpa import qvworker as qv
qv.WinKeyboard.Input("x", simulateType="simulate", delayBefore=0, delayAfter=0)
print("typed", flush=True)
sys.stdin.readline()
try:
    qv.WinKeyboard.Input("abc", simulateType="simulate", delayBefore=0, delayAfter=0)
    print("answered done", flush=True)
except Exception as e:
    print(e, flush=True)
"""

# What the program under the pointer does after the first key, whether a locker then grabs the root, and what
# the robot's next call answers.
WHERE_KEYS_FOLLOW_THE_POINTER = {
    "a locker's grab of the root": ("nothing", True, HELD + " (a screen locker, as a rule: it holds it on a window "
                                                         "above the focused one"),
    "the program's grab of its own window": ("grab", False, "answered done"),
    "the program's grab after one that ended as it took the focus": ("grab, take the focus, let go, grab", False,
                                                                      "answered done"),
}


@pytest.mark.parametrize("case", list(WHERE_KEYS_FOLLOW_THE_POINTER))
def test_a_grab_where_keys_follow_the_pointer_stops_typing_only_where_it_is_the_roots(tmp_path, case):
    """Where no window manager runs, any grab passes the focus through the
    root, but only a grab on the root itself is a locker's: the keys after
    it are refused, and the locker got none; the program's own grab, held or
    ended, takes them as it takes xdotool's."""
    action, locks, answer = WHERE_KEYS_FOLLOW_THE_POINTER[case]
    with x_server("1024x768x24") as name:
        program = subprocess.Popen([PYTHON, "-c", UNDER_THE_POINTER, action], stdout=subprocess.PIPE, text=True,
                                   env=dict(os.environ, DISPLAY=name))
        robot = locker = None
        try:
            assert program.stdout.readline().strip() == "ready"
            robot = subprocess.Popen([PYTHON, "-c", TYPES_TWICE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, env=dict(os.environ, DISPLAY=name, PYTHONPATH=PYTHONPATH,
                                                         XDG_RUNTIME_DIR=str(tmp_path)))
            assert robot.stdout.readline().strip() == "typed"
            assert [program.stdout.readline().strip() for _ in range(2)] == ["key", "acted"], \
                "the first key did not reach the program"
            lines = []
            threading.Thread(target=lambda: [lines.append(line.strip()) for line in program.stdout],
                             daemon=True).start()
            if locks:
                locker = root_grab(name)
            out, _ = robot.communicate("\n", timeout=60)
            if locker:
                got = locker.lines
            else:
                wait_until(lambda: len(lines) >= 3, 10)
                got = lines
        finally:
            if locker:
                locker.close()
            if robot and robot.poll() is None:
                robot.kill()
                robot.wait()
            program.kill()
            program.wait()
    assert out.startswith(answer), out
    assert got == ([] if locks else ["key"] * 3)


# Types into the sample app's text view, which the pointer then lies over, opens its File menu and chooses the
# menu's first item by keys; the window is never activated, which would give it the focus.
OWN_MENU_ROBOT = """
from Xlib import X, display
from qvrpa import qvworker as qv
from qvrpa import uiautomation as uia
quick = dict(setForeground=False, delayBefore=0, delayAfter=0)
window = uia.WindowControl(searchDepth=1, Name=%r)
assert window.Exists(30), "no window"
qv.WinMouse.Action(window.EditControl(AutomationId="notes_view"), **quick)
quick.pop("setForeground")
qv.WinKeyboard.Input("x", simulateType="simulate", **quick)
qv.WinMouse.Action(window.MenuItemControl(Name="File"), setForeground=False, **quick)
assert display.Display().get_input_focus().focus == X.PointerRoot, "the focus left the pointer"
assert window.MenuItemControl(Name="Open").Exists(20), "the menu did not open"
qv.WinKeyboard.Input("{Down}{Enter}", simulateType="simulate", **quick)
print("answered done", flush=True)
"""


def test_keys_drive_the_programs_own_open_menu_where_keys_follow_the_pointer(tmp_path):
    """Where no window manager runs, GTK 3's grab for its open menu passes
    the focus through the root: it is the program's own, and Down and Enter
    choose the menu's item."""
    title = "no manager keys " + uuid.uuid4().hex[:8]
    with sample_app_alone(tmp_path, "--edit-menu", "--title", title) as (name, printed):
        done = run_python(OWN_MENU_ROBOT % title, tmp_path, tmp_path, timeout=120, env={"DISPLAY": name})
        assert done.returncode == 0, done.stderr
        assert "answered done" in done.stdout, done.stdout
        assert wait_until(lambda: "chosen Open" in printed(), 20), printed()
