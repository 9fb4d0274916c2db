"""scripts/desktop, the private session every test runs in, started once more
inside it: a run that passes says nothing of the session's own processes,
even when the command ends one of them, and gives the command's status.
Then sessions the engine cannot fully use: the X server of a Wayland
session, whose root window is not the screen, and a desktop whose
accessibility bus starts late, or ends under a running script and is
started again."""
import os
import re
import signal
import subprocess
import time

import pytest

from conftest import PROGRAM_START, PYTHON, PYTHONPATH, REPO, SAMPLE_APP

# Ends the session's window manager as a crash would: it runs beside the
# command, under the same scripts/desktop.
END_THE_WINDOW_MANAGER = """
import os, signal
session = os.getppid()
for child in open("/proc/%d/task/%d/children" % (session, session)).read().split():
    if open("/proc/%s/comm" % child).read().strip() == "openbox":
        os.kill(int(child), signal.SIGKILL)
        break
else:
    raise SystemExit("no window manager beside the command")
"""


@pytest.mark.parametrize("code, status", [(END_THE_WINDOW_MANAGER, 0), ("raise SystemExit(3)", 3)],
                         ids=["window manager ended", "status 3"])
def test_a_run_says_nothing_of_the_sessions_own_processes(code, status):
    done = subprocess.run([os.path.join(REPO, "scripts", "desktop"), PYTHON, "-c", code],
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (status, "")


def test_the_desktops_own_launcher_names_the_accessibility_bus_on_the_root_window():
    # A Qt program takes the bus from the root window as it starts, and one
    # that finds nothing there may never export its tree. A launcher that the
    # session bus started in its stead knows no display, and writes nothing.
    root = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True, text=True).stdout
    assert root.count('"') == 2, root
    assert root.split('"')[1] == _accessibility_bus_address(os.environ)
    with open("/proc/%d/environ" % _owner_of_the_accessibility_bus(os.environ), "rb") as launcher:
        assert b"DISPLAY=" + os.environ["DISPLAY"].encode() in launcher.read().split(b"\0")


# --- displays and buses the engine cannot use ---------------------------------------------------------

