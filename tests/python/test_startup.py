"""The package start-up, each case in a fresh interpreter."""
import base64
import json
import os
import re
import struct
import subprocess

import pytest

from conftest import PYTHON, PYTHONPATH, accessibility_switch, run_python

FACTS = r"""
import json, sys, threading
from qvrpa.qvworker import *
import qvrpa.qvworker as q
names = sorted(k for k in globals() if not k.startswith("__") and k not in ("json", "sys", "threading", "q"))
print(json.dumps({
    "names": names,
    "all": q.__all__,
    "gone": [n for n in ("checkSameProcess", "CRL", "A11Y", "sys", "os", "GetSystemMetrics", "GetDC", "GetDeviceCaps",
                         "DESKTOPHORZRES", "_excel", "_win", "_web", "_other", "LOGO_BASE64", "ensure_root")
             if hasattr(q, n)],
    "kept": [n for n in ("_pb", "qvcore", "PROCESS_NAME") if hasattr(q, n)],
    "version": q._version,
    "ratio_type": type(q._qvrpa_screen_zoom_ratio).__name__,
    "same_config": q.UIACONFIG is q._pb.UIACONFIG,
    "config": list(q.UIACONFIG.items()),
    "global": q.GLOBAL,
    "icon": q.Dialog._icon_base64.decode() if isinstance(q.Dialog._icon_base64, bytes) else None,
    "root_hidden": q.Dialog._root.state() == "withdrawn",
    "status_text": q.PrintToScreen._label_text,
    "status_threads": [t.name for t in threading.enumerate() if t.name == "OverlayStrip"],
    "process_name": q.PROCESS_NAME,
}))
"""

EXPORTS = ["GLOBAL", "UIACONFIG", "App", "Clipboard", "Excel", "Image", "PrintToScreen", "Window", "WinMouse",
           "WinKeyboard", "WinElement", "Web", "Mail", "HTTP", "INI", "Dialog", "Log", "File", "Path", "Time",
           "Credential", "retry", "_version", "_qvrpa_screen_zoom_ratio"]


