"""Excel.WriteRange and Excel.ReadRange of a 10,000 x 10 block, one command
each, against writing the same cells with one Excel.WriteCell per cell, in
the same headless office in the same run.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/sheet_range.py

The per-cell peer is timed on its first SAMPLE cells and scaled to the
whole block (100,000 single-cell commands would take minutes).

Goal: range write plus read at least 50 times faster than the per-cell writes.
"""
import os
import sys
import tempfile

from timing import report, seconds_text, timed

ROWS, COLUMNS = 10_000, 10
SAMPLE = 2_000


def main():
    os.chdir(tempfile.mkdtemp(prefix="sheet-bench-"))
    from qvrpa.qvworker import Excel
    book = Excel.OpenExcel(os.path.abspath("bench.xlsx"), visible=False)
    try:
        data = [[r * COLUMNS + c + 0.5 if c % 2 else "t%d" % (r * COLUMNS + c) for c in range(COLUMNS)]
                for r in range(ROWS)]

        write_range, _ = timed(lambda: Excel.WriteRange(book, "Sheet1", "A1", data))
        read_range, back = timed(lambda: Excel.ReadRange(book, "Sheet1", "A1:J%d" % ROWS))
        assert back == data, "the block did not read back as written"

        Excel.CreateSheet(book, "Cells")
        cells = [(r, c) for r in range(ROWS) for c in range(COLUMNS)][:SAMPLE]
        sample, _ = timed(lambda: [Excel.WriteCell(book, "Cells", [r + 1, c + 1], [data[r][c]]) for r, c in cells])
        per_cell = sample / SAMPLE * ROWS * COLUMNS
    finally:
        Excel.CloseExcel(book, isSave=False)

    print("WriteRange %s, ReadRange %s" % (seconds_text(write_range), seconds_text(read_range)))
    report("block of %d x %d cells, written and read" % (ROWS, COLUMNS),
           ("WriteRange + ReadRange", write_range + read_range),
           ("WriteCell each (scaled from %d cells)" % SAMPLE, per_cell), goal=50)
    return 0


if __name__ == "__main__":
    sys.exit(main())