def _env(**changes):
    """The environment with `changes` made; a value of None removes the variable."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def _display_of(command, env):
    """Starts an X server that writes its display number to -displayfd; the process and ":N"."""
    read, write = os.pipe()
    server = subprocess.Popen(command + ["-displayfd", str(write)], pass_fds=(write,), env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    assert number, "%s did not start" % command[0]
    return server, ":" + number


def _end(*processes):
    for process in processes:
        if process.poll() is None:
            process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _wait_for(test, seconds=PROGRAM_START):
    deadline = time.monotonic() + seconds
    while not test():
        assert time.monotonic() < deadline, "gave up waiting"
        time.sleep(0.05)


class Wayland:
    """A Wayland desktop: a headless compositor with the X server it starts
    for X programs (rootless Xwayland, with the compositor's own window
    manager) and a GTK program drawn by the compositor itself, whose window X
    does not have."""

    APP = "qv wayland app"

    def __init__(self, runtime):
        self.runtime = str(runtime)
        self.socket = "qv-wayland"
        log = os.path.join(self.runtime, "weston.log")
        self.processes = [subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + self.socket, "--idle-time=0",
             "--no-config", "--log=" + log], env=_env(XDG_RUNTIME_DIR=self.runtime),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        # The X server starts when its first program connects.
        _wait_for(lambda: os.path.exists(log) and "xserver listening on display" in open(log).read())
        self.display = open(log).read().split("xserver listening on display ")[1].split()[0]
        # A headless compositor has no seat, which GTK complains of.
        self.processes.append(subprocess.Popen(
            [PYTHON, SAMPLE_APP, "--title", self.APP], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, env=_env(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket, GDK_BACKEND="wayland")))
        assert self.processes[-1].stdout.readline().strip() == "ready"

    def x_env(self, **changes):
        """An X program's environment on the compositor's X server."""
        return _env(DISPLAY=self.display, WAYLAND_DISPLAY=None, **changes)

    def close(self):
        _end(*reversed(self.processes))
        self.processes[-1].stdout.close()


@pytest.fixture(scope="module")
def wayland(tmp_path_factory):
    runtime = tmp_path_factory.mktemp("wayland")
    os.chmod(runtime, 0o700)
    session = Wayland(runtime)
    yield session
    session.close()


def _run_on(session, code, tmp_path, *args):
    done = subprocess.run([PYTHON, "-c", code] + list(args), cwd=str(tmp_path), capture_output=True, text=True,
                          timeout=60, env=session.x_env(XDG_RUNTIME_DIR=str(tmp_path)))
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def _display_words(session):
    return ("the display %s is the X server of a Wayland session (Xwayland), which holds the windows of X programs "
            "only" % session.display)


# Every read of the screen's pixels, each by its own command, on the Wayland program's window.
PIXEL_READS = r"""
import os, sys
import cv2, numpy
from qvrpa.qvworker import Image, WinElement, _other
target = 'WindowControl(searchDepth=1, Name="%s")' % sys.argv[1]
template = os.path.abspath("template.png")
cv2.imwrite(template, numpy.zeros((4, 4, 3), numpy.uint8))
reads = {
    "GetColor": lambda: Image.GetColor(target, delayBefore=0, setForeground=False),
    "FindColor": lambda: Image.FindColor("FFFFFF", target, delayBefore=0, setForeground=False),
    "CaptureScreen": lambda: Image.CaptureScreen(os.path.abspath("screen.png"), delayAfter=0, delayBefore=0),
    "_GetCapture": lambda: _other._GetCapture(0, 0, 10, 10),
    "ScreenCapture": lambda: WinElement.ScreenCapture(target, os.path.abspath("window.png"), delayAfter=0,
                                                      delayBefore=0),
    "Image.Click": lambda: Image.Click(template, target, delayAfter=0, delayBefore=0, setForeground=False),
}
for name, read in reads.items():
    try:
        print(name, "answered", repr(read()))
    except Exception as error:
        print(name, type(error).__name__, error)
print("files", sorted(f for f in os.listdir(".") if f.endswith(".png") and f != "template.png"))
"""


def test_screen_pixels_are_refused_where_the_root_window_is_not_the_screen(wayland, tmp_path):
    refused = ("TypeError " + _display_words(wayland) + ": its root window is not the screen, and what Wayland "
               "programs show there reads black, so the screen's pixels cannot be read; run the script in an X11 "
               "session, or on a virtual X server (Xvfb)")
    assert _run_on(wayland, PIXEL_READS, tmp_path, Wayland.APP) == \
        [name + " " + refused for name in
         ("GetColor", "FindColor", "CaptureScreen", "_GetCapture", "ScreenCapture", "Image.Click")] + ["files []"]


# Real pointer input: to an X program's button (which takes it), to the same button once another X window lies
# over it as X stacks them (the compositor's window manager puts every X window at 0,0), to a bare X window, to a
# point where X has no window (or where the pointer is, there), and to a button of a Wayland program, which AT-SPI
# shows but X has not.
POINTER_INPUT = r"""
import sys
import time
from Xlib import X, display as xdisplay
from Xlib.ext import xtest
from qvrpa.qvworker import WinMouse, _pb
x_app, wayland_app = sys.argv[1:]
ok = 'WindowControl(searchDepth=1, Name="%s").ButtonControl(Name="OK")'
status = 'WindowControl(searchDepth=1, Name="%s").TextControl(AutomationId="status_label")' % x_app

def act(name, action):
    try:
        action()
        print(name, "answered")
    except Exception as error:
        print(name, type(error).__name__, error)

# The compositor's window manager places a new X window after it shows, and a click aimed before it comes to rest
# is rightly refused. It puts the window in a frame of its own as it places it, which a busy compositor does well
# after the map; the program learns its new place later still (after X has moved the window). So the clicks wait
# until the window is framed, and X's place of it and the window and button as the program reports them read the
# same three times.
def x_window(view, name):
    from Xlib import error
    windows = [view.screen().root]
    while windows:
        w = windows.pop()
        try:
            if w.get_wm_name() == name:
                return w
            windows += w.query_tree().children
        except error.BadWindow:
            pass  # gone meanwhile

