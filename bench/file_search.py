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

from timing import report, timed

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


def main():
    from qvrpa.qvworker import File

    root = tempfile.mkdtemp(prefix="qvbench.")
    try:
        make_tree(root)
        ours, found = timed(lambda: File.Search(root, "*.txt"), ROUNDS)
        peer, globbed = timed(lambda: glob.glob(os.path.join(root, "**", "*.txt"), recursive=True), ROUNDS)
        if sorted(found) != sorted(globbed):
            sys.exit("Search and glob disagree: %d against %d paths" % (len(found), len(globbed)))
        report("Search, %d matches, best of %d" % (len(found), ROUNDS), ("File.Search", ours), ("glob.glob", peer),
               goal=3)

        ours_size, size = timed(lambda: File.FolderSize(root), ROUNDS)
        du_time, du = timed(lambda: subprocess.run(["du", "-sb", root], capture_output=True, text=True).stdout,
                            ROUNDS)
        report("Size, %d bytes (du counts folders too: %s), best of %d" % (size, du.split()[0], ROUNDS),
               ("File.FolderSize", ours_size), ("du -sb", du_time))
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
