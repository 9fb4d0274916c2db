"""A robot started with a GNOME Shell session: the shell opens its overview
(Activities) over every window as the session starts, holds the pointer and
the keyboard grabbed while it is open and gives no window the focus asked of
it. Activating a window (Window.SetActive, setForeground=True before a press
or keys) closes the overview as a person's click on the window's thumbnail
does, and answers True once the window is active; a press without it is
refused, and the error names the overview, not a menu.

The shell runs on an X server of the test's own with session and system
buses of its own (its login manager's bus is the system bus, which a
container lacks), and the robot in an interpreter of its own on that
display and bus."""
import json
import os
import shutil
import subprocess

import pytest

from conftest import PROGRAM_START, PYTHON, SAMPLE_APP, end_app, run_python, x_server

pytestmark = pytest.mark.skipif(shutil.which("gnome-shell") is None,
                                reason="GNOME Shell is not installed (scripts/install-deps installs it)")

TITLE = "robot at login"

# Each case opens the overview again, as the session's start or a person
# (the Super key) opens it, over the window or, where it says so, over the
# window made active first (the shell keeps it active under the overview,
# which takes its presses and keys all the same), and makes one call; the
# robot reports what the call answered and what the desktop shows after it.
CASES = {
    "keys": (False, "WinKeyboard.InputText(entry, 'typed at login', simulateType='simulate', **QUICK)"),
    "keys into the active window":
        (True, "WinKeyboard.InputText(entry, 'typed in place', setForeground=False, simulateType='simulate', **QUICK)"),
    "activate": (False, "Window.SetActive(window)"),
    "activate the active window": (True, "Window.SetActive(window)"),
    "click": (False, "WinMouse.Action(ok, **QUICK)"),
    "press in place": (True, "WinMouse.Action(ok, setForeground=False, **QUICK)"),
}

ROBOT = """
import json, subprocess, time
from Xlib import X, display
from qvrpa import uiautomation as uia
from qvrpa.qvworker import Window, WinKeyboard, WinMouse

QUICK = {"delayBefore": 0, "delayAfter": 0}
SHELL = ["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
         "--method"]
view = display.Display()
root = view.screen().root

def overview_open():
    answer = subprocess.run(SHELL + ["org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive"],
                            check=True, capture_output=True, text=True).stdout
    return "true" in answer

def pointer_held():
    status = root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
    if status == X.GrabSuccess:
        view.ungrab_pointer(X.CurrentTime)
    view.sync()
    return status == X.AlreadyGrabbed

def open_overview():
    subprocess.run(SHELL + ["org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive",
                            "<true>"], check=True, capture_output=True)
    deadline = time.monotonic() + 30
    while not (overview_open() and pointer_held()):
        assert time.monotonic() < deadline, "the overview did not open"
        time.sleep(0.05)

def root_windows(name):
    found = root.get_full_property(view.intern_atom(name), X.AnyPropertyType)
    return list(found.value) if found else []

window = uia.WindowControl(searchDepth=1, Name=%(title)r)
assert window.Exists(%(start)d), "the window is not on the accessibility bus"
xid = window.NativeWindowHandle
ok = uia.ButtonControl(searchFromControl=window, Name="OK")
entry = uia.EditControl(searchFromControl=window, AutomationId="name_entry")
status = uia.TextControl(searchFromControl=window, AutomationId="status_label")
for case, (active_first, call) in %(cases)r.items():
    if active_first:
        assert Window.SetActive(window)
    open_overview()
    before = status.Name
    try:
        answer = repr(eval(call))
    except Exception as raised:
        answer = "raised " + str(raised)
    active = root_windows("_NET_ACTIVE_WINDOW")
    print(json.dumps({"case": case, "answer": answer, "overview": overview_open(),
                      "active": active[:1] == [xid], "on top": root_windows("_NET_CLIENT_LIST_STACKING")[-1:] == [xid],
                      "clicked": status.Name != before, "entry": entry.GetValuePattern().Value}), flush=True)
"""


def started(command, env, **kw):
    """A D-Bus daemon started with `command`, and the address it prints once it listens."""
    process = subprocess.Popen(command + ["--nofork", "--nopidfile", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **kw)
    return process, process.stdout.readline().strip()


@pytest.fixture(scope="module")
def robot_at_login(tmp_path_factory):
    """What the robot's calls answered in a GNOME Shell session with the overview open, per case."""
    folder = tmp_path_factory.mktemp("shell")
    with x_server("1280x800x24") as name:
        env = dict(os.environ, DISPLAY=name)
        for variable in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            env[variable] = str(folder / variable.lower())
            os.makedirs(env[variable], mode=0o700)
        system, env["DBUS_SYSTEM_BUS_ADDRESS"] = started(
            ["dbus-daemon", "--session", "--address=unix:path=%s" % (folder / "system")], env)
        session, env["DBUS_SESSION_BUS_ADDRESS"] = started(
            ["dbus-daemon", "--session", "--address=unix:path=%s" % (folder / "session")], env)
        shell = app = None
        try:
            shell = subprocess.Popen(["gnome-shell", "--x11", "--replace", "--sm-disable"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["gdbus", "wait", "--session", "--timeout", "60", "org.gnome.Shell"], env=env,
                           check=True, timeout=90)
            app = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", TITLE], env=env, stdout=subprocess.PIPE,
                                   text=True)
            assert app.stdout.readline().strip() == "ready"
            robot = ROBOT % {"title": TITLE, "cases": CASES, "start": PROGRAM_START}
            done = run_python(robot, folder, env["XDG_RUNTIME_DIR"], timeout=240,
                              env={key: env[key] for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
            assert done.returncode == 0, done.stderr
            yield {report["case"]: report for report in map(json.loads, done.stdout.splitlines())}
        finally:
            if app:
                end_app(app)
            for process in (shell, session, system):
                if process:
                    process.terminate()
                    process.wait()
            for process in (system, session):
                process.stdout.close()


TYPED = {"keys": "typed at login", "keys into the active window": "typed in place"}


@pytest.mark.parametrize("case", ["activate", "activate the active window", "click", "keys",
                                  "keys into the active window"])
def test_activating_a_window_closes_the_overview_and_brings_the_window_forward(robot_at_login, case):
    report = robot_at_login[case]
    assert not report["answer"].startswith("raised"), report["answer"]
    assert (report["overview"], report["active"], report["on top"]) == (False, True, True), report
    if case.startswith("activate"):
        assert report["answer"] == "True"
    assert report["clicked"] == (case == "click"), report
    if case in TYPED:
        assert report["entry"] == TYPED[case], report


def test_a_press_under_the_open_overview_names_it(robot_at_login):
    report = robot_at_login["press in place"]
    assert report["answer"].startswith("raised GNOME Shell's overview (Activities) is open"), report["answer"]
    assert "menu" not in report["answer"]
    assert report["overview"] and not report["clicked"], report
