"""A screen locked by a locker that draws its shield in the compositor's own
window, as GNOME Shell's does: it holds the pointer and the keyboard grabbed
on the root and shows no window of its own, so the focused program's window
stays on top and would pass the grab for that program's. The session says
the screen is locked (GetActive of the screen saver's service on the session
bus): a press and keys are refused naming the lock and what says so,
nothing reaches the locker, and the same calls go out once it has unlocked.

GNOME Shell keeps its shield only with logind's seats, which this desktop
has not; the session's word comes from a service of the test's own under
each name a desktop gives it, and logind's from one on a system bus of the
test's own, beside a real grab of the pointer and the keyboard. The buses
answer for the user, not for a display: a service is believed only from
the process that locks this one, the screen's window manager for GNOME
Shell's names and a client of the display for the desktop's, and logind
only for a session on this display; one that answers for another leaves a
program's own grab of its window to take the input."""
import os
import subprocess

import pytest

from conftest import PYTHON, end_app
from form_app_helpers import Recorder
from test_grabbed_pointer import program  # noqa: F401
from uia_helpers import wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}

# Owns NAME on the session bus and answers GetActive with true until a line comes on its input; ends at the
# end of its input. As the process that ROLE names: "window manager", the display's (its check window named on the
# root, where the one named before is put back as it ends), "display client", a client of the display, else
# neither.
SCREEN_SAVER_SERVICE = """
import sys, threading
from gi.repository import Gio, GLib
from Xlib import X, Xatom, display
name, path, role = sys.argv[1], sys.argv[2], sys.argv[3]
if role != "elsewhere":
    d = display.Display()
    root = d.screen().root
if role == "window manager":
    check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
    before = root.get_full_property(check, Xatom.WINDOW)
    own = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    own.change_property(check, Xatom.WINDOW, 32, [own.id])
    root.change_property(check, Xatom.WINDOW, 32, [own.id])
    d.sync()
xml = '''<node><interface name="%s"><method name="GetActive"><arg type="b" direction="out"/></method>
</interface></node>''' % path[1:].replace("/", ".")
info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
active = [True]
def called(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant("(b)", (active[0],)))
def acquired(connection, _name):
    connection.register_object(path, info, called, None, None)
def owned(connection, _name):
    print("ready", flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, acquired, owned, None)
loop = GLib.MainLoop()
def unlock():
    sys.stdin.readline()
    active[0] = False
    sys.stdin.read()
    GLib.idle_add(loop.quit)
threading.Thread(target=unlock, daemon=True).start()
try:
    loop.run()
finally:
    if role == "window manager":
        if before:
            root.change_property(check, Xatom.WINDOW, 32, before.value)
        d.sync()
"""

# Grabs the pointer and the keyboard on the root, as a compositor's shield does, and prints each key it takes,
# until a line comes on its input.
SHIELD = """
import sys, threading
from Xlib import X, display
d = display.Display()
root = d.screen().root
assert root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                         X.CurrentTime) == X.GrabSuccess
assert root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess
d.sync()
print("ready", flush=True)
def events():
    while True:
        e = d.next_event()
        if e.type == X.KeyPress:
            print("key", flush=True)
        if e.type == X.ButtonPress:
            print("pressed", flush=True)
threading.Thread(target=events, daemon=True).start()
sys.stdin.readline()
"""

# Owns org.freedesktop.login1 on the bus at ADDRESS with a session whose LockedHint is true until a line comes on
# its input, and whose Display is DISPLAY; ends at the end of its input.
LOGIND = """
import sys, threading
from gi.repository import Gio, GLib
address, shown = sys.argv[1], sys.argv[2]
xml = '''<node><interface name="org.freedesktop.login1.Session">
<property name="LockedHint" type="b" access="read"/><property name="Display" type="s" access="read"/>
</interface></node>'''
info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
locked = [True]
def read(connection, sender, path, interface, name):
    return GLib.Variant("b", locked[0]) if name == "LockedHint" else GLib.Variant("s", shown)
bus = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
bus.register_object("/org/freedesktop/login1/session/auto", info, None, read, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), None)
loop = GLib.MainLoop()
def unlock():
    sys.stdin.readline()
    locked[0] = False
    sys.stdin.read()
    GLib.idle_add(loop.quit)
threading.Thread(target=unlock, daemon=True).start()
loop.run()
"""


@pytest.fixture
def system_bus(monkeypatch):
    """A bus of the test's own that the engine takes for the system bus."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                              text=True)
    address = daemon.stdout.readline().strip()
    monkeypatch.setenv("DBUS_SYSTEM_BUS_ADDRESS", address)
    yield address
    end_app(daemon)


def screen_saver(name, path, role):
    """Starts a service of the session bus under NAME at PATH, as the process that ROLE names."""
    return lambda request: Process(SCREEN_SAVER_SERVICE, name, path, role)


def logind(shown):
    """Starts logind on the test's own system bus, its session shown on the display that `shown` gives."""
    return lambda request: Process(LOGIND, request.getfixturevalue("system_bus"), shown())


def other_display():
    number = os.environ["DISPLAY"].rsplit(":", 1)[1].split(".")[0]
    return ":%d" % (int(number) + 1)


