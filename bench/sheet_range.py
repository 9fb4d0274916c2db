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
import time

ROWS, COLUMNS = 10_000, 10
SAMPLE = 2_000


def main():
    os.chdir(tempfile.mkdtemp(prefix="sheet-bench-"))
    from qvrpa.qvworker import Excel
    book = Excel.OpenExcel(os.path.abspath("bench.xlsx"), visible=False)
    try:
        data = [[r * COLUMNS + c + 0.5 if c % 2 else "t%d" % (r * COLUMNS + c) for c in range(COLUMNS)]
                for r in range(ROWS)]

        start = time.perf_counter()
        Excel.WriteRange(book, "Sheet1", "A1", data)
        write_range = time.perf_counter() - start
        start = time.perf_counter()
        back = Excel.ReadRange(book, "Sheet1", "A1:J%d" % ROWS)
        read_range = time.perf_counter() - start
        assert back == data, "the block did not read back as written"

        Excel.CreateSheet(book, "Cells")
        cells = [(r, c) for r in range(ROWS) for c in range(COLUMNS)][:SAMPLE]
        start = time.perf_counter()
        for r, c in cells:
            Excel.WriteCell(book, "Cells", [r + 1, c + 1], [data[r][c]])
        per_cell = (time.perf_counter() - start) / SAMPLE * ROWS * COLUMNS
    finally:
        Excel.CloseExcel(book, isSave=False)

    ranges = write_range + read_range
    print("block %d x %d" % (ROWS, COLUMNS))
    print("WriteRange      %8.2f s" % write_range)
    print("ReadRange       %8.2f s" % read_range)
    print("WriteCell each  %8.2f s (scaled from %d cells)" % (per_cell, SAMPLE))
    print("ratio per-cell / (write + read range): %.1f x (goal 50 x)" % (per_cell / ranges))
    return 0


if __name__ == "__main__":
    sys.exit(main())
