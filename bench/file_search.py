"""File.Search and File.FolderSize on a tree of 100,000 files, against
Python's recursive glob and `du -sb` on the same tree in the same run.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/file_search.py

Goal: Search at least 3 times faster than glob.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

FOLDERS, SUBFOLDERS, FILES = 100, 10, 100  # 100 x 10 x 100 = 100,000 files
ROUNDS = 3


def make_tree(root):
    for i in range(FOLDERS):
        for j in range(SUBFOLDERS):
            folder = os.path.join(root, "d%03d" % i, "s%02d" % j)
            os.makedirs(folder)
            for k in range(FILES):
                name = "f%03d.txt" % k if k % 2 else "f%03d.log" % k
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"x" * (k % 7))


def best_of(call):
    best, result = None, None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        result = call()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None or elapsed < best else best
    return best, result


def main():
    from qvrpa.qvworker import File

    root = tempfile.mkdtemp(prefix="qvbench.")
    try:
        make_tree(root)
        ours, found = best_of(lambda: File.Search(root, "*.txt"))
        peer, globbed = best_of(lambda: glob.glob(os.path.join(root, "**", "*.txt"), recursive=True))
        if sorted(found) != sorted(globbed):
            sys.exit("Search and glob disagree: %d against %d paths" % (len(found), len(globbed)))
        print("Search  %6d matches  File.Search %.3f s  glob.glob %.3f s  ratio %.1fx"
              % (len(found), ours, peer, peer / ours))

        ours_size, size = best_of(lambda: File.FolderSize(root))
        du_time, du = best_of(lambda: subprocess.run(["du", "-sb", root], capture_output=True, text=True).stdout)
        print("Size    %d bytes (du counts folders too: %s)  File.FolderSize %.3f s  du -sb %.3f s  ratio %.1fx"
              % (size, du.split()[0], ours_size, du_time, du_time / ours_size))
        if peer / ours < 3:
            print("below the goal: Search should be at least 3 times faster than glob")
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
