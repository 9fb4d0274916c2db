"""Engine waits leave the interpreter free, and Ctrl-C ends a lookup."""
import signal
import subprocess
import threading
import time

from conftest import PYTHON, PYTHONPATH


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


def interrupted(code, tmp_path):
    env = {"PYTHONPATH": PYTHONPATH, "XDG_RUNTIME_DIR": str(tmp_path)}
    import os
    env = dict(os.environ, **env)
    process = subprocess.Popen([PYTHON, "-c", code], cwd=str(tmp_path), env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    assert process.stdout.readline().strip() == "waiting"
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


def test_ctrl_c_ends_a_window_request_that_waits_for_a_state_never_reached(tmp_path):
    # The window manager keeps the window at its least size: a resize below it
    # is never carried out, and the request waits for it as long as asked.
    code = ("import tkinter\nfrom qvrpa import uiautomation as uia\n"
            "root = tkinter.Tk()\nroot.title('least size')\nroot.minsize(400, 300)\nroot.update()\n"
            "window = uia.WindowControl(searchDepth=1, Name='least size')\nassert window.Exists(10)\n"
            "print('waiting', flush=True)\n"
            "window.GetTransformPattern().Resize(50, 50, waitTime=600)\n")
    status, err = interrupted(code, tmp_path)
    assert status != 0 and "KeyboardInterrupt" in err