def at_rest(name):
    from qvrpa import uiautomation as uia
    window = uia.WindowControl(searchDepth=1, Name=name)
    button = window.ButtonControl(Name="OK")
    view = xdisplay.Display()
    root = view.screen().root
    places, deadline = [], time.monotonic() + 30
    while time.monotonic() < deadline:
        shown = x_window(view, name)
        framed = shown is not None and shown.query_tree().parent != root
        corner = shown.translate_coords(root, 0, 0) if shown else None
        w, b = window.BoundingRectangle, button.BoundingRectangle
        places = (places + [(framed, corner and (corner.x, corner.y), w.left, w.top, w.right, w.bottom, b.left,
                             b.top, b.right, b.bottom)])[-3:]
        if len(places) == 3 and len(set(places)) == 1 and framed and w.left <= b.left and b.right <= w.right:
            break
        time.sleep(0.25)
    view.close()

at_rest(x_app)
act("WinMouse.Action", lambda: WinMouse.Action(ok % x_app, setForeground=False, delayAfter=300, delayBefore=0))
print("status", _pb.FindElement(status).Name)
x = xdisplay.Display()
root = x.screen().root
window = root.create_window(0, 0, 400, 300, 0, x.screen().root_depth,
                            event_mask=X.ButtonPressMask | X.StructureNotifyMask)
window.map()
while x.next_event().type != X.MapNotify:
    pass
act("WinMouse.Action", lambda: WinMouse.Action(ok % x_app, setForeground=False, delayAfter=0, delayBefore=0))
corner = window.translate_coords(root, 0, 0)
act("WinMouse.Move", lambda: WinMouse.Move(-corner.x + 50, -corner.y + 50, delayAfter=0, delayBefore=0))
act("WinMouse.Click", lambda: WinMouse.Click(delayAfter=300, delayBefore=0))
pressed = False
while x.pending_events():
    pressed = pressed or x.next_event().type == X.ButtonPress
print("X window pressed", pressed)
act("WinMouse.Move", lambda: WinMouse.Move(1000, 600, delayAfter=0, delayBefore=0))
act("WinMouse.Drag", lambda: WinMouse.Drag(1000, 600, 1010, 610, delayAfter=0, delayBefore=0))
act("WinMouse.Action", lambda: WinMouse.Action(ok % wayland_app, setForeground=False, delayAfter=0, delayBefore=0))
print("status", _pb.FindElement(status).Name)
# The pointer left where X has no window (the user moved it there): input where it is goes nowhere either.
xtest.fake_input(x, X.MotionNotify, x=1000, y=600)
x.sync()
act("WinMouse.Click", lambda: WinMouse.Click(delayAfter=0, delayBefore=0))
act("WinMouse.Wheel", lambda: WinMouse.Wheel(1, delayAfter=0, delayBefore=0))
"""


def test_real_pointer_input_goes_only_where_it_lands(wayland, tmp_path):
    x_app = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", "qv x app"], stdout=subprocess.PIPE, text=True,
                             env=wayland.x_env(GDK_BACKEND="x11"))
    try:
        assert x_app.stdout.readline().strip() == "ready"
        lines = _run_on(wayland, POINTER_INPUT, tmp_path, "qv x app", Wayland.APP)
    finally:
        _end(x_app)
        x_app.stdout.close()
    words = _display_words(wayland)
    covered, point, wayland_button = lines[2], lines[6], lines[8]
    assert lines == [
        "WinMouse.Action answered",
        "status clicked 1",
        covered,
        "WinMouse.Move answered",
        "WinMouse.Click answered",
        "X window pressed True",
        point,
        point.replace("WinMouse.Move", "WinMouse.Drag"),
        wayland_button,
        "status clicked 1",
        point.replace("WinMouse.Move", "WinMouse.Click"),
        point.replace("WinMouse.Move", "WinMouse.Wheel"),
    ]
    assert re.fullmatch(
        r'WinMouse\.Action TypeError ButtonControl "OK" in the window "qv x app": at the point \(\d+, \d+\) X shows '
        r"the window of another program \(process \d+\), which real pointer input would reach instead, and "
        + re.escape(words) + r", stacked as X has them rather than as the screen shows them; run the script in an "
        r"X11 session, or on a virtual X server \(Xvfb\)", covered), covered
    assert point == ("WinMouse.Move TypeError no X window lies at the point (1000, 600), and " + words + ": real "
                     "pointer input reaches those windows only, not what a Wayland program shows; run the script in "
                     "an X11 session, or on a virtual X server (Xvfb)")
    assert wayland_button == (
        'WinMouse.Action TypeError ButtonControl "OK" in the window "%s" lies in a window that is no X window (a '
        "Wayland program's), and %s: real pointer input reaches those windows only; message mode reaches the "
        "element through its accessibility actions, or run the script in an X11 session, or on a virtual X server "
        "(Xvfb)" % (Wayland.APP, words))


# A lookup before the accessibility bus runs, then another once it does, in one process.
BUS_LATE = r"""
import sys
from qvrpa.qvworker import _pb
for _ in range(2):
    try:
        _pb.FindElement("WindowControl(searchDepth=1, Name='nowhere')", searchDelay=0)
    except Exception as error:
        print(type(error).__name__, error, flush=True)
    sys.stdin.readline()
