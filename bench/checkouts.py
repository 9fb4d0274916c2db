"""Other checkouts of the project measured beside this tree: each side runs a
benchmark's own measuring part in an interpreter of its own, with that
checkout's package and engine, and prints its result as one JSON line.

    add_pair_options(parser, pairs=3, calls=300)  # --peer, --pairs, --calls
    say_trees(args.peer)                          # what each side runs
    ours = side_result(__file__, REPO, this_build(), ["--measure", ...])
    results = results_in_turns(__file__, args.peer, args.pairs, [...])  # by side, each side going first in turn

A peer is NAME=CHECKOUT[:BUILD]; its build defaults to build/ in its
checkout. This tree's build is the one QVWORKER_BUILD names (build/
without it).

A side's measuring part may put this tree's folders on its import path (the
tests' helpers do): a side that ended with another package or engine than
its checkout's fails, rather than give figures of the wrong tree.
"""
import argparse
import atexit
import json
import os
import subprocess
import sys
import tempfile

PYTHON = "/usr/bin/python3"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Where a side notes the package and engine it ran with, as it ends.
SIDE_NOTE = "QVWORKER_BENCH_SIDE_NOTE"
ENGINE = "qvrpa.qvworker._native"


def peer_of(text):
    name, _, place = text.partition("=")
    checkout, _, build = place.partition(":")
    if not name or not checkout:
        raise argparse.ArgumentTypeError("a peer is NAME=CHECKOUT[:BUILD]")
    return name, os.path.abspath(checkout), os.path.abspath(build or os.path.join(checkout, "build"))


def add_pair_options(parser, pairs, calls):
    """The options of a benchmark that measures pairs of sides: the peers,
    how many pairs, and how many calls each side times."""
    parser.add_argument("--peer", type=peer_of, action="append", default=[])
    parser.add_argument("--pairs", type=int, default=pairs)
    parser.add_argument("--calls", type=int, default=calls)


def this_build():
    return os.path.abspath(os.environ.get("QVWORKER_BUILD") or os.path.join(REPO, "build"))


def commit_of(checkout):
    """The commit a checkout holds, marked where its files differ from it."""
    try:
        return subprocess.run(["git", "-C", checkout, "describe", "--always", "--dirty=+changes", "--abbrev=12"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "no git checkout"


def say_trees(peers):
    """Prints the tree, engine and commit that each side runs: this tree's and
    each peer's (NAME, CHECKOUT, BUILD)."""
    for name, checkout, build in [("this tree", REPO, this_build())] + list(peers):
        print("%s: %s at %s, engine from %s" % (name, commit_of(checkout), checkout, build), flush=True)


def _note_side():
    """In a side, as it ends: the files of the package and engine it ran."""
    package = sys.modules.get("qvrpa")
    engine = sys.modules.get(ENGINE)
    with open(os.environ[SIDE_NOTE], "w") as note:
        json.dump({"package": getattr(package, "__file__", None), "engine": getattr(engine, "__file__", None)},
                  note)


if os.environ.get(SIDE_NOTE):
    atexit.register(_note_side)


def _ran_within(path, folder):
    return path is not None and os.path.commonpath([os.path.realpath(path), os.path.realpath(folder)]) == \
        os.path.realpath(folder)


def side_result(script, checkout, build, arguments):
    """Runs `script` with `arguments` on `checkout`'s package and `build`;
    answers its last line, read as JSON. Fails where the side ran another
    package or engine."""
    with tempfile.NamedTemporaryFile("r", prefix="bench-side-", suffix=".json") as note:
        env = dict(os.environ, PYTHONPATH=os.path.join(checkout, "python"), QVWORKER_BUILD=build,
                   PYTHONDONTWRITEBYTECODE="1")
        env[SIDE_NOTE] = note.name
        out = subprocess.run([PYTHON, os.path.abspath(script)] + arguments, env=env, check=True,
                             stdout=subprocess.PIPE, text=True, cwd=os.environ.get("TMPDIR", "/tmp")).stdout
        ran = json.loads(note.read() or "{}")
    package, engine = ran.get("package"), ran.get("engine")
    if not _ran_within(package, os.path.join(checkout, "python", "qvrpa")):
        raise SystemExit("the side of %s ran the package %s, not its own" % (checkout, package))
    if not _ran_within(engine, build):
        raise SystemExit("the side of %s ran the engine %s, not the one in %s" % (checkout, engine, build))
    return json.loads(out.strip().splitlines()[-1])


def results_in_turns(script, peers, pairs, arguments):
    """Runs `script`'s measuring part with `arguments` on this tree and on
    each of `peers`, `pairs` times, the side that goes first changing from
    pair to pair (a loaded machine favours none); answers each side's
    results by its name ("this tree" for this one), in order."""
    sides = [("this tree", REPO, this_build())] + list(peers)
    results = {name: [] for name, _, _ in sides}
    for pair in range(pairs):
        for name, checkout, build in sides[pair % len(sides):] + sides[:pair % len(sides)]:
            results[name].append(side_result(script, checkout, build, arguments))
    return results
