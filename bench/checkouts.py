"""Other checkouts of the project measured beside this tree: each side runs a
benchmark's own measuring part in an interpreter of its own, with that
checkout's package and engine, and prints its result as one JSON line.

    add_pair_options(parser, pairs=3, calls=300)  # --peer, --pairs, --calls
    ours = side_result(__file__, REPO, this_build(), ["--measure", ...])

A peer is NAME=CHECKOUT[:BUILD]; its build defaults to build/ in its
checkout. This tree's build is the one QVWORKER_BUILD names (build/
without it).
"""
import argparse
import json
import os
import subprocess

PYTHON = "/usr/bin/python3"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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


def side_result(script, checkout, build, arguments):
    """Runs `script` with `arguments` on `checkout`'s package and `build`; answers its last line, read as JSON."""
    env = dict(os.environ, PYTHONPATH=os.path.join(checkout, "python"), QVWORKER_BUILD=build,
               PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.run([PYTHON, os.path.abspath(script)] + arguments, env=env, check=True,
                         stdout=subprocess.PIPE, text=True, cwd=os.environ.get("TMPDIR", "/tmp")).stdout
    return json.loads(out.strip().splitlines()[-1])
