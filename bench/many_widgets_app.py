#!/usr/bin/python3
"""A GTK3 window of rows of labels and buttons, with one button named
"Target" in the last row: about 1,000 accessible elements, and 9 more for
each row that --rows adds (555 rows make 5,003). Takes the options of
tests/apps/app_frame.py as well; prints "ready" once shown."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "apps"))
from app_frame import Gtk, make_window, run  # noqa: E402

ROWS = 99


def rows_asked():
    """--rows, taken out of the options that the window's frame reads."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--rows", type=int, default=ROWS)
    known, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return known.rows


def main():
    rows = rows_asked()
    window, args = make_window("qvworker many widgets", 900, 700)
    scroll = Gtk.ScrolledWindow()
    window.add(scroll)
    page = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    scroll.add(page)
    for row in range(rows):
        line = Gtk.Box(spacing=2)
        for column in range(4):
            line.pack_start(Gtk.Label(label="label %d.%d" % (row, column)), False, False, 0)
            line.pack_start(Gtk.Button(label="button %d.%d" % (row, column)), False, False, 0)
        page.pack_start(line, False, False, 0)
    last = Gtk.Box(spacing=2)
    last.pack_start(Gtk.Button(label="Target"), False, False, 0)
    page.pack_start(last, False, False, 0)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
