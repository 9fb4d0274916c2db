"""Process commands against real processes: copies of sleep under names of
their own, so that parallel runs never see each other's processes."""
import errno
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest


def wait_for_exec(process, name):
    # A child is ours for a moment after fork; wait until it carries its name.
    for _ in range(500):
        try:
            if open("/proc/%d/comm" % process.pid).read().strip() == name[:15]:
                return
        except FileNotFoundError:
            return
        time.sleep(0.01)


@pytest.fixture
def sleeper(tmp_path):
    """A program of a unique image name and a factory of its processes."""
    name = "qvs%d" % os.getpid()
    program = str(tmp_path / name)
    shutil.copy("/bin/sleep", program)
    started = []

    def start(*args):
        process = subprocess.Popen([program, *(args or ["100"])])
        wait_for_exec(process, name)
        started.append(process)
        return process

    start.name = name
    start.program = program
    yield start
    for process in started:
        process.kill()
        process.wait()


def test_status_by_name_pid_and_state(qv, sleeper):
    process = sleeper()
    cases = [
        (sleeper.name, 0, True),
        (sleeper.name.upper(), 0, True),
        (process.pid, 0, True),
        (str(process.pid), 0, True),
        (" " + str(process.pid), 0, False),     # a blank makes it an image name
        (sleeper.name[:-1] + "*", 0, False),     # no wildcards
        (sleeper.name[:-1], 0, False),           # whole names only
        (sleeper.name, 1, True),
        (sleeper.name, 2, False),
        (sleeper.name, 3, False),
        ("", 0, False),
        (0, 0, False),
        (-1, 0, False),
        ("99999999999", 0, False),
    ]
    for target, status, expected in cases:
        assert qv.App.GetStatus(target, status) is expected, (target, status)
    os.kill(process.pid, signal.SIGSTOP)
    try:
        for _ in range(100):
            if qv.App.GetStatus(sleeper.name, 2):
                break
            time.sleep(0.01)
        assert qv.App.GetStatus(sleeper.name, 2) is True
        assert qv.App.GetStatus(sleeper.name, 1) is False
    finally:
        os.kill(process.pid, signal.SIGCONT)


def test_an_ended_process_is_not_running(qv, sleeper):
    process = sleeper("0.01")
    # Ended but not yet reaped: a zombie does not count.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    assert qv.App.GetStatus(process.pid) is False
    assert qv.App.GetStatus(sleeper.name) is False


def test_kill_by_name_ends_every_process_of_it(qv, sleeper):
    first, second = sleeper(), sleeper()
    other = subprocess.Popen(["sleep", "100"])
    try:
        assert qv.App.Kill(sleeper.name.upper()) is True
        assert first.wait(5) == -signal.SIGKILL and second.wait(5) == -signal.SIGKILL
        assert other.poll() is None
    finally:
        other.kill()
        other.wait()


def test_kill_by_pid_ends_the_process_and_everything_below_it(qv, sleeper, tmp_path):
    # A parent shell with two children of the sleeper's name.
    parent = subprocess.Popen(["/bin/sh", "-c", '"$0" 100 & "$0" 100 & wait', sleeper.program])
    try:
        for _ in range(500):
            children = subprocess.run(["pgrep", "-P", str(parent.pid)], capture_output=True, text=True).stdout.split()
            if len(children) == 2 and qv.App.GetStatus(sleeper.name):
                break
            time.sleep(0.01)
        assert len(children) == 2
        assert qv.App.Kill(str(parent.pid)) is True
        assert parent.wait(5) == -signal.SIGKILL
        # A child caught inside exec takes the signal when the exec ends.
        assert qv.App.WaitProcess(sleeper.name, "close", 5000) is True
    finally:
        parent.kill()
        parent.wait()


def test_kill_of_a_name_that_does_not_run_is_true_at_once(qv, sleeper):
    assert qv.App.Kill(sleeper.name) is True


def test_kill_reports_a_survivor(qv, sleeper, monkeypatch):
    process = sleeper()
    # The engine's signal goes nowhere: the process outlives the watch.
    monkeypatch.setattr(sys.modules["qvrpa.qvworker._native"].system, "kill_process_tree", lambda target: 0)
    assert qv.App.Kill(process.pid) is False
    assert process.poll() is None