"""


def _accessibility_bus_address(env):
    """The address that the accessibility bus's launcher on the session bus gives, or None."""
    done = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else None


def _owner_of_the_accessibility_bus(env):
    """The process that holds the launcher's name on the session bus, or None. Asking the bus daemon starts no
    launcher, as a call to the name itself does where the session bus starts services."""
    done = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                           "string:org.a11y.Bus"], env=env, capture_output=True, text=True)
    return int(done.stdout.split()[-1]) if done.returncode == 0 else None


def _launch_the_accessibility_bus(env):
    """Starts the accessibility bus's launcher as desktop sessions do; returns once it answers. Nothing calls the
    launcher's name before it holds it: a session bus that starts services would start another launcher, which
    may take the name first, and ours would end without a bus (ending it then would end nothing)."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _wait_for(lambda: _owner_of_the_accessibility_bus(env) is not None)
    assert _owner_of_the_accessibility_bus(env) == launcher.pid
    _wait_for(lambda: _accessibility_bus_address(env) is not None)
    return launcher


NO_BUS = ("Exception the accessibility bus is not running, and every element comes through it: start it (desktop "
          "sessions start it with their accessibility service; by hand, /usr/libexec/at-spi-bus-launcher "
          "--launch-immediately &, on the session bus that DBUS_SESSION_BUS_ADDRESS names), then look again")


def test_a_lookup_without_the_accessibility_bus_says_how_to_start_it(tmp_path):
    bus = "unix:path=" + str(tmp_path / "bus")
    xvfb, display = _display_of(["Xvfb", "-screen", "0", "320x240x24", "-nolisten", "tcp"], _env())
    env = _env(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus, AT_SPI_BUS_ADDRESS=None, WAYLAND_DISPLAY=None,
               XDG_RUNTIME_DIR=str(tmp_path))
    script = subprocess.Popen([PYTHON, "-c", BUS_LATE], cwd=str(tmp_path), env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    started = [xvfb]
    try:
        first = script.stdout.readline().rstrip("\n")
        if not first:
            script.wait(10)  # libatspi's abort ends it without a word
        assert (script.returncode, first) == (None, NO_BUS)
        started.append(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus],
                                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        _wait_for(lambda: os.path.exists(str(tmp_path / "bus")))
        started.append(_launch_the_accessibility_bus(env))
        script.stdin.write("\n")
        script.stdin.flush()
        assert script.stdout.readline().rstrip("\n") == \
            "LookupError No match found: WindowControl(searchDepth=1, Name='nowhere')"
        script.stdin.write("\n")
        script.stdin.close()
        assert script.wait(10) == 0
    finally:
        if script.poll() is None:
            script.kill()
            script.wait()
        script.stdout.close()
        _end(*reversed(started))


# Finds the OK button of each window named on stdin and holds it and the window, or, for "held", reads the names of
# what it holds; says what came of it and how long it took.
BUS_RESTARTED = r"""
import sys, time
from qvrpa.qvworker import _pb
delay = int(sys.argv[1])
held = []
for line in sys.stdin:
    began = time.monotonic()
    try:
        if line.strip() == "held":
            names = []
            for control in held:
                try:
                    names.append(control.Name)
                except LookupError:
                    names.append("gone")
            answer = " ".join(names)
        else:
            window = "WindowControl(searchDepth=1, Name=%r)" % line.strip()
            held.append(_pb.FindElement(window + ".ButtonControl(Name='OK')", searchDelay=delay))
            held.append(_pb.FindElement(window, searchDelay=delay))
            answer = "found " + held[-2].Name
    except Exception as error:
        answer = "%s %s" % (type(error).__name__, error)
    print("%.1f %s" % (time.monotonic() - began, answer), flush=True)
