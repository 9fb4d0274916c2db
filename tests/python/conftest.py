"""Shared fixtures: the GTK sample app, the package imported once, fresh
interpreters for the start-up tests, the session's accessibility switch, and
the bound that every test runs under."""
import contextlib
import faulthandler
import os
import signal
import subprocess
import sys
import threading
import time
import uuid

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PYTHON = "/usr/bin/python3"
PYTHONPATH = os.path.join(REPO, "python")
SAMPLE_APP = os.path.join(REPO, "tests", "apps", "sample_app.py")

if PYTHONPATH not in sys.path:
    sys.path.insert(0, PYTHONPATH)

# How long a program may take to show its window on the accessibility bus: on
# a machine loaded to several times its cores a start takes ten times what it
# takes on a quiet one. A wait for a program by its own sign goes on this long.
PROGRAM_START = 120

# Each test runs under a bound, so that a hang costs minutes and not the run.
# The slowest honest test starts a first office on a loaded machine (up to
# five minutes); a test past TEST_BOUND is taken for hung.
TEST_BOUND = float(os.environ.get("QV_TEST_BOUND", 600))
# A test that has not ended this long after it was told to (a call that takes
# no signal) ends the whole process.
ENDING_GRACE = float(os.environ.get("QV_TEST_ENDING_GRACE", 60))


class RanPastItsBound(BaseException):
    """Raised in a test that ran past TEST_BOUND. Not an Exception: a test's
    own `except Exception` must not take it for an error it expects."""


_stacks = None  # the job's own standard error, which pytest's capture does not take


def pytest_configure(config):
    global _stacks
    _stacks = os.fdopen(os.dup(2), "w")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item):
    """Runs the test (its set-up and teardown with it) under TEST_BOUND: past
    it every thread's stack goes to the job's log and the main thread gets
    RanPastItsBound, which a wait takes as it takes Ctrl-C, so the test fails,
    its fixtures end what they started and the next test runs. Should the test
    not end within ENDING_GRACE more, faulthandler dumps the stacks again and
    ends the process."""
    main = threading.main_thread().ident
    running = [True]

    def end_the_test(*_):
        if running[0]:
            running[0] = False
            raise RanPastItsBound("%s ran past its bound of %d s" % (item.nodeid, TEST_BOUND))

    def overran():
        print("\n%s ran past its bound of %d s and failed; every thread's stack:" % (item.nodeid, TEST_BOUND),
              file=_stacks, flush=True)
        faulthandler.dump_traceback(file=_stacks, all_threads=True)
        signal.pthread_kill(main, signal.SIGUSR2)

    previous = signal.signal(signal.SIGUSR2, end_the_test)
    watch = threading.Timer(TEST_BOUND, overran)
    watch.daemon = True
    faulthandler.dump_traceback_later(TEST_BOUND + ENDING_GRACE, exit=True, file=_stacks)
    watch.start()
    try:
        yield
    finally:
        running[0] = False
        watch.cancel()
        faulthandler.cancel_dump_traceback_later()
        signal.signal(signal.SIGUSR2, previous)


class SampleApp:
    def __init__(self, title, x=100, y=100):
        self.title = title
        self.process = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", title, "--x", str(x), "--y", str(y)],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if line.strip() != "ready":
            self.close()
            raise RuntimeError("the sample app did not start")

    @property
    def pid(self):
        return self.process.pid

    def close(self):
        end_app(self.process)


def end_app(process):
    """Kills a test app's process if it still runs, reaps it and closes its output."""
    if process.poll() is None:
        process.kill()
    process.wait()
    process.stdout.close()


def stop_process(process):
    """Ends a process that may take its time over a SIGTERM, and kills it
    where it has not ended within 10 s (openbox can lose a SIGTERM that
    comes while it is busy, and then runs on for good)."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@pytest.fixture
def sample_app():
    """A factory: sample_app() starts one window with a unique title; all end with the test."""
    apps = []

    def start(title=None, **position):
        app = SampleApp(title or "sample " + uuid.uuid4().hex[:8], **position)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.close()


@pytest.fixture(scope="session")
def log_folder(tmp_path_factory):
    """The package writes @AutomationLog.txt into the current folder: keep it out of the tree."""
    folder = tmp_path_factory.mktemp("cwd")
    old = os.getcwd()
    os.chdir(folder)
    yield folder
    os.chdir(old)


@pytest.fixture(scope="session")
def qv(log_folder):
    import qvrpa.qvworker
    return qvrpa.qvworker


@pytest.fixture(scope="session")
def pb(qv):
    return qv._pb


def run_python(code, cwd, runtime_dir, timeout=60, env=None):
    """Runs `code` in a fresh interpreter with its own single-instance folder
    and the variables of `env` added to the environment."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(runtime_dir), **(env or {}))
    return subprocess.run([PYTHON, "-c", code], cwd=str(cwd), env=env, capture_output=True, text=True,
                          timeout=timeout)


