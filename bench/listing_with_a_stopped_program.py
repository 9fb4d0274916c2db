#!/usr/bin/python3
"""Looks at the desktop with stopped programs on it (--stopped, 1 by
default) beside two that answer: the desktop's list of windows
(`GetRootControl().GetChildren()`) and `WinElement.Exists` of a button of a
live program's window. Each side's first look waits for the stopped
programs once (0.8 s, however many they are); the goal is that the looks
after it do not wait again. Measured for this tree and, side by side in the
same desktop, for other checkouts of the project, each with its own build
(`git worktree add /tmp/older COMMIT && scripts/build /tmp/older/build`), in
alternating pairs; the ratio is the peer's over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/listing_with_a_stopped_program.py \\
        --peer older=/tmp/older[:/its/build] [--stopped 10] [--pairs 3] [--calls 5]
"""
import argparse
import json
import os
import signal
import statistics
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402

LOOKS = ("the first look, a button", "later listings, median", "later button lookups, median")


def measure(calls, title):
    """In the side's own interpreter: the first look, and the median later listing and button lookup."""
    from qvrpa import uiautomation as uia
    from qvrpa.qvworker import WinElement
    button = "WindowControl(searchDepth=1, Name=%r).ButtonControl(Name='OK')" % title

    def exists():
        assert WinElement.Exists(button, delayBefore=0, delayAfter=0)

    first = timed(exists)[0]
    listings = [timed(lambda: uia.GetRootControl().GetChildren())[0] for _ in range(calls)]
    lookups = [timed(exists)[0] for _ in range(calls)]
    print(json.dumps([first, statistics.median(listings), statistics.median(lookups)]), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--title")
    parser.add_argument("--stopped", type=int, default=1)
    add_pair_options(parser, pairs=3, calls=5)
    args = parser.parse_args()
    if args.measure:
        return measure(args.calls, args.title)
    say_trees(args.peer)

    from conftest import SampleApp
    from uia_helpers import window_of
    apps = [SampleApp("bench %s %d" % (uuid.uuid4().hex[:8], i), x=60 + 40 * i, y=80)
            for i in range(args.stopped + 2)]
    stopped = apps[1:-1]
    try:
        for app in apps:
            window_of(app)
        for app in stopped:
            os.kill(app.pid, signal.SIGSTOP)
        try:
            side = ["--measure", "--calls", str(args.calls), "--title", apps[0].title]
            for pair in range(1, args.pairs + 1):
                ours = side_result(__file__, REPO, this_build(), side)
                for name, checkout, build in args.peer:
                    peer = side_result(__file__, checkout, build, side)
                    for look, mine, theirs in zip(LOOKS, ours, peer):
                        report("%s with %d stopped, pair %d" % (look, len(stopped), pair),
                               ("this tree", mine), (name, theirs))
        finally:
            for app in stopped:
                os.kill(app.pid, signal.SIGCONT)
    finally:
        for app in apps:
            app.close()


if __name__ == "__main__":
    sys.exit(main())
