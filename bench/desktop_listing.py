#!/usr/bin/python3
"""Lookups that start from the desktop list its windows: the desktop's
children (`GetRootControl().GetChildren()`) and a window found by its name
(`WindowControl(searchDepth=1, Name=...).Exists(0)`), with one GTK window on
the desktop, then with ten more top-level windows (Tk's) beside it: the
listing should cost about the same whatever the number of windows.
Measured for this tree and, side by side in the same desktop, for other
checkouts of the project, each with its own build, in alternating pairs;
the ratio is the peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/desktop_listing.py \\
        --peer older=/tmp/older[:/its/build] [--pairs 3] [--calls 200]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import PYTHON, add_pair_options, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402

# Top-level windows of one Tk process, each listed by the window manager.
TK_WINDOWS = """
import sys, tkinter
root = tkinter.Tk()
root.title("listing bench 0")
for i in range(1, int(sys.argv[1])):
    tkinter.Toplevel(root).title("listing bench %d" % i)
root.update()
print("ready", flush=True)
root.mainloop()
"""

CALLS = {
    "the desktop's children": lambda uia, title: len(uia.GetRootControl().GetChildren()),
    "a window by its name": lambda uia, title: uia.WindowControl(searchDepth=1, Name=title).Exists(0),
}


def measure(title, calls):
    """In the side's own interpreter: the median time of each call."""
    from qvrpa import uiautomation as uia
    medians = {}
    for what, call in CALLS.items():
        expected = call(uia, title)
        times = []
        for _ in range(calls):
            seconds, got = timed(lambda: call(uia, title))
            assert got == expected, (what, got, expected)
            times.append(seconds)
        medians[what] = statistics.median(times)
    print(json.dumps(medians), flush=True)


def side_seconds(checkout, build, title, calls):
    return side_result(__file__, checkout, build, ["--measure", title, "--calls", str(calls)])


def more_windows(count):
    process = subprocess.Popen([PYTHON, "-c", TK_WINDOWS, str(count)], stdout=subprocess.PIPE, text=True)
    if process.stdout.readline().strip() != "ready":
        process.kill()
        raise RuntimeError("the Tk windows did not start")
    time.sleep(1)  # the window manager takes them on
    return process


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="TITLE")
    add_pair_options(parser, pairs=3, calls=200)
    args = parser.parse_args()
    if args.measure:
        return measure(args.measure, args.calls)
    say_trees(args.peer)

    from conftest import SampleApp
    app = SampleApp("listing bench %s" % uuid.uuid4().hex[:8])
    extra = None
    try:
        time.sleep(1)
        for windows, start in (("1 window", None), ("11 windows", 10)):
            if start:
                extra = more_windows(start)
            for pair in range(1, args.pairs + 1):
                ours = side_seconds(REPO, this_build(), app.title, args.calls)
                for name, checkout, build in args.peer:
                    peer = side_seconds(checkout, build, app.title, args.calls)
                    for what in CALLS:
                        report("%s, %s, median of %d calls, pair %d" % (what, windows, args.calls, pair),
                               ("this tree", ours[what]), (name, peer[what]))
    finally:
        if extra is not None:
            extra.kill()
            extra.wait()
            extra.stdout.close()
        app.close()


if __name__ == "__main__":
    sys.exit(main())
