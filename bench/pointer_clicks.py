#!/usr/bin/python3
"""The cost of a real click: `uia.Click` at points of a GTK pad (each the
move there, the press and the release sent whole under a server grab, the
pointer read inside it, after a look for buttons that others hold and for
another program's grab) against
xdotool's `mousemove X Y click 1` for the same points, chained in
one xdotool process. Each side is timed from its first click until the pad has
reported the last press. With --peer NAME=CHECKOUT[:BUILD] the same clicks
of another checkout's engine are timed too, in an interpreter of its own.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/pointer_clicks.py
    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/pointer_clicks.py --peer before=/tmp/old
"""
import argparse
import json
import os
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402


def points_in(rect_text, calls):
    left, top = (int(v) for v in rect_text.split(","))
    return [(left + 20 + 11 * (i % 30), top + 20 + 5 * (i % 30)) for i in range(calls)]


def measure(rect_text, calls):
    """One side's clicks, in this interpreter: prints their seconds as JSON."""
    from qvrpa import uiautomation as uia
    points = points_in(rect_text, calls)
    started = time.perf_counter()
    for x, y in points:
        uia.Click(x, y, waitTime=0)
    print(json.dumps({"seconds": time.perf_counter() - started}))


def main():
    parser = argparse.ArgumentParser()
    add_pair_options(parser, pairs=3, calls=200)
    parser.add_argument("--measure", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        measure(args.measure, args.calls)
        return
    say_trees(args.peer)

    # This side's clicks run with this tree's package; a measuring side has its own.
    sys.path.insert(0, os.path.join(REPO, "python"))
    from recorder_helpers import Recorder
    from qvrpa import uiautomation as uia
    recorder = Recorder("click bench " + uuid.uuid4().hex[:8])
    try:
        window = uia.WindowControl(searchDepth=1, Name=recorder.title)
        if not window.Exists(10):
            sys.exit("the recorder window is not on the accessibility bus")
        pad = window.PaneControl(AutomationId="pad")
        window.SetActive()
        rect = pad.BoundingRectangle
        rect_text = "%d,%d" % (rect.left, rect.top)
        points = points_in(rect_text, args.calls)

        def received():
            deadline = time.monotonic() + 20
            while len(recorder.events("button-release")) < args.calls:
                if time.monotonic() > deadline:
                    sys.exit("the pad reported %d of %d clicks" % (len(recorder.events("button-release")), args.calls))
                time.sleep(0.001)

        def ours():
            for x, y in points:
                uia.Click(x, y, waitTime=0)
            received()

        def xdotool():
            words = []
            for x, y in points:
                # With its pause between clicks: without it, xdotool's clicks
                # chained this way lose a third of their presses.
                words += ["mousemove", str(x), str(y), "click", "1"]
            subprocess.run(["xdotool"] + words, check=True)
            received()

        def checkout(where, build):
            seconds = side_result(__file__, where, build, ["--measure", rect_text, "--calls", str(args.calls)])
            received()
            return seconds["seconds"]

        def settle():
            time.sleep(0.3)
            recorder.clear()

        for _ in range(args.pairs):
            mine, _ = timed(ours, before=settle)
            peer, _ = timed(xdotool, before=settle)
            report("%d clicks on a GTK pad" % args.calls, ("uia.Click", mine), ("xdotool", peer), count=args.calls)
            for name, where, build in args.peer:
                settle()
                theirs = checkout(where, build)
                settle()
                here = checkout(REPO, this_build())
                report("%d clicks, each side in its own interpreter" % args.calls, ("this tree", here),
                       (name, theirs), count=args.calls)
    finally:
        recorder.close()


if __name__ == "__main__":
    main()
