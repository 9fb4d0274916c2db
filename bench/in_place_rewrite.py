"""File.WriteFile of 5 bytes over a 1 GiB file of another owner, which the
writer (a member of the file's group) rewrites in place, against a plain
in-place rewrite in Python (open "r+b", write, truncate, fsync: no backup)
by the same user in the same run. Each writer runs in a fresh process and
reports its time and its peak memory (maximum resident set).

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/in_place_rewrite.py

Runs as root (it makes the file and the second user's folders). With
QVWORKER_BUILD_BEFORE naming the build folder of another tree, that tree's
engine is measured in the same run as well.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from timing import report, seconds_text

SIZE = 1 << 30
ROUNDS = 3
WRITER = (4321, 2000)
OWNER = (1234, 2000)

OURS = """
import resource, sys, time
import qvrpa.qvworker as qv
started = time.perf_counter()
qv.File.WriteFile(sys.argv[1], "12345", "utf-8")
print(time.perf_counter() - started, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""

PLAIN = """
import os, resource, sys, time
started = time.perf_counter()
with open(sys.argv[1], "r+b") as f:
    f.write(b"12345")
    f.truncate()
    f.flush()
    os.fsync(f.fileno())
print(time.perf_counter() - started, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def make_file(path):
    block = b"o" * (1 << 20)
    with open(path, "wb") as f:
        for _ in range(SIZE // len(block)):
            f.write(block)
        os.fsync(f.fileno())
    os.chown(path, *OWNER)
    os.chmod(path, 0o660)


def run(code, folder, path, build=None):
    """The best time and the largest peak memory (MiB) of ROUNDS runs."""
    run_folder = os.path.join(folder, ".run")
    env = dict(os.environ, PYTHONPATH=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                                   "python"),
               HOME=folder, XDG_RUNTIME_DIR=run_folder, XDG_STATE_HOME=os.path.join(run_folder, "state"))
    if build:
        env["QVWORKER_BUILD"] = build
    best, peak = None, 0
    for _ in range(ROUNDS):
        make_file(path)
        done = subprocess.run(["setpriv", "--reuid=%d" % WRITER[0], "--regid=%d" % WRITER[1], "--clear-groups",
                               sys.executable, "-c", code, path], cwd=folder, env=env, capture_output=True,
                              text=True)
        if done.returncode != 0 or not done.stdout.strip():
            raise SystemExit("the writer failed: %s%s" % (done.stdout, done.stderr))
        seconds, rss = done.stdout.split()
        with open(path, "rb") as f:
            assert f.read() == b"12345"
        best = float(seconds) if best is None else min(best, float(seconds))
        peak = max(peak, int(rss) // 1024)
    return best, peak


def main():
    folder = tempfile.mkdtemp(prefix="qvbench.", dir="/var/tmp")
    try:
        os.chmod(folder, 0o777)
        os.mkdir(os.path.join(folder, ".run"), 0o700)
        os.chown(os.path.join(folder, ".run"), *WRITER)
        shared = os.path.join(folder, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        path = os.path.join(shared, "big.dat")
        ours, ours_peak = run(OURS, folder, path)
        plain, plain_peak = run(PLAIN, folder, path)
        report("5 bytes over 1 GiB in place", ("WriteFile", ours), ("plain rewrite without backup", plain))
        print("peak memory: WriteFile %d MiB | plain rewrite %d MiB" % (ours_peak, plain_peak))
        before = os.environ.get("QVWORKER_BUILD_BEFORE")
        if before:
            earlier, earlier_peak = run(OURS, folder, path, before)
            print("previous engine (%s): WriteFile %s, peak memory %d MiB"
                  % (before, seconds_text(earlier), earlier_peak))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
