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
from form_app_helpers import recorder, xview  # noqa: F401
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


def started_drag_app(target_kind="target", *options):
    """The drag app, its source's button and its target's window and entry."""
    title = "drag " + uuid.uuid4().hex[:8]
    app = Lines(subprocess.Popen([PYTHON, APP, "--title", title, "--x", "40", "--y", "520", *options],
                                 stdout=subprocess.PIPE, text=True))
    try:
        assert wait_until(lambda: "ready" in app.lines, PROGRAM_START), app.lines
        source = uia.WindowControl(searchDepth=1, Name=title + " source").ButtonControl(Name="drag me")
        app.window = uia.WindowControl(searchDepth=1, Name=title + " " + target_kind)
        app.entry = app.window.EditControl()
        assert source.Exists(PROGRAM_START) and app.entry.Exists(PROGRAM_START)
        app.source, app.target = source.BoundingRectangle, app.entry.BoundingRectangle
    except BaseException:
        app.close()
        raise
    return app


@pytest.fixture
def drag_app():
    app = started_drag_app()
    yield app
    app.close()


def drag_over_target(hand, drag_app):
    """A person's drag from the source's button to the target's entry, held there with the button down."""
    x, y = drag_app.source.xcenter(), drag_app.source.ycenter()
    hand.do("move", x, y)
    hand.do("press")
    # Past the toolkit's drag threshold, a step at a time as a hand moves.
    for step in range(1, 21):
        hand.do("move", x + 3 * step, y)
    assert wait_until(lambda: "drag begin" in drag_app.lines, PROGRAM_START), drag_app.lines
    tx, ty = drag_app.target.xcenter(), drag_app.target.ycenter()
    for step in range(1, 11):
        hand.do("move", x + 60 + (tx - x - 60) * step // 10, y + (ty - y) * step // 10)
    assert wait_until(lambda: xdnd_owner() != X.NONE, PROGRAM_START)
    assert wait_until(lambda: "over entry" in drag_app.lines, PROGRAM_START), drag_app.lines


@pytest.fixture
def person_drag(drag_app):
    """A person's drag from the source's button, held over the target's
    entry with the button down; `release()` drops it there."""
    hand = Hand()
    held = [False]
    try:
        held[0] = True
        drag_over_target(hand, drag_app)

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


def shown_popups(view, pid):
    """The popups of the process `pid` that show on the screen: GTK 3 keeps windows of a drag's own mapped
    beyond the screen's edge after the drop."""
    screen = view.display.screen()
    width, height = screen.width_in_pixels, screen.height_in_pixels
    return [r for r in view.popup_rects(pid) if r[0] < width and r[1] < height and r[0] + r[2] > 0
            and r[1] + r[3] > 0]


def test_a_press_on_a_dialogs_button_beside_a_context_menu_after_a_drop_reaches_the_button(qv, xview):  # noqa: F811
    """After a drag and drop GTK 3 leaves windows of the drag's mapped off the screen: they are no popups that
    Escape closes, so the menu opened since is closed by one Escape, and the dialog's Apply gets the press rather
    than a second Escape, which the dialog takes for Cancel."""
    app = started_drag_app("dialog", "--dialog")
    hand = Hand()
    try:
        drag_over_target(hand, app)
        hand.do("release")
        assert wait_until(lambda: "dropped dragged words" in app.lines and "drag end" in app.lines,
                          PROGRAM_START), app.lines
        assert wait_until(lambda: value(app.entry) == "dragged words"), value(app.entry)
        pid = app.process.pid
        assert not shown_popups(xview, pid)
        qv.WinMouse.Action(app.entry, button="right", **QUICK)
        assert wait_until(lambda: shown_popups(xview, pid), PROGRAM_START), "the context menu did not open"
        qv.WinMouse.Action(app.window.ButtonControl(Name="Apply"), **QUICK)
        assert wait_until(lambda: "response apply" in app.lines), app.lines
        assert "response cancel" not in app.lines
        assert not shown_popups(xview, pid), "the context menu stayed open"
    finally:
        hand.close()
        app.close()
