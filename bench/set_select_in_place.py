#!/usr/bin/python3
"""What SetSelect of a row by its name, and a click on a row found by its name, cost in a list that shows its rows
in place: Dolphin's detailed view of a folder of 47 files (a view of its own make, whose cells stand for places)
and a Qt 5 tree view in details mode (tests/apps/qt_details_app.py), each call selecting another of two rows,
with no delays before or after. The item chosen is confirmed where it is clicked (read before it is selected,
right before the press and after it; the click's right before the press). And what SetSelect costs in the list
that a combo box opens, the choice read back after the press and once more a moment later: the sample app's GTK 3
combo box, a Qt 5 one (tests/apps/qt_form_app.py), each call choosing another of two colours, and a GTK 4
drop-down of four bases (tests/apps/gtk4_dropdown_app.py), whose rows' places are read;
other checkouts of the project, each with its own build, are measured side by side in the same desktop with
--peer (`git archive COMMIT | tar -x -C /tmp/older`, then its build, or this build where the engine's part is
the same), in alternating pairs so that a busy machine weighs on both alike (bench/checkouts.py). Each ratio is
the peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/set_select_in_place.py \\
        [--peer older=/tmp/older[:/its/build]] [--pairs 3] [--calls 10]
"""
import argparse
import json
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402

# The two rows that the calls select in turn, in each list, and the two choices in each combo box.
ROWS = {"Dolphin": ("bericht.txt", "scan-003.pdf"), "Qt tree view": ("bericht.txt", "scan-005.pdf")}
# Each combo box, found in its window, and the two choices that the calls make in turn.
COMBOS = {"GTK 3 combo box": ({"AutomationId": "colour_combo"}, ("Green", "Blue")),
          "Qt 5 combo box": ({}, ("Green", "Blue")),
          "GTK 4 drop-down": ({"Name": "Base"}, ("Binary", "Decimal"))}
QUICK = {"delayBefore": 0, "delayAfter": 0}


def measure(titles, calls):
    """In the side's own interpreter: the median time of one SetSelect in each list."""
    from qvrpa import uiautomation as uia
    from qvrpa.qvworker import WinElement, WinMouse
    views = {"Dolphin": uia.WindowControl(searchDepth=1, Name=titles["Dolphin"]).TableControl(),
             "Qt tree view": uia.WindowControl(searchDepth=1, Name=titles["Qt tree view"]).Control(Name="Files")}
    commands = {"SetSelect by name": lambda view, name: WinElement.SetSelect(view, name, **QUICK),
                "a click on a row found by its name": lambda view, name: WinMouse.Action(view.Control(Name=name),
                                                                                         **QUICK)}
    medians = {}
    for what, view in views.items():
        assert view.Exists(10), "no list in " + what
        for command, call in commands.items():
            times = []
            for number in range(calls):
                name = ROWS[what][number % 2]
                times.append(timed(lambda: call(view, name))[0])
                assert WinElement.GetSelect(view, **QUICK) == name, what
            medians["%s in %s" % (command, what)] = statistics.median(times)
    for what, (criteria, choices) in COMBOS.items():
        box = uia.WindowControl(searchDepth=1, Name=titles[what]).ComboBoxControl(**criteria)
        assert box.Exists(10), "no combo box in " + what
        times = []
        for number in range(calls):
            choice = choices[number % 2]
            times.append(timed(lambda: WinElement.SetSelect(box, choice, **QUICK))[0])
            assert WinElement.GetSelect(box, **QUICK) == choice, what
        medians["SetSelect by name in a %s" % what] = statistics.median(times)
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

    import pathlib
    from logged_apps import LoggedApp
    from test_winelement_states import DolphinList
    dolphin = DolphinList(pathlib.Path(tempfile.mkdtemp(prefix="qvbench")), "details")
    apps = []
    try:
        for program in ("qt_details_app.py", "sample_app.py", "qt_form_app.py", "gtk4_dropdown_app.py"):
            apps.append(LoggedApp(program))
        titles = {"Dolphin": dolphin.folder.name, "Qt tree view": apps[0].title, "GTK 3 combo box": apps[1].title,
                  "Qt 5 combo box": apps[2].title, "GTK 4 drop-down": apps[3].title}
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
        dolphin.close()


if __name__ == "__main__":
    sys.exit(main())
