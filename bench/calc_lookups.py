#!/usr/bin/python3
"""How long lookups in LibreOffice Calc's own window take (libreoffice-calc
with libreoffice-gtk3), whose sheet's table reports 2^31 - 1 cells: the
table, a menu, a tool bar and the Name Box by target expression, against, in
the same run, a depth-first walk of libatspi's own that passes over the
children of every element that manages its descendants, other checkouts of
the project given as peers (bench/checkouts.py), each side in an
interpreter of its own, and last dogtail's findChild, which asks the toolkit
for the matches among all elements below the window, the sheet's cells too,
where the match is not the first of its role: each of its lookups runs in a
process of its own, ended after two minutes, and the rest are not made once
one has not ended (the office is then at its cells). Prints the median
times and the ratios, the time of the one question that reads all the
office's bridge holds of its tree (its GetItems, which a lookup does not
send to the office: it ends the office once one of its dialogs has closed),
and the questions on the accessibility bus that one lookup of each side
sends to the office: the office is started without its private socket, so
that every question goes through the bus, where a monitor counts it (each
side alike).

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/calc_lookups.py \\
        [--peer older=/tmp/older[:/its/build]]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from atspi_walk import Atspi, first, frame_of
from checkouts import REPO, peer_of, say_trees, side_result, this_build
from timing import report, timed

ROUNDS = 9
DOGTAIL_SECONDS = 120  # for all the rounds of one lookup
WINDOW = 'WindowControl(searchDepth=1, ClassName="libreoffice-calc")'
# target below the window, and the role and name of each step the peers take
LOOKUPS = {
    "table": (".TableControl()", [("table", None)]),
    "menu": ('.MenuItemControl(Name="Format")', [("menu", "Format")]),
    "tool bar": ('.ToolBarControl(Name="Standard")', [("tool bar", "Standard")]),
    "Name Box": ('.ToolBarControl(Name="Formula Tool Bar").ComboBoxControl()',
                 [("tool bar", "Formula Tool Bar"), ("combo box", None)]),
}


def measure():
    """In the side's own interpreter, with its own package: the median time
    of each lookup, or the error of one that failed, and the questions that
    one more sends to the office."""
    os.chdir(tempfile.mkdtemp())
    # The side's own package first: the tests' helpers put this tree's on the
    # import path, and what is imported after them would come from there.
    from qvrpa.qvworker import _pb
    sys.path.insert(0, os.path.join(REPO, "tests", "python"))
    from gi.repository import Gio
    from test_lookup_round_trips import BusMonitor
    found = {"messages": {}}
    monitor = BusMonitor()
    for what, (target, _) in LOOKUPS.items():
        # A wait as long as a lookup over the bus takes: the first attempt ends it.
        look = lambda: _pb.FindElement(WINDOW + target, searchDelay=30000)  # noqa: E731
        try:
            found[what], _ = timed(look, ROUNDS, pick=statistics.median, check=lambda element: element is not None)
            calls = monitor.calls_during(look)
            office = [c for c in calls if c[0] not in ("org.a11y.atspi.Registry", "org.freedesktop.DBus")]
            found["messages"][what] = len(office)
            found["office"] = next((c[0] for c in office), found.get("office"))
        except LookupError as error:
            found[what] = str(error)
    if found.get("office"):
        # What the office's bridge holds of its tree, in the one question that
        # reads it all: safe here, where no dialog of the office has closed.
        found["one GetItems"], _ = timed(lambda: monitor.marker.call_sync(
            found["office"], "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", None, None,
            Gio.DBusCallFlags.NONE, 30000, None), ROUNDS, pick=statistics.median)
    monitor.close()
    print(json.dumps(found), flush=True)


def dogtail_measure(what, pid):
    """In a process of its own: the median time of dogtail's findChild for
    one lookup."""
    # dogtail.tree gives every accessible object its findChild; it looks at
    # the desktop when it is first imported.
    from dogtail import config, predicate, tree  # noqa: F401
    config.config.searchShowingOnly = False
    config.config.logDebugToFile = False
    frame = frame_of(pid)
    look = through(LOOKUPS[what][1], lambda node, role, name: (node or frame).findChild(
        predicate.GenericPredicate(roleName=role, name=name), recursive=True, retry=False))
    seconds, _ = timed(look, ROUNDS, pick=statistics.median, check=lambda element: element is not None)
    print(json.dumps(seconds), flush=True)


def dogtail_seconds(what, pid):
    """dogtail's median for one lookup; none where it did not end in time."""
    try:
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--dogtail", what, str(pid)],
                             stdout=subprocess.PIPE, text=True, timeout=DOGTAIL_SECONDS, check=True).stdout
    except subprocess.TimeoutExpired:
        return None
    except subprocess.CalledProcessError as failed:
        return "its process failed: " + (failed.stdout or "")[-200:]
    return json.loads(out.strip().splitlines()[-1])