def test_import_runs_the_whole_start_up(tmp_path):
    done = run_python(FACTS, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    facts = json.loads(done.stdout.strip().splitlines()[-1])
    assert facts["all"] == EXPORTS
    assert facts["names"] == sorted(EXPORTS)
    assert facts["gone"] == []
    assert facts["kept"] == ["_pb", "qvcore", "PROCESS_NAME"]
    assert facts["version"] == "1.3.2.3"
    assert facts["ratio_type"] == "float"
    assert facts["same_config"] is True
    assert facts["config"] == [["uiaMaxSearchSeconds", 1], ["noResponseTimeoutSeconds", 60],
                               ["processName", None], ["printToStdout", False], ["qvTargetStrDebug", False]]
    assert facts["global"] == {}
    assert facts["root_hidden"] is True
    assert facts["status_text"] == "Running"
    assert facts["status_threads"] == ["OverlayStrip"]
    assert facts["process_name"] == "python3"
    png = base64.b64decode(facts["icon"])
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
    assert (width, height, depth, colour) == (64, 64, 8, 6)


def record_path(runtime):
    return os.path.join(runtime, "qvrpa_running_status.json")


@pytest.fixture
def other_python():
    """A live process whose image name is python3, like the importer's."""
    process = subprocess.Popen([PYTHON, "-c", "import time; time.sleep(120)"])
    yield process
    process.kill()
    process.wait()


def test_import_turns_the_accessibility_switch_on(tmp_path):
    # Chromium started afterwards exports its elements only with the switch on.
    try:
        assert accessibility_switch(False) is False
        done = run_python("import qvrpa.qvworker", tmp_path, tmp_path)
        assert done.returncode == 0, done.stderr
        assert accessibility_switch() is True
    finally:
        accessibility_switch(True)


def test_guard_ends_a_second_robot(tmp_path, other_python):
    with open(record_path(tmp_path), "w") as f:
        json.dump({"pid": other_python.pid, "name": "python3"}, f)
    before = open(record_path(tmp_path)).read()
    with open(tmp_path / "@AutomationLog.txt", "wb") as log:
        log.truncate(10485761)
    done = run_python("import qvrpa.qvworker\nprint('imported')", tmp_path, tmp_path)
    assert done.returncode == 0
    assert done.stdout == "The application is runing.\n"
    assert open(record_path(tmp_path)).read() == before
    # Nothing after the guard ran: the log was not rotated.
    assert os.path.getsize(tmp_path / "@AutomationLog.txt") == 10485761


@pytest.mark.parametrize("content", [
    None,                                   # no record
    "",                                     # empty
    "not json",                             # corrupt
    "{}",                                   # members missing
    '{"pid": "%(pid)s", "name": "python3"}',  # pid as text
    '{"pid": %(pid)s, "name": "Python3"}',  # other letter case
    '{"pid": %(pid)s, "name": "sleep"}',    # live id under another image name
    '{"pid": 999999999, "name": "python3"}',  # gone
])
def test_guard_records_the_current_process(tmp_path, other_python, content):
    if content is not None:
        with open(record_path(tmp_path), "w") as f:
            f.write(content % {"pid": other_python.pid})
    done = run_python(PID_AND_START, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    pid, start = done.stdout.split()[-2:]
    with open("/proc/sys/kernel/random/boot_id") as boot:
        boot_id = boot.read().strip()
    assert open(record_path(tmp_path)).read() == \
        '{"pid": %s, "name": "python3", "start": %s, "boot": "%s"}' % (pid, start, boot_id)


# The importer's pid and start (clock ticks after boot).
PID_AND_START = """
import os, qvrpa.qvworker
with open("/proc/self/stat") as stat:
    print(os.getpid(), stat.read().rsplit(")", 1)[1].split()[19])
"""


def test_guard_ends_a_second_robot_while_the_first_runs(tmp_path):
    first = subprocess.Popen([PYTHON, "-c", "import qvrpa.qvworker, sys\nprint('ready', flush=True)\nsys.stdin.read()"],
                             cwd=str(tmp_path), env=dict(os.environ, PYTHONPATH=PYTHONPATH,
                                                         XDG_RUNTIME_DIR=str(tmp_path)),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert first.stdout.readline() == "ready\n"
        done = run_python("import qvrpa.qvworker\nprint('imported')", tmp_path, tmp_path)
        assert (done.returncode, done.stdout) == (0, "The application is runing.\n")
    finally:
        first.stdin.close()
        first.wait()


# Loads the engine, says so, waits for the go file, then imports the package
# and says whether it passed the guard; one that passed stays until its input
# ends.
AT_THE_GO = """
import os, sys, time
from qvrpa._engine import native
native()
print("ready", flush=True)
while not os.path.exists(sys.argv[1]):
    time.sleep(0.001)
import qvrpa.qvworker
print("passed", flush=True)
sys.stdin.read()
"""


def test_guard_lets_one_of_the_scripts_started_at_once_through(tmp_path):
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    for turn in range(3):
        go = tmp_path / ("go-%d" % turn)
        scripts = [subprocess.Popen([PYTHON, "-c", AT_THE_GO, str(go)], cwd=str(tmp_path), env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True) for _ in range(10)]
        try:
            assert [s.stdout.readline() for s in scripts] == ["ready\n"] * 10
            go.touch()
            said = [s.stdout.readline() for s in scripts]
            assert sorted(said) == ["The application is runing.\n"] * 9 + ["passed\n"], (turn, said)
            passed = scripts[said.index("passed\n")]
            assert json.load(open(record_path(tmp_path)))["pid"] == passed.pid
        finally:
            for s in scripts:
                s.stdin.close()
                s.wait(timeout=60)
        assert [s.returncode for s in scripts] == [0] * 10


# Runs the importer in a PID namespace of its own, as a container does:
# after a sleeping python3 of its own when told "busy".
IN_A_NAMESPACE = """
import subprocess, sys
sleeper = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"]) if sys.argv[1] == "busy" else None
done = subprocess.run([sys.executable, "-c", sys.argv[2]])
if sleeper:
    sleeper.kill()
sys.exit(done.returncode)
"""


def test_guard_takes_an_earlier_run_whose_pid_came_again_for_gone(tmp_path):
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    # Pids come from 1 in each namespace: the importer is 2, then 2 again
    # (the record names the importer itself), then 3 while the record's 2 is
    # another python3, one that started after the record was made.
    for before, pid in [("idle", 2), ("idle", 2), ("busy", 3)]:
        done = subprocess.run(["/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                               PYTHON, "-c", IN_A_NAMESPACE, before, PID_AND_START],
                              cwd=str(tmp_path), env=env, capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        assert done.stdout.split()[0] == str(pid), (before, done.stdout)
        assert json.load(open(record_path(tmp_path)))["pid"] == pid


def test_guard_in_a_namespace_that_kept_the_machines_proc(tmp_path):
    # Pids come from 1 in the namespace while /proc shows the machine's
    # numbers: the record goes by /proc's, so a later run is let through
    # instead of taking the machine's process of its number for an earlier run.
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    for _ in range(2):
        done = subprocess.run(["/usr/bin/unshare", "--pid", "--fork", "--kill-child", PYTHON, "-c", IN_A_NAMESPACE,
                               "idle", "import os, qvrpa.qvworker\nprint(os.getpid(), os.readlink('/proc/self'))"],
                              cwd=str(tmp_path), env=env, capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        own, in_proc = done.stdout.split()
        assert own == "2" and json.load(open(record_path(tmp_path)))["pid"] == int(in_proc), done.stdout


@pytest.mark.parametrize("size, rotated", [(10485760, False), (10485761, True)])
def test_log_rotation(tmp_path, size, rotated):
    with open(tmp_path / "@AutomationLog.txt", "wb") as log:
        log.truncate(size)
    done = run_python("import qvrpa.qvworker", tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    stamped = [n for n in os.listdir(tmp_path) if re.fullmatch(r"@AutomationLog\.txt\.\d{14}", n)]
    if rotated:
        assert len(stamped) == 1
        assert os.path.getsize(tmp_path / stamped[0]) == size
        assert os.path.getsize(tmp_path / "@AutomationLog.txt") == 0
    else:
        assert stamped == []
        assert os.path.getsize(tmp_path / "@AutomationLog.txt") == size


def test_rotation_never_replaces_an_earlier_rotation(tmp_path):
    """A rotation within the same second finds its name taken and leaves the log alone."""
    with open(tmp_path / "@AutomationLog.txt", "wb") as log:
        log.truncate(10485761)
    code = ("import time, os\n"
            "stamp = time.strftime('%Y%m%d%H%M%S', time.localtime())\n"
            "for s in range(-1, 60):\n"
            "    t = time.strftime('%Y%m%d%H%M%S', time.localtime(time.time() + s))\n"
            "    open('@AutomationLog.txt.' + t, 'w').write('earlier')\n"
            "import qvrpa.qvworker\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    assert os.path.getsize(tmp_path / "@AutomationLog.txt") == 10485761
    stamped = [n for n in os.listdir(tmp_path) if n.startswith("@AutomationLog.txt.")]
    assert all(open(tmp_path / n).read() == "earlier" for n in stamped)


def test_rotation_follows_the_current_folder(tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    with open(tmp_path / "@AutomationLog.txt", "wb") as log:
        log.truncate(10485761)
    done = run_python("import qvrpa.qvworker", elsewhere, tmp_path)
    assert done.returncode == 0, done.stderr
    assert os.path.getsize(tmp_path / "@AutomationLog.txt") == 10485761
    assert not os.path.exists(elsewhere / "@AutomationLog.txt")


def test_a_status_line_that_cannot_start_fails_the_import(tmp_path):
    code = ("import threading, tkinter\n"
            "real = tkinter.Tk\n"
            "def tk(*args, **kwargs):\n"
            "    if threading.current_thread().name == 'OverlayStrip':\n"
            "        raise RuntimeError('no screen for the strip')\n"
            "    return real(*args, **kwargs)\n"
            "tkinter.Tk = tk\n"
            "import qvrpa.qvworker\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 1
    assert "RuntimeError: the status line cannot start: no screen for the strip" in done.stderr


def test_a_bad_icon_is_reported_and_the_root_still_made(tmp_path):
    code = ("import qvrpa.qvworker, sys\n"
            "other = sys.modules['qvrpa.qvworker._other']\n"
            "other.Dialog._root.destroy()\n"
            "other.Dialog._icon_base64 = b'bm90IGFuIGltYWdl'\n"
            "other.ensure_root()\n"
            "print(other.Dialog._root.winfo_exists(), other.Dialog._root.state())\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    first, second = done.stdout.splitlines()
    assert first.startswith("设置图标失败： ") and len(first) > len("设置图标失败： ")
    assert second == "1 withdrawn"
