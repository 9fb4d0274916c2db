#!/usr/bin/python3
"""What one typing call costs in a Qt 5 window of 300 check boxes
(bench/qt_check_boxes_app.py): `WinKeyboard.InputText` of one character into
its line edit, which holds the focus, in each mode, without delays and with
the old text kept; most of a call is the look at who gets the keys, which
Qt, without the AT-SPI Collection interface, would answer for its widgets
one at a time. Measured for this tree and, side by side in the same
desktop, for other checkouts of the project, each with its own build (`git
worktree add /tmp/older COMMIT && scripts/build /tmp/older/build`), in
alternating pairs so that a busy machine weighs on both alike; the ratio is
the peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/typing_in_a_wide_qt_window.py \\
        --peer older=/tmp/older[:/its/build] [--pairs 3] [--calls 100]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

from checkouts import PYTHON, add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402

MODES = ("message", "simulate")


def measure(title, calls):
    """In the side's own interpreter: the median time of one InputText in each mode."""
    from qvrpa import uiautomation as uia
    from qvrpa.qvworker import WinKeyboard
    name = uia.WindowControl(searchDepth=1, Name=title).EditControl(Name="Name")
    assert name.Exists(10), "no line edit in " + title
    medians = {}
    for mode in MODES:
        def typed():
            WinKeyboard.InputText(name, "x", clearOldText=False, inputInterval=0, delayBefore=0, delayAfter=0,
                                  simulateType=mode)
        typed()
        medians[mode] = statistics.median(timed(typed)[0] for _ in range(calls))
        name.GetValuePattern().SetValue("")
    print(json.dumps(medians), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="TITLE")
    add_pair_options(parser, pairs=3, calls=100)
    args = parser.parse_args()
    if args.measure:
        return measure(args.measure, args.calls)
    say_trees(args.peer)

    title = "check boxes " + uuid.uuid4().hex[:8]
    app = subprocess.Popen([PYTHON, os.path.join(HERE, "qt_check_boxes_app.py"), "--title", title],
                           stdout=subprocess.PIPE, text=True)
    try:
        if app.stdout.readline().strip() != "ready":
            sys.exit("the Qt window did not start")
        for pair in range(1, args.pairs + 1):
            arguments = ["--measure", title, "--calls", str(args.calls)]
            ours = side_result(__file__, REPO, this_build(), arguments)
            for peer_name, checkout, build in args.peer:
                peer = side_result(__file__, checkout, build, arguments)
                for mode in MODES:
                    report("InputText of one character, %s mode, 300 check boxes, median of %d, pair %d"
                           % (mode, args.calls, pair), ("this tree", ours[mode]), (peer_name, peer[mode]))
    finally:
        app.kill()
        app.wait()


if __name__ == "__main__":
    sys.exit(main())
