#!/usr/bin/python3
"""Click delivery after typing characters the keyboard lacks: a
`WinKeyboard.InputText` of 40 distinct CJK characters into a GTK entry, then
a real click (the one `WinMouse.Action` makes) on a button of the same
window, under the desktop's own window manager in its own locale. Every
keymap change the typing makes has the window manager reload its keyboard,
and it holds the clicks it grabs until it has caught up. Times each click
from its start until the window reports it clicked, against the same click
with no typing before it (the peer), and prints the keymap changes the
typing announced.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/click_after_typing.py
"""
import os
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "python"))
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from Xlib import X, display  # noqa: E402

from qvrpa import qvworker as qv  # noqa: E402
from qvrpa import uiautomation as uia  # noqa: E402
from recorder_helpers import Recorder  # noqa: E402
from timing import report, seconds_text, timed  # noqa: E402

ROUNDS = 5
CJK = "".join(chr(0x4E00 + 7 * i) for i in range(40))
GOAL_SECONDS = 0.1
QUICK = {"delayBefore": 0, "delayAfter": 0}


def keymap_changes(watch):
    watch.sync()
    changes = 0
    while watch.pending_events():
        event = watch.next_event()
        changes += event.type == X.MappingNotify and event.request == X.MappingKeyboard
    return changes


def main():
    recorder = Recorder("click bench " + uuid.uuid4().hex[:8])
    watch = display.Display()
    try:
        window = uia.WindowControl(searchDepth=1, Name=recorder.title)
        if not window.Exists(10):
            sys.exit("the recorder window is not on the accessibility bus")
        entry = window.EditControl(AutomationId="entry")
        button = window.ButtonControl(AutomationId="button")
        window.SetActive()
        changes = []

        x, y = button.BoundingRectangle.xcenter(), button.BoundingRectangle.ycenter()

        def click_arrives():
            recorder.clear()
            uia.Click(x, y, waitTime=0)
            while not recorder.events("clicked"):
                time.sleep(0.001)

        def type_first():
            keymap_changes(watch)
            qv.WinKeyboard.InputText(entry, CJK, simulateType="simulate", **QUICK)
            changes.append(keymap_changes(watch))

        def settle():
            # No backlog left from the round before.
            time.sleep(1.0)

        peer, _ = timed(click_arrives, rounds=ROUNDS, before=settle)
        ours, _ = timed(click_arrives, rounds=ROUNDS, pick=max, before=type_first)
        print("keymap changes announced per %d-character call: %s (a change of several keycodes is "
              "announced for the core keyboard and for XTest's)" % (len(CJK), changes))
        report("click after %d CJK characters typed, worst of %d" % (len(CJK), ROUNDS),
               ("after typing", ours), ("no typing before, best", peer))
        met = ours <= GOAL_SECONDS
        print("click delivered %s after typing (goal %s: %s)"
              % (seconds_text(ours), seconds_text(GOAL_SECONDS), "met" if met else "NOT MET"))
        return 0 if met else 1
    finally:
        watch.close()
        recorder.close()


if __name__ == "__main__":
    sys.exit(main())