# Each service started as the process that locks this display, and the words of a refusal.
SERVICES = {
    "GNOME Shell": (screen_saver("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "window manager"),
                    "GNOME Shell's screen shield, as org.gnome.ScreenSaver says, has locked the screen"),
    "GNOME Shell's own name": (
        screen_saver("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "window manager"),
        "GNOME Shell's screen shield, as org.gnome.Shell.ScreenShield says, has locked the screen"),
    "a desktop's locker": (screen_saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "display client"),
                           "the desktop's screen locker, as org.freedesktop.ScreenSaver says, has locked the screen"),
    "logind": (logind(lambda: os.environ["DISPLAY"]), "logind, as the session's LockedHint says, has locked the screen"),
}


class Process:
    def __init__(self, code, *args):
        self.process = subprocess.Popen([PYTHON, "-c", code, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def say(self):
        self.process.stdin.write("\n")
        self.process.stdin.flush()

    def end(self):
        """Ends it; what it printed after "ready"."""
        if self.process.poll() is None:
            self.say()
        try:
            out, _ = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
        return out.split()


@pytest.fixture(scope="module")
def recorder(qv):
    app = Recorder(x=60, y=60)
    yield app
    app.close()


CALLS = {
    "keys": (lambda qv, recorder: qv.WinKeyboard.InputText(recorder.entry, "locked out", simulateType="simulate",
                                                          **QUICK),
             Exception, "another program holds the keyboard grabbed (a screen locker: %s)"),
    "a press": (lambda qv, recorder: qv.WinMouse.Action(recorder.button, setForeground=False, **QUICK),
                ValueError, "%s and holds the pointer grabbed (a screen locker)"),
}


@pytest.mark.parametrize("call", list(CALLS))
@pytest.mark.parametrize("service", list(SERVICES))
def test_a_locked_session_refuses_input_naming_the_lock(qv, recorder, request, service, call):
    start, words = SERVICES[service]
    act, kind, refusal = CALLS[call]
    recorder.window.SetActive(waitTime=0.3)
    qv.WinKeyboard.InputText(recorder.entry, "", simulateType="simulate", **QUICK)
    recorder.clear()
    said = start(request)
    shield = None
    try:
        shield = Process(SHIELD)
        with pytest.raises(kind) as raised:
            act(qv, recorder)
        assert refusal % words in str(raised.value), str(raised.value)
        taken = shield.end()
        shield = None
        assert taken == [], "the locker took %s" % taken
        said.say()
        # Unlocked: the same call goes out.
        act(qv, recorder)
        if call == "keys":
            assert wait_until(lambda: recorder.entry.GetValuePattern().Value == "locked out", 10)
        else:
            recorder.wait("clicked")
    finally:
        if shield:
            shield.end()
        said.end()


# Maps a window, gives it the focus and grabs the keyboard and the pointer on it, as a terminal's secure keyboard
# or a kiosk does, and prints each key and press it gets; "ready X Y" with its middle on the screen.
OWN_GRAB = """
from Xlib import X, display
d = display.Display()
root = d.screen().root
w = root.create_window(100, 100, 300, 200, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                       background_pixel=d.screen().white_pixel,
                       event_mask=X.KeyPressMask | X.ButtonPressMask | X.StructureNotifyMask)
w.set_wm_name("own grab under a lock elsewhere")
w.map()
while d.next_event().type != X.MapNotify:
    pass
w.set_input_focus(X.RevertToParent, X.CurrentTime)
assert w.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                      X.CurrentTime) == X.GrabSuccess
assert w.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess
at = root.translate_coords(w, 150, 100)
print("ready %d %d" % (at.x, at.y), flush=True)
while True:
    e = d.next_event()
    if e.type == X.KeyPress:
        print("key", flush=True)
    elif e.type == X.ButtonPress:
        print("pressed", flush=True)
"""

# Services that say a screen is locked, but none of this display.
ELSEWHERE = {
    "GNOME Shell's name, not the window manager": screen_saver("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                                               "display client"),
    "GNOME Shell's own name, not the window manager": screen_saver(
        "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "display client"),
    "the desktop's name, from no client of the display": screen_saver(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "elsewhere"),
    "logind, for a session on another display": logind(other_display),
    "logind, for a session on no display": logind(lambda: ""),
}

OWN_GRAB_CALLS = {
    "keys": (lambda qv, at: qv.WinKeyboard.Input("abc", simulateType="simulate", **QUICK), ["key"] * 3),
    "a press": (lambda qv, at: uia.Click(*at, waitTime=0), ["pressed"]),
}


@pytest.mark.parametrize("call", list(OWN_GRAB_CALLS))
@pytest.mark.parametrize("service", list(ELSEWHERE))
def test_a_lock_said_for_another_display_leaves_a_programs_own_grab_its_input(qv, request, service, call):
    act, taken = OWN_GRAB_CALLS[call]
    said = ELSEWHERE[service](request)
    program = subprocess.Popen([PYTHON, "-c", OWN_GRAB], stdout=subprocess.PIPE, text=True)
    try:
        ready = program.stdout.readline().split()
        assert ready[0] == "ready"
        act(qv, (int(ready[1]), int(ready[2])))
        got = [program.stdout.readline().strip() for _ in taken]
    finally:
        end_app(program)
        said.end()
    assert got == taken


@pytest.mark.parametrize("program", ["Swing"], indirect=True)
def test_a_lock_said_for_another_display_leaves_a_menu_drawn_inside_its_frame_its_input(qv, request,
                                                                                     program):  # noqa: F811
    """Swing draws its menus inside its frame and holds the pointer for
    them: the frame on top tells the program's own grab, not a lock that the
    session's services say of another display."""
    said = ELSEWHERE["the desktop's name, from no client of the display"](request)
    try:
        qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
        assert program.said("shown File"), program.lines
        qv.WinKeyboard.Input("{Down}{Down}{Up}{Enter}", simulateType="simulate", **QUICK)
        assert program.said("chosen Open"), program.lines
        qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
        qv.WinMouse.Action(program.window.MenuItemControl(Name="Edit"), **QUICK)
        assert program.said("shown Edit"), program.lines
    finally:
        said.end()
