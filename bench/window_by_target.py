#!/usr/bin/python3
"""Window commands on a freshly found element: `Window.GetSize` by a target
expression, each call finding its window anew (by the window's own target,
and by a target of a widget inside it, whose window is the widget's top
level), with three GTK 3 windows and a GTK 4 window on the desktop.
Measured for this tree and, side by side in the same desktop, for other
checkouts of the project, each with its own build (`git worktree add
/tmp/older COMMIT && scripts/build /tmp/older/build`), in alternating pairs
so that a busy machine weighs on both alike; the ratio is the peer's median
over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/window_by_target.py \\
        --peer older=/tmp/older[:/its/build] [--pairs 5] [--calls 200]

A peer's build defaults to build/ in its checkout; this tree's build is the
one QVWORKER_BUILD names (build/ without it). Each side runs in an
interpreter of its own, with that checkout's package and engine.
"""
import argparse
import json
import os
import statistics
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402

TARGETS = {
    "the window's target": "WindowControl(searchDepth=1, Name='{title}')",
    "a widget's target": "WindowControl(searchDepth=1, Name='{title}').ButtonControl(AutomationId='ok_button')",
}


def measure(title, calls):
    """In the side's own interpreter: the median time of one Window.GetSize by each target."""
    from qvrpa import qvworker as qv
    medians = {}
    for way, pattern in TARGETS.items():
        target = pattern.format(title=title)
        expected = qv.Window.GetSize(target)
        times = []
        for _ in range(calls):
            seconds, size = timed(lambda: qv.Window.GetSize(target))
            assert size == expected, (size, expected)
            times.append(seconds)
        medians[way] = statistics.median(times)
    print(json.dumps(medians), flush=True)


def side_seconds(checkout, build, title, calls):
    return side_result(__file__, checkout, build, ["--measure", title, "--calls", str(calls)])


def start_windows():
    from conftest import SampleApp
    from desktop_programs import DesktopProgram
    apps = [SampleApp("bench %s %d" % (uuid.uuid4().hex[:8], i), x=60 + 200 * i, y=80) for i in range(3)]
    return apps, DesktopProgram("gnome-calculator")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="TITLE")
    add_pair_options(parser, pairs=5, calls=200)
    args = parser.parse_args()
    if args.measure:
        return measure(args.measure, args.calls)
    say_trees(args.peer)

    apps, program = start_windows()
    try:
        time.sleep(1)
        title = apps[1].title
        for pair in range(1, args.pairs + 1):
            ours = side_seconds(REPO, this_build(), title, args.calls)
            for name, checkout, build in args.peer:
                peer = side_seconds(checkout, build, title, args.calls)
                for way in TARGETS:
                    report("Window.GetSize by %s, median of %d calls, pair %d" % (way, args.calls, pair),
                           ("this tree", ours[way]), (name, peer[way]))
    finally:
        for app in apps:
            app.close()
        program.close()


if __name__ == "__main__":
    sys.exit(main())
