#!/usr/bin/python3
"""How long it takes to find one named element in windows of several shapes:
GTK 3 windows of about 900 and about 5,000 elements and one of 20 boxes each
inside the one before (bench/many_widgets_app.py), and a Qt 5 window of 300
check boxes (bench/qt_check_boxes_app.py). Each is looked for by picker
selector and by target expression through the package's lookup, and, in the
same run, by dogtail's findChild and by a depth-first walk over libatspi's
own reads (what a script on pyatspi does), and by other checkouts of the
project given as peers (`git worktree add /tmp/older COMMIT &&
scripts/build /tmp/older/build`; bench/checkouts.py), each side in an
interpreter of its own. Prints the median times and the ratios, and how long
`Exists(1)` of an element that is not there takes: its second and at most
one attempt more.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/find_button.py \\
        [--peer older=/tmp/older[:/its/build]] [--windows 899,5003,nested,qt]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import uuid

from atspi_walk import first, frame_named
from checkouts import REPO, peer_of, say_trees, side_result, this_build
from timing import report, timed

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
GTK_STEPS = '{"ControlType": "PaneControl"}, {"ControlType": "PaneControl"}, {"ControlType": "PaneControl"}, '

# name: (program and its options, rounds, the target's role and name for the
# peers, its step below the window, the picker selector's steps below the
# window)
WINDOWS = {
    "899": (["many_widgets_app.py"], 15, ("push button", "Target"), "ButtonControl(Name='Target')",
            GTK_STEPS + '{"ControlType": "PaneControl", "Index": 100}, '
            '{"ControlType": "ButtonControl", "Name": "Target"}'),
    "5003": (["many_widgets_app.py", "--rows", "555"], 5, ("push button", "Target"),
             "ButtonControl(Name='Target')",
             GTK_STEPS + '{"ControlType": "PaneControl", "Index": 556}, '
             '{"ControlType": "ButtonControl", "Name": "Target"}'),
    "nested": (["many_widgets_app.py", "--rows", "0", "--nested", "20"], 15, ("push button", "Target"),
               "ButtonControl(Name='Target')",
               GTK_STEPS + '{"ControlType": "PaneControl"}, ' * 21 +
               '{"ControlType": "ButtonControl", "Name": "Target"}'),
    "qt": (["qt_check_boxes_app.py"], 15, ("text", "Name"), "EditControl(Name='Name')",
           '{"ControlType": "EditControl", "Name": "Name"}'),
}
ABSENT = "Exists(1) of an absent element"
DESCRIPTIONS = {
    "899": "a GTK 3 window",
    "5003": "a GTK 3 window",
    "nested": "a GTK 3 window of 20 nested boxes",
    "qt": "a Qt 5 window of 300 check boxes",
}


def targets(kind, title):
    _, _, _, step, steps = WINDOWS[kind]
    window = "WindowControl(searchDepth=1, Name='%s')" % title
    return {
        "picker selector": '[{"ControlType": "WindowControl", "Name": "%s"}, %s]' % (title, steps),
        "target expression": "%s.%s" % (window, step),
    }


def measure(kind, title, rounds):
    """In the side's own interpreter: the median time of each lookup, and of Exists(1) of an absent element."""
    os.chdir(tempfile.mkdtemp())
    from qvrpa import uiautomation as uia
    from qvrpa.qvworker import _pb
    assert uia.WindowControl(searchDepth=1, Name=title).Exists(10)
    found = {}
    for way, target in targets(kind, title).items():
        seconds, _ = timed(lambda: _pb.FindElement(target, searchDelay=0), rounds, pick=statistics.median,
                           check=lambda element: element is not None)
        found[way] = seconds
    window = uia.WindowControl(searchDepth=1, Name=title)
    seconds, there = timed(lambda: window.ButtonControl(Name="Absent").Exists(1), 3, pick=statistics.median)
    assert there is False
    found[ABSENT] = seconds
    print(json.dumps(found), flush=True)


def peers_seconds(kind, title, rounds):
    """dogtail's findChild and libatspi's walk, from the window."""
    from dogtail import config, predicate, tree
    config.config.searchShowingOnly = False
    config.config.logDebugToFile = False
    role, name = WINDOWS[kind][2]
    frame = tree.root.findChild(predicate.GenericPredicate(name=title), recursive=True, retry=False)
    wanted = predicate.GenericPredicate(name=name, roleName=role)
    found = lambda element: element is not None  # noqa: E731
    dogtail, _ = timed(lambda: frame.findChild(wanted, recursive=True, retry=False), rounds,
                       pick=statistics.median, check=found)
    atspi_frame = frame_named(title)
    walk, _ = timed(lambda: first(atspi_frame, role, name), rounds, pick=statistics.median, check=found)
    return {"dogtail findChild": dogtail, "libatspi walk": walk}


def count_elements(title):
    from qvrpa import uiautomation as uia

    def walk(control):
        yield control
        for child in control.GetChildren():
            yield from walk(child)
    return sum(1 for _ in walk(uia.WindowControl(searchDepth=1, Name=title)))


def bench_window(kind, peers):
    program, rounds = WINDOWS[kind][0], WINDOWS[kind][1]
    title = "bench " + uuid.uuid4().hex[:8]
    app = subprocess.Popen([PYTHON, os.path.join(HERE, program[0])] + program[1:] + ["--title", title],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        assert app.stdout.readline().strip() == "ready"
        arguments = ["--measure", kind, title, "--rounds", str(rounds)]
        ours = side_result(__file__, REPO, this_build(), arguments)
        older = [(name, side_result(__file__, checkout, build, arguments)) for name, checkout, build in peers]
        others = peers_seconds(kind, title, rounds)
        what = "%s, %d elements, median of %d" % (DESCRIPTIONS[kind], count_elements(title), rounds)
        for way in ("target expression", "picker selector"):
            for name, seconds in list(others.items()) + [(n, side[way]) for n, side in older]:
                report("%s by %s" % (what, way), ("FindElement", ours[way]), (name, seconds))
        for name, side in older:
            report("%s: %s" % (what, ABSENT), ("this tree", ours[ABSENT]), (name, side[ABSENT]))
        if not older:
            print("%s: %s takes %.2f s" % (what, ABSENT, ours[ABSENT]), flush=True)
    finally:
        app.kill()
        app.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", nargs=2, metavar=("WINDOW", "TITLE"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--peer", type=peer_of, action="append", default=[])
    parser.add_argument("--windows", default=",".join(WINDOWS))
    args = parser.parse_args()
    if args.measure:
        return measure(args.measure[0], args.measure[1], args.rounds)
    say_trees(args.peer)
    for kind in args.windows.split(","):
        bench_window(kind, args.peer)


if __name__ == "__main__":
    sys.exit(main())
