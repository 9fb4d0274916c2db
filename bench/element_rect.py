#!/usr/bin/python3
"""What one element rectangle costs: `WinElement.GetRect` of a button held as
a control, measured from the screen and from its parent, in a GTK 3 window on
an unscaled screen and in one at GDK_SCALE=2, where the window's scale is
read as well. The peer in the same run is pyatspi's getExtents of the same
button (the screen extents the toolkit reports, one round trip, no scale);
other checkouts of the project, each with its own build, are measured side
by side in the same desktop with --peer (`git worktree add /tmp/older
COMMIT && scripts/build /tmp/older/build`), in alternating pairs so that a
busy machine weighs on both alike (bench/checkouts.py). Each ratio is the
peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/element_rect.py \\
        [--peer older=/tmp/older[:/its/build]] [--pairs 3] [--calls 300]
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

SCREENS = {"unscaled": {}, "GDK_SCALE=2": {"GDK_SCALE": "2"}}
MODES = ("screen", "parent")


def median_of(call, calls):
    return statistics.median(timed(call)[0] for _ in range(calls))


def measure(titles, calls):
    """In the side's own interpreter: the median time of one GetRect of the
    button in each window, by each mode, and of pyatspi's getExtents."""
    import pyatspi
    from qvrpa import uiautomation as uia
    from qvrpa.qvworker import WinElement
    medians = {}
    for screen, title in titles.items():
        button = uia.WindowControl(searchDepth=1, Name=title).ButtonControl(Name="Press me")
        assert button.Exists(10), "no button in " + title
        for mode in MODES:
            expected = WinElement.GetRect(button, mode, delayBefore=0, delayAfter=0)

            def rect():
                got = WinElement.GetRect(button, mode, delayBefore=0, delayAfter=0)
                assert got == expected, (got, expected)

            medians["%s %s" % (screen, mode)] = median_of(rect, calls)
        frame = next(f for app in pyatspi.Registry.getDesktop(0) if app is not None for f in app
                     if f is not None and f.name == title)
        extents = pyatspi.findDescendant(frame, lambda a: a.name == "Press me").queryComponent()
        medians["%s pyatspi" % screen] = median_of(lambda: extents.getExtents(pyatspi.DESKTOP_COORDS), calls)
    print(json.dumps(medians), flush=True)


def side_seconds(checkout, build, titles, calls):
    return side_result(__file__, checkout, build, ["--measure", json.dumps(titles), "--calls", str(calls)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="TITLES")
    add_pair_options(parser, pairs=3, calls=300)
    args = parser.parse_args()
    if args.measure:
        return measure(json.loads(args.measure), args.calls)
    say_trees(args.peer)

    from test_screen_geometry import PlacementApp
    apps = {screen: PlacementApp("gtk", env) for screen, env in SCREENS.items()}
    try:
        titles = {screen: app.title for screen, app in apps.items()}
        for pair in range(1, args.pairs + 1):
            ours = side_seconds(REPO, this_build(), titles, args.calls)
            peers = [(name, side_seconds(checkout, build, titles, args.calls))
                     for name, checkout, build in args.peer]
            for screen in SCREENS:
                for mode in MODES:
                    what = "GetRect %r of a GTK 3 button, %s, median of %d, pair %d" % (mode, screen, args.calls,
                                                                                       pair)
                    key = "%s %s" % (screen, mode)
                    report(what, ("this tree", ours[key]), ("pyatspi getExtents", ours[screen + " pyatspi"]))
                    for name, peer in peers:
                        report(what, ("this tree", ours[key]), (name, peer[key]))
    finally:
        for app in apps.values():
            app.close()


if __name__ == "__main__":
    sys.exit(main())