def test_wait_process(qv, sleeper):
    assert qv.App.WaitProcess(sleeper.name, "close", 3000) is True
    assert qv.App.WaitProcess(sleeper.name, "open", 0) is False
    assert qv.App.WaitProcess(sleeper.name, "close", -5) is False
    threading.Timer(0.5, sleeper).start()
    assert qv.App.WaitProcess(sleeper.name, "open", 5000) is True
    process = sleeper()
    threading.Timer(0.5, process.kill).start()
    assert qv.App.WaitProcess(str(process.pid), "close", 5000) is True
    process.wait()


def test_run_waits_for_the_exit_code(qv, tmp_path):
    assert qv.App.Run('/bin/sh -c "exit 7"', waitType=2) == 7
    assert qv.App.Run("/bin/true", "2") == 0
    assert qv.App.Run("/bin/sh -c 'kill -9 $$'", "0x2") == -signal.SIGKILL


def test_run_runs_in_the_home_folder_with_the_items_of_the_command_line(qv, tmp_path):
    out = str(tmp_path / "out.txt")
    line = "/bin/sh -c 'pwd > \"$0\"; printf \"%%s\\n\" \"$@\" >> \"$0\"' %s 'a b' \"c\\\"d\" e\\ f $HOME *" % out
    assert qv.App.Run(line, waitType=2, mode=1) == 0
    lines = open(out).read().splitlines()
    assert lines == [os.path.expanduser("~"), "a b", 'c"d', "e f", "$HOME", "*",
                     "--force-renderer-accessibility=complete"]


@pytest.mark.parametrize("mode, status", [(0, 1), (1, 0)])
def test_an_enhanced_start_tells_the_program_that_accessibility_is_on(qv, monkeypatch, mode, status):
    # Chromium's own variable: its tree is exported even where the session's switch is off.
    monkeypatch.delenv("ACCESSIBILITY_ENABLED", raising=False)
    assert qv.App.Run("/bin/sh -c 'test \"$ACCESSIBILITY_ENABLED\" = 1'", waitType=2, mode=mode) == status


def test_run_never_tries_prefixes_of_a_path_with_blanks(qv, tmp_path):
    folder = tmp_path / "my dir"
    folder.mkdir()
    mark = tmp_path / "ran"
    program = folder / "prog"
    program.write_text("#!/bin/sh\necho \"$@\" > %s\n" % mark)
    program.chmod(0o755)
    # Unquoted, the first item is ".../my", which does not exist.
    with pytest.raises(FileNotFoundError) as raised:
        qv.App.Run("%s/my dir/prog" % tmp_path, waitType=2)
    assert raised.value.filename == "%s/my" % tmp_path
    assert not mark.exists()
    assert qv.App.Run('"%s/my dir/prog" x' % tmp_path, waitType=2) == 0
    assert mark.read_text() == "x\n"


def test_run_without_waiting_leaves_no_zombie(qv):
    pid = qv.App.Run("sleep 0.2")
    assert isinstance(pid, int) and qv.App.GetStatus(pid)
    for _ in range(300):
        if not os.path.exists("/proc/%d" % pid):
            break
        time.sleep(0.01)
    assert not os.path.exists("/proc/%d" % pid), "the ended program was reaped"


def test_run_until_ready_returns_for_an_idle_program(qv):
    pid = qv.App.Run("sleep 30", waitType=1)
    try:
        assert qv.App.GetStatus(pid) is True
    finally:
        os.kill(pid, signal.SIGKILL)


def test_run_until_ready_returns_once_a_window_shows(qv):
    app = os.path.join(os.path.dirname(os.path.dirname(__file__)), "apps", "sample_app.py")
    pid = qv.App.Run("/usr/bin/python3 %s --title 'ready check %d'" % (app, os.getpid()), waitType="1")
    try:
        desktop = sys.modules["qvrpa.qvworker._native"].desktop
        assert [w for w in desktop.client_windows() if w["pid"] == pid]
    finally:
        os.kill(pid, signal.SIGKILL)


@pytest.mark.parametrize("program, show, state", [
    ("sample", 3, "_NET_WM_STATE_MAXIMIZED_VERT"), ("sample", 6, "_NET_WM_STATE_HIDDEN"), ("sample", 0, None),
    # A window that names no process of its own: the X server tells whose it is.
    ("xlogo", 3, "_NET_WM_STATE_MAXIMIZED_VERT"),
])
def test_run_puts_the_first_window_in_the_state_asked_for(qv, program, show, state):
    app = os.path.join(os.path.dirname(os.path.dirname(__file__)), "apps", "sample_app.py")
    command = "/usr/bin/python3 %s --title" % app if program == "sample" else "/usr/bin/xlogo -title"
    pid = qv.App.Run("%s 'show %d %d'" % (command, show, os.getpid()), waitType=1, showType=str(show))
    desktop = sys.modules["qvrpa.qvworker._native"].desktop
    try:
        for _ in range(200):
            [window] = [w for w in desktop.client_windows() if w["pid"] == pid] or [None]
            if state is None:
                if window is None or not window["mapped"]:
                    break
            elif window is not None:
                props = subprocess.run(["xprop", "-id", str(window["id"]), "_NET_WM_STATE"],
                                       capture_output=True, text=True).stdout
                if state in props:
                    break
            time.sleep(0.05)
        else:
            pytest.fail("the window never took the state asked for")
    finally:
        os.kill(pid, signal.SIGKILL)