held.clear()
print("released", flush=True)
"""

# How long the script's lookups may search, and so how long a call waits for a bus or a program that does not
# answer. A lookup that follows the buses answers within a fraction of a second, a few on a loaded machine; one
# that does not waits this out (or D-Bus's own 25 s), so ANSWERED_AT_ONCE tells the two apart with room on either
# side.
SEARCH_DELAY = 30
ANSWERED_AT_ONCE = SEARCH_DELAY / 3

# A session bus of a test's own: with the standard places of services, it starts the accessibility bus's launcher
# when a program asks for the bus, as desktop sessions do; without, a launcher that ended stays ended.
SESSION_BUS = """<busconfig><type>session</type><listen>%s</listen>%s
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>"""


def _launched(launcher):
    """The processes that the launcher started: the bus."""
    return [int(child) for child in open("/proc/%d/task/%d/children" % (launcher.pid, launcher.pid)).read().split()]


def _ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in "ZX"
    except (FileNotFoundError, ProcessLookupError):  # gone before, or between the open and the read
        return True


def _end_the_accessibility_bus(launcher):
    """Ends the launcher and the bus it started, as a crash of the session does; returns once both have ended."""
    bus = _launched(launcher)
    for pid in bus:
        os.kill(pid, signal.SIGKILL)
    launcher.kill()
    launcher.wait()
    _wait_for(lambda: all(_ended(pid) for pid in bus))


def _listened_events(env):
    """The events that listeners on the accessibility bus asked its registry for."""
    done = subprocess.run(["dbus-send", "--bus=" + _accessibility_bus_address(env), "--print-reply",
                           "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                           "org.a11y.atspi.Registry.GetRegisteredEvents"], env=env, capture_output=True, text=True)
    return re.findall(r'string "(Object:[^"]*)"', done.stdout)


class BusSession:
    """An X server, a session bus and an accessibility bus of their own, GTK programs on them and a script
    (BUS_RESTARTED) that asks for their buttons."""

    def __init__(self, tmp_path, starts_services):
        bus = "unix:path=" + str(tmp_path / "bus")
        services = "<standard_session_servicedirs/>" if starts_services else ""
        (tmp_path / "session.conf").write_text(SESSION_BUS % (bus, services))
        xvfb, display = _display_of(["Xvfb", "-screen", "0", "640x480x24", "-nolisten", "tcp"], _env())
        self.env = _env(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus, AT_SPI_BUS_ADDRESS=None,
                        WAYLAND_DISPLAY=None, XDG_RUNTIME_DIR=str(tmp_path), NO_AT_BRIDGE="0",
                        GTK_MODULES="gail:atk-bridge")
        self.started = [xvfb, subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile",
                                                "--config-file=" + str(tmp_path / "session.conf")], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        self.script = None
        _wait_for(lambda: os.path.exists(str(tmp_path / "bus")))
        self.launcher = _launch_the_accessibility_bus(self.env)
        self.start_app("before")
        self.script = subprocess.Popen([PYTHON, "-c", BUS_RESTARTED, str(SEARCH_DELAY * 1000)], cwd=str(tmp_path),
                                       env=self.env, text=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)

    def start_app(self, title):
        self.started.append(subprocess.Popen([PYTHON, SAMPLE_APP, "--title", title], env=self.env, text=True,
                                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL))
        assert self.started[-1].stdout.readline().strip() == "ready"

    def ask(self, line):
        """The script's answer to `line` and the seconds it took."""
        self.tell(line)
        return self.answer()

    def tell(self, line):
        self.script.stdin.write(line + "\n")
        self.script.stdin.flush()

    def answer(self):
        """The script's next answer and the seconds from the call before it to that answer."""
        seconds, answer = self.script.stdout.readline().rstrip("\n").split(" ", 1)
        return answer, float(seconds)

    def finish(self):
        """The script lets go of what it holds and ends; its status and what it wrote to stderr."""
        self.script.stdin.close()
        assert self.script.stdout.readline() == "released\n"
        return self.script.wait(10), self.script.stderr.read()

    def close(self):
        if self.script is not None:
            if self.script.poll() is None:
                self.script.kill()
                self.script.wait()
            self.script.stdout.close()
            self.script.stderr.close()
        # What the session bus started on request, and the bus that launcher started in turn.
        daemon = self.started[1]
        for child in open("/proc/%d/task/%d/children" % (daemon.pid, daemon.pid)).read().split():
            for grandchild in open("/proc/%s/task/%s/children" % (child, child)).read().split():
                os.kill(int(grandchild), signal.SIGKILL)
            os.kill(int(child), signal.SIGKILL)
        _end(*reversed(self.started))


