"""Clipboard text: round trips with another program (xclip) over the X11
CLIPBOARD, large texts in INCR pieces, and the argument checks."""
import os
import subprocess
import sys
import textwrap

import pytest

from Xlib import X, display

from clipboard_helpers import XclipOwner, xclip_read
from conftest import PYTHONPATH
from uia_helpers import wait_until


@pytest.fixture
def Clipboard(qv):
    return qv.Clipboard


TEXTS = ["plain ascii", "中文剪贴板 テキスト 한국어", "émoji 😀 and ß", "two\r\nlines\n", " "]


@pytest.mark.parametrize("text", TEXTS)
def test_text_both_ways_with_another_program(Clipboard, text):
    assert Clipboard.SetText(text) is True
    # The call has returned; the engine's thread still serves the text.
    assert xclip_read().decode() == text
    assert Clipboard.GetText() == text
    with XclipOwner(text[::-1].encode()):
        assert Clipboard.GetText() == text[::-1]


def test_large_text_goes_in_pieces_both_ways(Clipboard):
    text = "".join("line %d 中文 %s\n" % (i, "x" * (i % 50)) for i in range(120000))
    assert len(text.encode()) > 4_000_000
    assert Clipboard.SetText(text) is True
    assert xclip_read().decode() == text
    assert Clipboard.GetText() == text
    other = text.upper().encode()
    with XclipOwner(other):
        assert Clipboard.GetText().encode() == other


def test_other_forms_of_the_text(Clipboard):
    assert Clipboard.SetText("Grüße 中") is True
    targets = xclip_read("TARGETS").decode().split()
    assert {"TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT", "STRING", "text/plain;charset=utf-8"} <= set(targets)
    assert xclip_read("STRING") == "Grüße ?".encode("latin-1")  # STRING is Latin-1 by its definition
    assert xclip_read("text/plain;charset=utf-8").decode() == "Grüße 中"
    assert xclip_read("image/png") is None


def test_latin1_text_of_another_program(Clipboard):
    with XclipOwner("café".encode("latin-1"), target="STRING"):
        assert Clipboard.GetText() == "café"


def test_another_program_taking_the_clipboard(Clipboard):
    assert Clipboard.SetText("ours") is True
    with XclipOwner(b"theirs"):
        assert Clipboard.GetText() == "theirs"
        assert xclip_read().decode() == "theirs"
    # The other program is gone, and so is the clipboard's content: ours is
    # not brought back.
    assert Clipboard.GetText() == ""
    assert Clipboard.SetText("ours again") is True
    assert xclip_read().decode() == "ours again"


def test_without_argument_the_text_becomes_empty(Clipboard):
    assert Clipboard.SetText("something") is True
    assert Clipboard.SetText() is True
    assert xclip_read() == b""
    assert Clipboard.GetText() == ""


@pytest.mark.parametrize("value, message", [(5, "5 type should be str"), (None, "None type should be str"),
                                            (b"x", "b'x' type should be str")])
def test_text_argument_check_leaves_the_clipboard_alone(Clipboard, value, message):
    assert Clipboard.SetText("kept") is True
    with pytest.raises(TypeError) as err:
        Clipboard.SetText(value)
    assert str(err.value) == message
    assert Clipboard.GetText() == "kept"


HUNG_OWNER = textwrap.dedent("""
    import sys
    from Xlib import display, X
    d = display.Display()
    w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    w.set_selection_owner(d.intern_atom("CLIPBOARD"), X.CurrentTime)
    d.sync()
    print("owner", flush=True)
    sys.stdin.readline()  # never answers a request
""")


def test_an_owner_that_never_answers_gives_an_empty_text(Clipboard):
    owner = subprocess.Popen([sys.executable, "-c", HUNG_OWNER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
    try:
        assert owner.stdout.readline().strip() == "owner"
        assert Clipboard.GetText() == ""  # five tries, each given up
    finally:
        owner.kill()
        owner.wait()
        owner.stdout.close()
        owner.stdin.close()


def test_a_process_serves_its_text_until_it_ends(tmp_path):
    code = "import sys, qvrpa.qvworker as q; print(q.Clipboard.SetText('from a script 中'), flush=True); sys.stdin.readline()"
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    script = subprocess.Popen([sys.executable, "-c", code], cwd=str(tmp_path), env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        assert script.stdout.readline().strip() == "True"
        assert xclip_read().decode() == "from a script 中"
    finally:
        script.stdin.close()
        assert script.wait(timeout=60) == 0
        script.stdout.close()
    assert xclip_read() is None  # no owner left



# A script that sets the clipboard and then forks a worker the way
# multiprocessing does by default (without exec); the worker takes the
# clipboard itself when asked to, and sleeps.
FORKING_SCRIPT = textwrap.dedent("""
    import multiprocessing
    import os
    import sys
    import time
    import qvrpa.qvworker as q
    print(q.Clipboard.SetText("from the script"), flush=True)
    def work(takes):
        if takes:
            print(q.Clipboard.SetText("from its worker"), flush=True)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        time.sleep(60)
    worker = multiprocessing.get_context("fork").Process(target=work, args=(sys.argv[1] == "takes",))
    worker.start()
    print(worker.pid, flush=True)
    sys.stdin.readline()
""")


def clipboard_owner():
    conn = display.Display()
    try:
        owner = conn.get_selection_owner(conn.intern_atom("CLIPBOARD"))
        return getattr(owner, "id", owner)
    finally:
        conn.close()


@pytest.mark.parametrize("worker", ["takes", "sleeps"])
def test_a_forked_worker_has_a_clipboard_of_its_own(tmp_path, worker):
    """It shares none of the script's: it serves what it sets itself, and the
    script's text ends with the script, not with the worker that outlives it."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    script = subprocess.Popen([sys.executable, "-c", FORKING_SCRIPT, worker], cwd=str(tmp_path), env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    pid = None
    try:
        assert script.stdout.readline().strip() == "True"
        # The worker's answer may come before its pid, which the script prints once the fork has returned.
        lines = [script.stdout.readline().strip() for _ in range(2 if worker == "takes" else 1)]
        pid = int(next(line for line in lines if line != "True"))
        if worker == "takes":
            assert "True" in lines
            assert xclip_read().decode() == "from its worker"
        else:
            script.kill()
            script.wait()
            # An owner left behind would leave every program that pastes
            # waiting for an answer.
            assert wait_until(lambda: clipboard_owner() == X.NONE, 5)
    finally:
        if pid is not None:
            os.kill(pid, 9)
        script.kill()
        script.wait()
        script.stdout.close()
        script.stdin.close()