def test_bad_input(qv):
    cases = [
        (lambda: qv.App.GetStatus(1.5), TypeError, "1.5 type should be int or str"),
        (lambda: qv.App.GetStatus("x", "1"), TypeError, "1 type should be int"),
        (lambda: qv.App.GetStatus("x", 5), ValueError, "GetStatus status int must in 0\\1\\2\\3\\4"),
        (lambda: qv.App.GetStatus("x", -1), ValueError, "GetStatus status int must in 0\\1\\2\\3\\4"),
        (lambda: qv.App.Kill(1.5), TypeError, "1.5 type should be int or str"),
        (lambda: qv.App.Kill(0), ValueError, "Kill processName pid must > 0"),
        (lambda: qv.App.Kill(-3), ValueError, "Kill processName pid must > 0"),
        (lambda: qv.App.Kill("0"), ValueError, "Kill processName pid must > 0"),
        (lambda: qv.App.WaitProcess(12), TypeError, "12 type should be str"),
        (lambda: qv.App.WaitProcess("x", None), TypeError, "None type should be str"),
        (lambda: qv.App.WaitProcess("x", "opened"), ValueError,
         '"opened" is wrong,it can only be "open" or "close"'),
        (lambda: qv.App.WaitProcess("x", "open", 1.0), TypeError, "1.0 type should be int"),
        (lambda: qv.App.Run(None), TypeError, "None type should be str"),
        (lambda: qv.App.Run("x", 1.0), TypeError, "1.0 type should be int or str"),
        (lambda: qv.App.Run("x", 0, 1.0), TypeError, "1.0 type should be int or str"),
        (lambda: qv.App.Run("x", 0, 1, "0"), TypeError, "0 type should be int"),
        (lambda: qv.App.Run(""), ValueError, "Run exePath is empty"),
        (lambda: qv.App.Run("x", "one"), ValueError, "Run waitType is InvalidValue"),
        (lambda: qv.App.Run("x", "3"), ValueError, "Run waitType str is only 0 or 1 or 2"),
        (lambda: qv.App.Run("x", 3), ValueError, "Run waitType int is only 0 or 1 or 2"),
        (lambda: qv.App.Run("x", 0, "big"), ValueError, "Run showType is InvalidValue"),
        (lambda: qv.App.Run("x", 0, "-1"), ValueError, "Run showType str must >= 0"),
        (lambda: qv.App.Run("x", 0, -1), ValueError, "Run showType int must >= 0"),
        (lambda: qv.App.Run("x", 0, 1, 2), ValueError, "mode must be 0 or 1"),
    ]
    for call, kind, text in cases:
        with pytest.raises(kind) as caught:
            call()
        assert str(caught.value) == text


def test_run_of_a_blank_or_unclosed_command_line_fails_clearly(qv, tmp_path):
    with pytest.raises(ValueError, match="names no program"):
        qv.App.Run("   ")
    with pytest.raises(ValueError, match="never closed"):
        qv.App.Run('"/bin/true')
    # A program that cannot start raises the system's own error, naming it.
    plain = tmp_path / "plain.txt"
    plain.write_text("echo never\n")
    for line, kind, code in [("/no/such/program", FileNotFoundError, errno.ENOENT),
                             ("no-such-program-on-the-path --x", FileNotFoundError, errno.ENOENT),
                             (str(plain), PermissionError, errno.EACCES),
                             (str(tmp_path), PermissionError, errno.EACCES)]:
        with pytest.raises(OSError) as raised:
            qv.App.Run(line, waitType=2)
        program = line.split()[0]
        assert type(raised.value) is kind
        assert (raised.value.errno, raised.value.strerror, raised.value.filename) == (code, os.strerror(code), program)
        assert str(raised.value) == "[Errno %d] %s: %r" % (code, os.strerror(code), program)
