"""Engine waits leave the interpreter free, and Ctrl-C ends a lookup."""
import contextlib
import select
import signal
import subprocess
import threading
import time

from conftest import PROGRAM_START, PYTHON, PYTHONPATH
from form_app_helpers import busy_window_manager, xview  # noqa: F401


def test_engine_waits_release_the_interpreter(qv):
    uia = qv._pb.uia
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = len(ticks)
        assert uia.WindowControl(searchDepth=1, Name="never there").Exists(1, 0.2) is False
        assert len(ticks) - before > 10
    finally:
        stop.set()
        counter.join()


def line_of(process):
    """The child's next line, waited for as long as a program's start at the most: a child that never writes it
    fails the test with what it wrote to its standard error, instead of holding the job up."""
    if not select.select([process.stdout], [], [], PROGRAM_START)[0]:
        process.kill()
        raise AssertionError("the child wrote no line in %d s: %s" % (PROGRAM_START, process.communicate()[1]))
    return process.stdout.readline()


def interrupted(code, tmp_path, when_ready=None):
    """Runs `code`, which prints "waiting" as it starts to wait, and ends it
    with Ctrl-C. With `when_ready`, the code prints "ready" and reads a line
    first; `when_ready` is the context in which it goes on."""
    env = {"PYTHONPATH": PYTHONPATH, "XDG_RUNTIME_DIR": str(tmp_path)}
    import os
    env = dict(os.environ, **env)
    process = subprocess.Popen([PYTHON, "-c", code], cwd=str(tmp_path), env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
    if when_ready:
        assert line_of(process).strip() == "ready"
    with when_ready or contextlib.nullcontext():
        if when_ready:
            process.stdin.write("\n")
            process.stdin.flush()
        assert line_of(process).strip() == "waiting"
        time.sleep(0.5)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=20)
    return process.returncode, err


def test_ctrl_c_ends_a_lookup_in_its_sleep(tmp_path):
    code = ("import qvrpa.qvworker as q\nprint('waiting', flush=True)\n"
            "q._pb.FindElement('<never>', searchDelay=600000)\n")
    status, err = interrupted(code, tmp_path)
    assert status != 0 and "KeyboardInterrupt" in err


def test_ctrl_c_ends_an_engine_wait(tmp_path):
    code = ("import qvrpa.qvworker as q\nprint('waiting', flush=True)\n"
            "q._pb.uia.WindowControl(searchDepth=1, Name='never there').Exists(600, 0.5)\n")
    status, err = interrupted(code, tmp_path)
    assert status != 0 and "KeyboardInterrupt" in err


def test_ctrl_c_ends_a_window_request_that_waits_for_a_state_never_reached(tmp_path, xview):
    # A window manager that is stopped never answers: the request waits for
    # it as long as asked.
    code = ("import sys, tkinter\nfrom qvrpa import uiautomation as uia\n"
            "root = tkinter.Tk()\nroot.title('stopped manager')\nroot.update()\n"
            "window = uia.WindowControl(searchDepth=1, Name='stopped manager')\nassert window.Exists(10)\n"
            "print('ready', flush=True)\nsys.stdin.readline()\nprint('waiting', flush=True)\n"
            "window.GetTransformPattern().Resize(350, 250, waitTime=600)\n")
    status, err = interrupted(code, tmp_path, busy_window_manager(xview))
    assert status != 0 and "KeyboardInterrupt" in err
