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
from timing import report, timed

COUNT = 2000
ROUNDS = 20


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
            ours, found = timed(lambda: qv.App.GetStatus(target), ROUNDS)
            peer, peer_found = timed(lambda: psutil_lookup(target), ROUNDS)
            assert found == peer_found == (label == "present")
            report("%s name, %d processes, best of %d" % (label, running, ROUNDS), ("App.GetStatus", ours),
                   ("psutil", peer))
    finally:
        for process in crowd:
            process.kill()
        for process in crowd:
            process.wait()
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
