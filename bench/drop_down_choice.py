#!/usr/bin/python3
"""What SetSelect costs on a combo box whose open list shows the choice: a
GTK 4 drop-down of four bases ("Base" of tests/apps/gtk4_dropdown_app.py)
and a GTK 3 combo box of eight choices (tests/apps/combo_app.py), each call
choosing another of two choices, with no delays before or after; other
checkouts of the project, each with its own build, are measured side by side
in the same desktop with --peer (`git worktree add /tmp/older COMMIT`, then
its build), in alternating pairs so that a busy machine weighs on both alike
(bench/checkouts.py). Each ratio is the peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/drop_down_choice.py \\
        [--peer older=/tmp/older[:/its/build]] [--pairs 3] [--calls 10]
"""
import argparse
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402

# The two choices that the calls make in turn, in each box.
CHOICES = {"GTK 4 drop-down": ("Binary", "Decimal"), "GTK 3 combo box": ("choice02", "choice05")}
QUICK = {"delayBefore": 0, "delayAfter": 0}


def measure(titles, calls):
    """In the side's own interpreter: the median time of one SetSelect in each box."""
    from qvrpa import uiautomation as uia
    from qvrpa.qvworker import WinElement
    boxes = {"GTK 4 drop-down": uia.WindowControl(searchDepth=1, Name=titles["GTK 4 drop-down"]).ComboBoxControl(
                 Name="Base"),
             "GTK 3 combo box": uia.WindowControl(searchDepth=1, Name=titles["GTK 3 combo box"]).ComboBoxControl(
                 AutomationId="choices")}
    medians = {}
    for what, box in boxes.items():
        assert box.Exists(10), "no combo box in " + what
        times = []
        for number in range(calls):
            name = CHOICES[what][number % 2]
            times.append(timed(lambda: WinElement.SetSelect(box, name, **QUICK))[0])
            assert WinElement.GetSelect(box, **QUICK) == name, what
        medians["SetSelect in a " + what] = statistics.median(times)
    print(json.dumps(medians), flush=True)


def side_seconds(checkout, build, titles, calls):
    return side_result(__file__, checkout, build, ["--measure", json.dumps(titles), "--calls", str(calls)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="TITLES")
    add_pair_options(parser, pairs=3, calls=10)
    args = parser.parse_args()
    if args.measure:
        return measure(json.loads(args.measure), args.calls)
    say_trees(args.peer)

    from logged_apps import LoggedApp
    apps = []
    try:
        apps.append(LoggedApp("gtk4_dropdown_app.py"))
        apps.append(LoggedApp("combo_app.py", "--choices", "8"))
        titles = {"GTK 4 drop-down": apps[0].title, "GTK 3 combo box": apps[1].title}
        for pair in range(1, args.pairs + 1):
            ours = side_seconds(REPO, this_build(), titles, args.calls)
            peers = [(name, side_seconds(checkout, build, titles, args.calls))
                     for name, checkout, build in args.peer]
            for what in ours:
                for name, peer in peers:
                    report("%s, median of %d, pair %d" % (what, args.calls, pair), ("this tree", ours[what]),
                           (name, peer[what]))
    finally:
        for app in apps:
            app.close()


if __name__ == "__main__":
    sys.exit(main())
