"""A screen locked by a locker that draws its shield in the compositor's own
window, as GNOME Shell's does: it holds the pointer and the keyboard grabbed
on the root and shows no window of its own, so the focused program's window
stays on top and would pass the grab for that program's. The session says
the screen is locked (GetActive of the screen saver's service on the session
bus): a press and keys are refused naming the lock and what says so,
nothing reaches the locker, and the same calls go out once it has unlocked.

GNOME Shell keeps its shield only with logind's seats, which this desktop
has not; the session's word comes from a service of the test's own under
each name a desktop gives it, beside a real grab of the pointer and the
keyboard."""
import os
import subprocess

import pytest

from conftest import PYTHON
from form_app_helpers import Recorder
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}

# Owns NAME on the session bus and answers GetActive with true until a line comes on its input; ends at the
# end of its input.
SCREEN_SAVER_SERVICE = """
import sys, threading
from gi.repository import Gio, GLib
name, path = sys.argv[1], sys.argv[2]
xml = '''<node><interface name="%s"><method name="GetActive"><arg type="b" direction="out"/></method>
</interface></node>''' % name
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
loop.run()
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

SERVICES = {
    "GNOME Shell": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                    "GNOME Shell's screen shield, as org.gnome.ScreenSaver says, has locked the screen"),
    "a desktop's locker": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "the desktop's screen locker, as org.freedesktop.ScreenSaver says, has locked the screen"),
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
def test_a_locked_session_refuses_input_naming_the_lock(qv, recorder, service, call):
    name, path, words = SERVICES[service]
    act, kind, refusal = CALLS[call]
    recorder.window.SetActive(waitTime=0.3)
    qv.WinKeyboard.InputText(recorder.entry, "", simulateType="simulate", **QUICK)
    recorder.clear()
    said = Process(SCREEN_SAVER_SERVICE, name, path)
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
