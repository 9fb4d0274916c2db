"""Excel.ReadRange with retStr=True (the cells' displayed text, through the
desktop's clipboard) of a block of ROWS x 11 cells (ten numbers and a text
a row), against, in the same run and the same headless office: the same
block read as values (the floor), the displayed text read across the bridge
one cell at a time (how the block was read before: scaled from its first
SAMPLE cells), and other checkouts of the project given as peers
(bench/checkouts.py), each side in an interpreter of its own.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/sheet_shown_text.py \\
        [--rows 8000] [--peer before=/tmp/older[:/its/build]]

The displayed-text read waits a fixed 0.5 s before it reads the clipboard;
that wait is part of its time.

Goal: at least 20 times faster than the reads one cell at a time.
"""
import argparse
import json
import os
import sys
import tempfile

from checkouts import REPO, peer_of, say_trees, side_result, this_build
from timing import report, seconds_text, timed

COLUMNS = 11
SAMPLE = 1_000


def measure(rows):
    """In the side's own interpreter, with its own package: the displayed-text
    read and the value read of the block, and the per-cell reads' time scaled
    to the block."""
    os.chdir(tempfile.mkdtemp(prefix="sheet-shown-"))
    from qvrpa.qvworker import Excel
    book = Excel.OpenExcel(os.path.abspath("bench.xlsx"), visible=False)
    try:
        data = [[r * 10 + c for c in range(COLUMNS - 1)] + ["text %d 中" % r] for r in range(rows)]
        Excel.WriteRange(book, "Sheet1", "A1", data)
        cells = "A1:K%d" % rows
        shown, text = timed(lambda: Excel.ReadRange(book, "Sheet1", cells, retStr=True))
        assert text == [[str(v) for v in row] for row in data], "the displayed text is not the cells'"
        values, _ = timed(lambda: Excel.ReadRange(book, "Sheet1", cells))
        sheet = book.sheets[0]
        sample = [(r + 1, c + 1) for r in range(rows) for c in range(COLUMNS)][:SAMPLE]
        each, _ = timed(lambda: [sheet.range(cell).api.Text for cell in sample])
    finally:
        Excel.CloseExcel(book, isSave=False)
    print(json.dumps({"shown": shown, "values": values, "per cell": each / len(sample) * rows * COLUMNS}),
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--rows", type=int, default=8_000)
    parser.add_argument("--peer", type=peer_of, action="append", default=[])
    args = parser.parse_args()
    if args.measure:
        measure(args.rows)
        return 0
    say_trees(args.peer)
    side = ["--measure", "--rows", str(args.rows)]
    ours = side_result(__file__, REPO, this_build(), side)
    what = "displayed text of %d x %d cells" % (args.rows, COLUMNS)
    print("ReadRange retStr %s, ReadRange %s" % (seconds_text(ours["shown"]), seconds_text(ours["values"])))
    report(what, ("ReadRange retStr", ours["shown"]),
           ("each cell's text across the bridge (scaled from %d cells)" % SAMPLE, ours["per cell"]), goal=20)
    report(what + ", against its values", ("ReadRange retStr", ours["shown"]), ("ReadRange", ours["values"]))
    for name, checkout, build in args.peer:
        peer = side_result(__file__, checkout, build, side)
        report(what, ("ReadRange retStr", ours["shown"]), ("%s ReadRange retStr" % name, peer["shown"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
