"""Programs in PID namespaces of their own, as sandboxes run them: a window
names its real process, however the program numbers itself, and App.Kill
refuses init, the script itself and what the script runs under when asked by
number, ending nothing, and spares them when asked by a name they share. The
refusals are tried inside a namespace of the test's own, whose init is a
window of the test: the machine's init, and the machine's other processes of
that name, are never at stake."""
import json
import os
import re
import subprocess
import uuid

import pytest

from conftest import PROGRAM_START, PYTHON, PYTHONPATH, SAMPLE_APP
from qvrpa import uiautomation as uia


class SandboxedApp:
    """The sample GTK app as the init of a PID namespace of its own, so that
    it declares process 1 in _NET_WM_PID; `pid` is its process here."""

    def __init__(self, accessible):
        self.title = "sandboxed " + uuid.uuid4().hex[:8]
        env = dict(os.environ)
        if not accessible:
            env["NO_AT_BRIDGE"] = "1"  # not on the accessibility bus: a bare X window
        self.unshare = subprocess.Popen(
            ["/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
             PYTHON, SAMPLE_APP, "--title", self.title], stdout=subprocess.PIPE, text=True, env=env)
        ready = self.unshare.stdout.readline().strip()
        children = open("/proc/%d/task/%d/children" % ((self.unshare.pid,) * 2)).read().split()
        if ready != "ready" or len(children) != 1:
            self.close()
            raise RuntimeError("the sandboxed app did not start")
        self.pid = int(children[0])
        self.target = "WindowControl(searchDepth=1, Name='%s')" % self.title
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        assert self.window.Exists(PROGRAM_START)

    def declared_pid(self):
        out = subprocess.run(["xprop", "-id", str(self.window.NativeWindowHandle), "-notype", "_NET_WM_PID"],
                             capture_output=True, text=True, check=True).stdout
        return int(out.split("=")[1])

    def alive(self):
        try:
            with open("/proc/%d/stat" % self.pid) as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] not in "ZX"
        except FileNotFoundError:
            return False

    def close(self):
        # Its init goes with unshare (--kill-child), and the namespace with it.
        if self.unshare.poll() is None:
            self.unshare.kill()
        self.unshare.wait()
        self.unshare.stdout.close()


@pytest.fixture
def sandboxed():
    apps = []

    def start(accessible=True):
        apps.append(SandboxedApp(accessible))
        return apps[-1]

    yield start
    for app in apps:
        app.close()


@pytest.mark.parametrize("accessible", [True, False], ids=["accessible", "bare window"])
def test_a_sandboxed_window_names_its_real_process(qv, sandboxed, accessible):
    app = sandboxed(accessible)
    assert app.declared_pid() == 1
    assert qv.Window.GetPID(app.target) == app.pid
    assert app.window.ProcessId == app.pid
    # Ending that process ends the sandbox: what a script that names the
    # window's process asks for.
    assert qv.App.Kill(app.pid) is True
    assert app.unshare.wait(10) is not None and not app.alive()


# Run inside the sandbox's namespace, under a parent of its own there (the
# argv's first item runs the rest): what the script sees of the window, then
# App.Kill of a thread, of no process, of itself, of its parent and of init,
# each answer a line of JSON. Init holds a process of its own, an orphan that
# it took over, which ending init's tree would end (the kernel itself spares
# init from signals sent inside its namespace, but not what runs under it).
OUTER = "import subprocess, sys; sys.exit(subprocess.run(sys.argv[1:]).returncode)"
INSIDE = r"""
import json, os, sys, threading, time
os.chdir(sys.argv[2])

def say(what, value):
    print(json.dumps([what, value]), flush=True)

def parent_and_state(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[1]), fields[0]

ready, told = os.pipe()
if os.fork() == 0:
    orphan = os.fork()
    if orphan == 0:
        quiet = os.open(os.devnull, os.O_RDWR)  # holds none of the script's pipes open
        for fd in (0, 1, 2):
            os.dup2(quiet, fd)
        os.execv("/usr/bin/sleep", ["sleep", "1000"])
    os.write(told, str(orphan).encode())
    os._exit(0)
os.wait()
orphan = int(os.read(ready, 32))
while parent_and_state(orphan)[0] != 1:
    time.sleep(0.01)

import qvrpa.qvworker as qv

say("the window's pid", qv.Window.GetPID("WindowControl(searchDepth=1, Name='%s')" % sys.argv[1]))
blocker = threading.Event()
thread = threading.Thread(target=blocker.wait)
thread.start()
say("a thread's id", [qv.App.GetStatus(thread.native_id), qv.App.Kill(thread.native_id)])
blocker.set()
thread.join()
for what, target in [("pid 0", 0), ("a negative pid", -1), ("its own pid", os.getpid()),
                     ("its own pid as text", str(os.getpid())), ("its parent", os.getppid()), ("init", 1)]:
    try:
        say(what, qv.App.Kill(target))
    except ValueError as e:
        say(what, "ValueError: %s" % e)

# By the name of its own interpreter: a helper of that name and what it runs
# end; the script, its parent and init (all python3) are spared, and the
# script itself is still a match.
import subprocess
helper = subprocess.Popen([sys.executable, "-c", "import subprocess, sys, time; "
                           "print(subprocess.Popen(['sleep', '1000']).pid, flush=True); time.sleep(1000)"],
                          stdout=subprocess.PIPE)
helper_child = int(helper.stdout.readline())
ended = qv.App.Kill("python3")
helper.wait()
try:
    helper_child_alive = parent_and_state(helper_child)[1] not in "ZX"
except FileNotFoundError:
    helper_child_alive = False
say("init by name", [ended, helper.returncode, helper_child_alive])
say("init's orphan", parent_and_state(orphan))
"""

OWN = r"process \d+ \(python3\) is this script's own process; nothing was ended"
INIT = (r"process 1 \(python3\) is init, which every process runs under: ending it would end them all; "
        r"nothing was ended")
EXPECTED = [
    ("the window's pid", 1),  # as this namespace numbers it: the server's numbers are not its own
    ("a thread's id", [False, True]),
    ("pid 0", "ValueError: Kill processName pid must > 0"),
    ("a negative pid", "ValueError: Kill processName pid must > 0"),
    ("its own pid", "ValueError: " + OWN),
    ("its own pid as text", "ValueError: " + OWN),
    ("its parent", r"ValueError: process \d+ \(python3\) runs this script \(the script is one of the processes "
                   r"below it\): ending it would end the script; nothing was ended"),
    ("init", "ValueError: " + INIT),
    ("init by name", [False, -9, False]),  # the helper killed, its child gone with it
    ("init's orphan", [1, "S"]),  # still under init, still alive
]


def test_kill_refuses_init_itself_and_its_parent_inside_a_namespace(sandboxed, tmp_path):
    app = sandboxed(accessible=False)
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    run = subprocess.run(["/usr/bin/nsenter", "--target", str(app.pid), "--pid", "--mount",
                          PYTHON, "-c", OUTER, PYTHON, "-c", INSIDE, app.title, str(tmp_path)],
                         env=env, capture_output=True, text=True, timeout=120)
    seen = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("[")]
    assert len(seen) == len(EXPECTED), (seen, run.stderr)
    for (what, answer), (expected_what, expected) in zip(seen, EXPECTED):
        assert what == expected_what
        if isinstance(expected, str):
            assert re.fullmatch(expected, answer), (what, answer)
        else:
            assert answer == expected, what
    # Nothing was signalled: the namespace's init and the script's parent
    # lived on, and so did init's orphan (above).
    assert app.alive()
    assert run.returncode == 0, run.stderr
