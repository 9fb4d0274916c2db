#!/usr/bin/python3
"""A GTK3 window of rows of labels and buttons, with one button named
"Target" in the last row: about 1,000 accessible elements, and 9 more for
each row that --rows adds (555 rows make 5,003). With --nested N the last
row sits in N boxes, each inside the one before. Takes the options of
tests/apps/app_frame.py as well; prints "ready" once shown."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "apps"))
from app_frame import Gtk, make_window, nested_in_boxes, run, take_int_option  # noqa: E402

ROWS = 99


def main():
    rows = take_int_option("--rows", ROWS)
    nested = take_int_option("--nested", 0)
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
    page.pack_start(nested_in_boxes(last, nested), False, False, 0)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
