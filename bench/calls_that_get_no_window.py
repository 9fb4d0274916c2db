#!/usr/bin/python3
"""ControlFromHandle on window ids that give no control: one that names
nothing, an override-redirect window (as the window manager's own windows)
and an unmapped window that no window manager lists, with the window
manager answering and then stopped. A window that the window manager may
yet take on is waited for until it has caught up (a second at most): the
goal is that only the last kind waits, and with a window manager that
answers only for a round trip. Measured for this tree and, side by side in
the same desktop, for other checkouts of the project, each with its own
build (`git worktree add /tmp/older COMMIT && scripts/build /tmp/older/build`);
the ratio is the peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/calls_that_get_no_window.py \\
        --peer older=/tmp/older[:/its/build] [--calls 5]
"""
import argparse
import json
import os
import signal
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

from checkouts import peer_of, say_trees, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402


def measure(calls, ids):
    """In the side's own interpreter: the median time of one call per id."""
    from qvrpa import uiautomation as uia
    medians = {}
    for name, xid in ids.items():
        times = []
        for _ in range(calls):
            seconds, control = timed(lambda: uia.ControlFromHandle(xid))
            assert control is None, (name, control)
            times.append(seconds)
        medians[name] = statistics.median(times)
    print(json.dumps(medians), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="IDS")
    parser.add_argument("--peer", type=peer_of, action="append", default=[])
    parser.add_argument("--calls", type=int, default=5)
    args = parser.parse_args()
    if args.measure:
        return measure(args.calls, json.loads(args.measure))
    say_trees(args.peer)

    from Xlib import X, display
    from form_app_helpers import XView
    d = display.Display()
    root = d.screen().root
    gone = root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
    unlisted = root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
    own = root.create_window(0, 0, 10, 10, 0, X.CopyFromParent, override_redirect=True)
    own.map()
    gone.destroy()
    d.sync()
    ids = json.dumps({"an id that names nothing": gone.id, "an override-redirect window": own.id,
                      "an unmapped window nobody lists": unlisted.id})
    view = XView()
    pid = view.window_manager_pid()
    try:
        for state in ("answering", "stopped"):
            if state == "stopped":
                os.kill(pid, signal.SIGSTOP)
            ours = side_result(__file__, REPO, this_build(), ["--measure", ids, "--calls", str(args.calls)])
            for name, checkout, build in args.peer:
                peer = side_result(__file__, checkout, build, ["--measure", ids, "--calls", str(args.calls)])
                for case in ours:
                    report("ControlFromHandle of %s, window manager %s, median of %d" % (case, state, args.calls),
                           ("this tree", ours[case]), (name, peer[case]))
    finally:
        os.kill(pid, signal.SIGCONT)
        view.close()
        d.close()


if __name__ == "__main__":
    sys.exit(main())