WINDOW_MANAGERS_UP = """
import sys, time
from Xlib import X, display
view = display.Display(sys.argv[1])
check = view.intern_atom("_NET_SUPPORTING_WM_CHECK")
deadline = time.monotonic() + float(sys.argv[3])
while not all(view.screen(s).root.get_full_property(check, X.AnyPropertyType) for s in range(int(sys.argv[2]))):
    assert time.monotonic() < deadline, "openbox did not start on every screen"
    time.sleep(0.05)
"""


@contextlib.contextmanager
def x_server(*screens, window_managers=False, vnc_socket=None):
    """An X server of the test's own with a screen of each size ("800x600x24"),
    and openbox on each screen when asked: gives the display's name (":N",
    whose default screen is the first). With `vnc_socket`, TigerVNC's Xvnc
    (one screen), which takes a person's input from VNC viewers on that Unix
    socket as its own devices' input."""
    read, write = os.pipe()
    if vnc_socket:
        size, depth = screens[0].rsplit("x", 1)
        command = ["Xvnc", "-displayfd", str(write), "-geometry", size, "-depth", depth, "-SecurityTypes", "None",
                   "-rfbport", "-1", "-rfbunixpath", vnc_socket]
    else:
        arguments = [word for size in enumerate(screens) for word in ("-screen", str(size[0]), size[1])]
        command = ["Xvfb", "-displayfd", str(write), *arguments]
    # -noreset, as a desktop's server: one that resets as its last client leaves closes a client that connects
    # meanwhile, such as a program started while the test's own look at the display ends.
    server = subprocess.Popen(command + ["-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as number:
        name = ":" + number.readline().strip()
    managers = []
    try:
        if window_managers:
            for screen in range(len(screens)):
                on_screen = dict(os.environ, DISPLAY="%s.%d" % (name, screen))
                managers.append(subprocess.Popen(["openbox", "--sm-disable"], env=on_screen, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL))
            # In an interpreter of its own: python-xlib keeps one table of
            # extension events for all its connections, which a server whose
            # extensions number their events otherwise (Xvnc) upsets.
            subprocess.run([PYTHON, "-c", WINDOW_MANAGERS_UP, name, str(len(screens)), str(PROGRAM_START)],
                           check=True, timeout=PROGRAM_START + 30)
        yield name
    finally:
        for process in managers + [server]:
            stop_process(process)


@contextlib.contextmanager
def sample_app_alone(tmp_path, *options):
    """The sample app started with `options` on an X server of the test's
    own where no window manager runs: gives the server's name and a function
    that answers the lines the app has printed, once it says "ready"."""
    printed = tmp_path / "app.log"
    with x_server("1024x768x24") as name, open(printed, "w") as log:
        app = subprocess.Popen([PYTHON, SAMPLE_APP, *options], stdout=log, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, DISPLAY=name))
        try:
            deadline = time.monotonic() + PROGRAM_START
            while "ready" not in printed.read_text().split("\n"):
                assert time.monotonic() < deadline and app.poll() is None, "the app did not start"
                time.sleep(0.05)
            yield name, lambda: printed.read_text().split("\n")
        finally:
            app.kill()
            app.wait()

def accessibility_switch(value=None):
    """The session's accessibility switch, set first when `value` is given."""
    call = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus"]
    if value is not None:
        subprocess.run(call + ["org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                               "variant:boolean:" + ("true" if value else "false")], check=True, capture_output=True)
    reply = subprocess.run(call + ["org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                                   "string:IsEnabled"], check=True, capture_output=True, text=True).stdout
    return reply.split()[-1] == "true"
