#!/usr/bin/python3
"""What `WinElement.GetSelect` of a combo box's choice costs, this tree against
other checkouts of the project given as peers (bench/checkouts.py), each side
in an interpreter of its own: a GTK 3 combo box (the sample app's), a Qt 5
one (tests/apps/qt_form_app.py) and GTK 4's drop-down
(tests/apps/gtk4_dropdown_app.py), no delays before or after. The sides take
turns in each pair, the one that goes first changing from pair to pair (a
loaded machine favours neither); each line is the median of the pairs. The
programs open no private socket, so that every question of the accessibility
bus goes through the bus, where a monitor counts those of one GetSelect.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/combo_box_reads.py \\
        --peer 39a550f=/tmp/39a550f[:/its/build] [--pairs 5] [--calls 30]
"""
import argparse
import json
import os
import statistics
import sys
import tempfile
import time

from checkouts import REPO, add_pair_options, results_in_turns, say_trees
from timing import report

QUICK = {"delayBefore": 0, "delayAfter": 0}
# The program of each box, the box in its window, and the choice it shows.
BOXES = {
    "GTK 3 combo box": ("sample_app.py", {"AutomationId": "colour_combo"}, "Red"),
    "Qt 5 combo box": ("qt_form_app.py", {}, "Red"),
    "GTK 4 drop-down": ("gtk4_dropdown_app.py", {"Name": "Base"}, "Octal"),
}


def measure(titles, calls):
    """In the side's own interpreter: the median seconds of a GetSelect of each box, and the bus messages of one."""
    os.chdir(tempfile.mkdtemp())
    from qvrpa import qvworker as qv
    from qvrpa import uiautomation as uia
    sys.path.insert(0, os.path.join(REPO, "tests", "python"))
    from test_lookup_round_trips import BusMonitor
    monitor = BusMonitor()
    found = {}
    for what, (_, criteria, chosen) in BOXES.items():
        box = uia.WindowControl(searchDepth=1, Name=titles[what]).ComboBoxControl(**criteria)
        assert box.Exists(30), "no combo box in " + what
        assert qv.WinElement.GetSelect(box, **QUICK) == chosen, what
        times = []
        for _ in range(calls):
            started = time.perf_counter()
            qv.WinElement.GetSelect(box, **QUICK)
            times.append(time.perf_counter() - started)
        messages = len(monitor.calls_during(lambda: qv.WinElement.GetSelect(box, **QUICK)))
        found[what] = (statistics.median(times), messages)
    monitor.close()
    print(json.dumps(found), flush=True)


def main():
    parser = argparse.ArgumentParser()
    add_pair_options(parser, pairs=5, calls=30)
    parser.add_argument("--measure", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        measure(json.loads(args.measure), args.calls)
        return
    if not args.peer:
        sys.exit("name at least one peer: --peer NAME=CHECKOUT[:BUILD]")
    say_trees(args.peer)

    sys.path.insert(0, os.path.join(REPO, "tests", "python"))
    from logged_apps import LoggedApp
    # Without a runtime folder a program opens no private socket.
    no_folder = os.path.join(tempfile.mkdtemp(), "no runtime folder")
    open(no_folder, "w").close()
    apps = {}
    try:
        for what, (program, _, _) in BOXES.items():
            apps[what] = LoggedApp(program, env={"XDG_RUNTIME_DIR": no_folder})
        titles = json.dumps({what: app.title for what, app in apps.items()})
        results = results_in_turns(__file__, args.peer, args.pairs, ["--measure", titles, "--calls",
                                                                     str(args.calls)])
        for what in BOXES:
            ours = statistics.median(r[what][0] for r in results["this tree"])
            for name, _, _ in args.peer:
                theirs = statistics.median(r[what][0] for r in results[name])
                report("GetSelect of a %s, median of %d calls, median of %d pairs" % (what, args.calls, args.pairs),
                       ("this tree", ours), (name, theirs))
            print("accessibility bus messages of one GetSelect of a %s: " % what + " | ".join(
                "%s %d" % (name, statistics.median(r[what][1] for r in results[name])) for name in results),
                flush=True)
    finally:
        for app in apps.values():
            app.close()


if __name__ == "__main__":
    main()
