"""Shared fixtures: the GTK sample app, the package imported once, fresh
interpreters for the start-up tests, and the session's accessibility switch."""
import contextlib
import os
import subprocess
import sys
import time
import uuid

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PYTHON = "/usr/bin/python3"
PYTHONPATH = os.path.join(REPO, "python")
SAMPLE_APP = os.path.join(REPO, "tests", "apps", "sample_app.py")

if PYTHONPATH not in sys.path:
    sys.path.insert(0, PYTHONPATH)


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
deadline = time.monotonic() + 20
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
            subprocess.run([PYTHON, "-c", WINDOW_MANAGERS_UP, name, str(len(screens))], check=True, timeout=30)
        yield name
    finally:
        for process in managers + [server]:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                # openbox can lose a SIGTERM that comes while it is busy, and then runs on for good.
                process.kill()
                process.wait()


def accessibility_switch(value=None):
    """The session's accessibility switch, set first when `value` is given."""
    call = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus"]
    if value is not None:
        subprocess.run(call + ["org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                               "variant:boolean:" + ("true" if value else "false")], check=True, capture_output=True)
    reply = subprocess.run(call + ["org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                                   "string:IsEnabled"], check=True, capture_output=True, text=True).stdout
    return reply.split()[-1] == "true"