def through(steps, look):
    def run():
        node = None
        for role, name in steps:
            node = look(node, role, name)
        return node
    return run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--dogtail", nargs=2, metavar=("LOOKUP", "PID"))
    parser.add_argument("--peer", type=peer_of, action="append", default=[])
    args = parser.parse_args()
    if args.measure:
        return measure()
    if args.dogtail:
        return dogtail_measure(args.dogtail[0], int(args.dogtail[1]))
    say_trees(args.peer)
    sys.path.insert(0, os.path.join(REPO, "python"))
    sys.path.insert(0, os.path.join(REPO, "tests", "python"))
    os.chdir(tempfile.mkdtemp())
    from desktop_programs import office_on_the_bus
    office = office_on_the_bus("calc", tempfile.mkdtemp())
    try:
        time.sleep(5)
        Atspi.set_timeout(30000, 0)
        pid = office.window.ProcessId
        frame = frame_of(pid)
        found = lambda element: element is not None  # noqa: E731
        peers = {}
        for what, (_, steps) in LOOKUPS.items():
            walk, _ = timed(through(steps, lambda node, role, name: first(node or frame, role, name,
                                                                          past_managing=True)),
                            ROUNDS, pick=statistics.median, check=found)
            peers[what] = [("libatspi walk", walk)]
        ours = side_result(__file__, REPO, this_build(), ["--measure"])
        messages = {what: [("FindElement", ours["messages"].get(what))] for what in LOOKUPS}
        for name, checkout, build in args.peer:
            side = side_result(__file__, checkout, build, ["--measure"])
            for what in LOOKUPS:
                peers[what].append((name, side[what]))
                messages[what].append((name, side["messages"].get(what)))
        for what in LOOKUPS:
            peers[what].insert(0, ("one GetItems", ours["one GetItems"]))
        why_not = None
        for what in LOOKUPS:
            seconds = dogtail_seconds(what, pid) if why_not is None else None
            if isinstance(seconds, str):
                peers[what].append(("dogtail findChild", seconds))
            elif seconds is None and why_not is None:
                peers[what].append(("dogtail findChild", "did not end within %d s" % DOGTAIL_SECONDS))
                why_not = "not made: the office was at its cells"
            else:
                peers[what].append(("dogtail findChild", seconds if seconds is not None else why_not))
        for what in LOOKUPS:
            what_line = "Calc's %s, median of %d" % (what, ROUNDS)
            for name, seconds in peers[what]:
                if isinstance(seconds, str):
                    print("%s: %s failed: %s" % (what_line, name, seconds), flush=True)
                else:
                    report(what_line, ("FindElement", ours[what]), (name, seconds))
        for what in LOOKUPS:
            print("Calc's %s, questions to the office: %s" % (
                what, " | ".join("%s %s" % (name, "failed" if n is None else n) for name, n in messages[what])),
                flush=True)
    finally:
        office.close()


if __name__ == "__main__":
    sys.exit(main())
