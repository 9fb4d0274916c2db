"""Process lookup by image name with 2,000 processes running: App.GetStatus
against psutil iterating the process table, measured in the same run.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/process_lookup.py

Both answer the same question: does a process of this image name (letter case
ignored) run? Prints the time of each and the ratio.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import psutil

import qvrpa.qvworker as qv

COUNT = 2000
ROUNDS = 20


def best_of(rounds, call):
    best = float("inf")
    for _ in range(rounds):
        started = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - started)
    return best, result


def psutil_lookup(name):
    name = name.lower()
    for process in psutil.process_iter(["name"]):
        if (process.info["name"] or "").lower() == name:
            return True
    return False


def main():
    folder = tempfile.mkdtemp()
    name = "qvbench%d" % os.getpid()
    program = os.path.join(folder, name)
    shutil.copy("/bin/sleep", program)
    crowd = []
    try:
        for _ in range(COUNT - 1):
            crowd.append(subprocess.Popen(["sleep", "600"]))
        crowd.append(subprocess.Popen([program, "600"]))
        time.sleep(1)
        running = len(psutil.pids())
        for label, target in (("present", name.upper()), ("absent", name + "x")):
            ours, found = best_of(ROUNDS, lambda: qv.App.GetStatus(target))
            peer, peer_found = best_of(ROUNDS, lambda: psutil_lookup(target))
            assert found == peer_found == (label == "present")
            print("%s name, %d processes: App.GetStatus %.2f ms, psutil %.2f ms, ratio psutil/ours %.1f"
                  % (label, running, ours * 1000, peer * 1000, peer / ours))
    finally:
        for process in crowd:
            process.kill()
        for process in crowd:
            process.wait()
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
