"""Typing while a person drags and drops between windows of another program
(tests/apps/drag_source_app.py, GTK 3). For the length of its drag the
source grabs Escape, space, Return and the arrow keys on the root, and such
a key, the robot's too, drops the drag where the pointer happens to be. So a
call whose text holds such a key raises naming the drag before that key goes
out, with what had been typed, and the person's drag goes on until they let
go; after it the same call types its whole text."""
import os
import subprocess
import threading
import uuid

import pytest
from Xlib import X, display

from conftest import PROGRAM_START, PYTHON, REPO
from form_app_helpers import recorder  # noqa: F401
from uia_helpers import wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
APP = os.path.join(REPO, "tests", "apps", "drag_source_app.py")

# The person's hand: XTest of a client of its own, in a process of its own.
# It answers "done" once the server has each line's input.
HAND = r"""
import sys
from Xlib import X, display
from Xlib.ext import xtest
d = display.Display()
for line in sys.stdin:
    words = line.split()
    if words[0] == "move":
        xtest.fake_input(d, X.MotionNotify, x=int(words[1]), y=int(words[2]))
    else:
        xtest.fake_input(d, X.ButtonPress if words[0] == "press" else X.ButtonRelease, 1)
    d.sync()
    print("done", flush=True)
"""


class Lines:
    """A program's output lines, read as they come."""

    def __init__(self, process):
        self.process = process
        self.lines = []
        threading.Thread(target=lambda: [self.lines.append(line.strip()) for line in process.stdout],
                         daemon=True).start()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class Hand:
    def __init__(self):
        self.process = subprocess.Popen([PYTHON, "-c", HAND], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)

    def do(self, *words):
        self.process.stdin.write(" ".join(map(str, words)) + "\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "done"

    def close(self):
        self.process.stdin.close()
        self.process.wait(30)
        self.process.stdout.close()


def xdnd_owner():
    d = display.Display()
    try:
        return d.get_selection_owner(d.intern_atom("XdndSelection"))
    finally:
        d.close()


@pytest.fixture
def drag_app():
    title = "drag " + uuid.uuid4().hex[:8]
    app = Lines(subprocess.Popen([PYTHON, APP, "--title", title, "--x", "40", "--y", "520"],
                                 stdout=subprocess.PIPE, text=True))
    try:
        assert wait_until(lambda: "ready" in app.lines, PROGRAM_START), app.lines
        source = uia.WindowControl(searchDepth=1, Name=title + " source").ButtonControl(Name="drag me")
        target = uia.WindowControl(searchDepth=1, Name=title + " target").EditControl()
        assert source.Exists(PROGRAM_START) and target.Exists(PROGRAM_START)
        app.source, app.target = source.BoundingRectangle, target.BoundingRectangle
        yield app
    finally:
        app.close()


@pytest.fixture
def person_drag(drag_app):
    """A person's drag from the source's button, held over the target's
    entry with the button down; `release()` drops it there."""
    hand = Hand()
    held = [False]
    try:
        x, y = drag_app.source.xcenter(), drag_app.source.ycenter()
        hand.do("move", x, y)
        hand.do("press")
        held[0] = True
        # Past the toolkit's drag threshold, a step at a time as a hand moves.
        for step in range(1, 21):
            hand.do("move", x + 3 * step, y)
        assert wait_until(lambda: "drag begin" in drag_app.lines, PROGRAM_START), drag_app.lines
        tx, ty = drag_app.target.xcenter(), drag_app.target.ycenter()
        for step in range(1, 11):
            hand.do("move", x + 60 + (tx - x - 60) * step // 10, y + (ty - y) * step // 10)
        assert wait_until(lambda: xdnd_owner() != X.NONE, PROGRAM_START)

        def release():
            hand.do("release")
            held[0] = False

        drag_app.release = release
        yield drag_app
    finally:
        if held[0]:
            hand.do("release")
        hand.close()


def value(entry):
    return entry.GetValuePattern().Value


TEXT = "robot words, with spaces"
# Each call, the field's value once it stopped at the drag (what had been typed
# before the first space), the count its error names, and its value after it.
CALLS = {
    "InputText": (lambda qv, entry: qv.WinKeyboard.InputText(entry, TEXT, simulateType="simulate", **QUICK),
                  "robot", "5 characters", TEXT),
    "Input": (lambda qv, entry: qv.WinKeyboard.Input("a b", simulateType="simulate", **QUICK),
              "a", "1 character", "a b"),
    # A key held down across calls, let go by the next one.
    "Press down": (lambda qv, entry: [qv.WinKeyboard.Press("Space", pressType=kind, simulateType="simulate",
                                                           **QUICK) for kind in ("down", "up")],
                   "", "0 characters", " "),
}


@pytest.mark.parametrize("call", CALLS)
def test_keys_a_persons_drag_would_take_raise_naming_it_and_leave_the_drag_theirs(qv, recorder,  # noqa: F811
                                                                                   person_drag, call):
    typing, stopped, count, whole = CALLS[call]
    entry = recorder.entry
    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    with pytest.raises(Exception, match="drag and drop") as raised:
        typing(qv, entry)
    assert count + " had been typed" in str(raised.value)
    assert wait_until(lambda: value(entry) == stopped), value(entry)
    # The person's drag is still theirs: nothing dropped or cancelled it.
    assert "drag end" not in person_drag.lines
    assert not any(line.startswith("dropped") for line in person_drag.lines)
    person_drag.release()
    assert wait_until(lambda: "drag end" in person_drag.lines, PROGRAM_START), person_drag.lines
    assert wait_until(lambda: "dropped dragged words" in person_drag.lines, PROGRAM_START), person_drag.lines

    qv.WinKeyboard.InputText(entry, "", simulateType="message", **QUICK)
    typing(qv, entry)
    assert wait_until(lambda: value(entry) == whole), value(entry)