@pytest.fixture
def bus_session(tmp_path):
    sessions = []

    def start(starts_services):
        sessions.append(BusSession(tmp_path, starts_services))
        return sessions[-1]

    yield start
    for session in sessions:
        session.close()


def test_a_script_follows_the_accessibility_bus_started_again(bus_session):
    session = bus_session(starts_services=False)
    assert session.ask("before")[0] == "found OK"
    # Twice: the second bus gives its programs the names the first gave, and the third those of both.
    for restart in ("once", "twice"):
        # The bus ends under a lookup, which it holds up until then: what it was asked comes back unanswered, and
        # the lookup says that the bus went, not that nothing is there.
        for pid in _launched(session.launcher):
            os.kill(pid, signal.SIGSTOP)
        session.tell("before")
        ended = time.monotonic()
        _end_the_accessibility_bus(session.launcher)
        answer, _ = session.answer()
        assert (answer, time.monotonic() - ended < ANSWERED_AT_ONCE) == (NO_BUS, True)
        session.launcher = _launch_the_accessibility_bus(session.env)
        # GTK programs do not come over to a new bus: a program started after it does.
        session.start_app("after " + restart)
        answer, seconds = session.ask("after " + restart)
        assert (answer, seconds < ANSWERED_AT_ONCE) == ("found OK", True)
        # The engine's own listener to the toolkits' focus, which Qt tells nothing before it hears of it.
        assert "Object:StateChanged:Focused" in _listened_events(session.env)
        # What the script found on the buses that went away has gone.
        assert session.ask("held")[0] == "gone gone " * (1 if restart == "once" else 2) + "OK after " + restart
    status, errors = session.finish()
    assert (status, "CRITICAL" in errors) == (0, False)


def test_a_script_follows_the_accessibility_bus_that_the_session_bus_starts_again(bus_session):
    session = bus_session(starts_services=True)
    assert session.ask("before")[0] == "found OK"
    # The root window still names the bus that went away: the session bus tells the next, starting its launcher.
    _end_the_accessibility_bus(session.launcher)
    session.start_app("after")
    answer, seconds = session.ask("after")
    assert (answer, seconds < ANSWERED_AT_ONCE) == ("found OK", True)
    assert session.ask("held")[0] == "gone gone OK after"
    assert session.finish()[0] == 0
