#!/usr/bin/python3
"""The desktop's list of windows (`GetRootControl().GetChildren()`) with one
stopped program on it, beside two that answer: each listing waits for the
stopped program, and the goal is one short wait (0.8 s) rather than one for
every question asked of it. Measured for this tree and, side by side in the
same desktop, for other checkouts of the project, each with its own build
(`git worktree add /tmp/older COMMIT && scripts/build /tmp/older/build`), in
alternating pairs; the ratio is the peer's median over ours.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/listing_with_a_stopped_program.py \\
        --peer older=/tmp/older[:/its/build] [--pairs 3] [--calls 5]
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

from checkouts import add_pair_options, side_result, this_build  # noqa: E402
from timing import report, timed  # noqa: E402


def measure(calls):
    """In the side's own interpreter: the median time of one listing."""
    from qvrpa import uiautomation as uia
    times = [timed(lambda: uia.GetRootControl().GetChildren())[0] for _ in range(calls)]
    print(json.dumps(statistics.median(times)), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true")
    add_pair_options(parser, pairs=3, calls=5)
    args = parser.parse_args()
    if args.measure:
        return measure(args.calls)

    from conftest import SampleApp
    from uia_helpers import window_of
    apps = [SampleApp("bench %s %d" % (uuid.uuid4().hex[:8], i), x=60 + 200 * i, y=80) for i in range(3)]
    try:
        for app in apps:
            window_of(app)
        os.kill(apps[1].pid, signal.SIGSTOP)
        try:
            for pair in range(1, args.pairs + 1):
                ours = side_result(__file__, REPO, this_build(), ["--measure", "--calls", str(args.calls)])
                for name, checkout, build in args.peer:
                    peer = side_result(__file__, checkout, build, ["--measure", "--calls", str(args.calls)])
                    report("one listing with a stopped program, median of %d, pair %d" % (args.calls, pair),
                           ("this tree", ours), (name, peer))
        finally:
            os.kill(apps[1].pid, signal.SIGCONT)
    finally:
        for app in apps:
            app.close()


if __name__ == "__main__":
    sys.exit(main())
