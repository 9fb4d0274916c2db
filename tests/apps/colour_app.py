#!/usr/bin/python3
"""A window whose canvas (accessible id "canvas", 240 x 160 pixels) shows
colours at known places, for the colour commands. Canvas positions, (x, y):

- the background is FFFFFF; the pixel (0, 0) is ABCDEF; the 3 x 3 block
  around the centre (120, 80) is 0A0B0C;
- a red (FF0000) square of 20 x 20 from (20, 30); a near red F01010 at (60, 30);
- blue (0000FF) pixels at (200, 20) and (10, 140);
- a pattern: the anchor 40B7FF at (150, 100), 58C0FF at (134, 86), 4EBBFF
  at (133, 105), 26ADFF at (167, 97), 42B7FF at (167, 115); a decoy anchor
  40B7FF at (100, 130) with only 58C0FF at (84, 116).

Prints "ready" once the window is shown."""
import sys

from app_frame import Gtk, make_window, run, set_id

WIDTH, HEIGHT = 240, 160

PIXELS = [
    (0, 0, 0xABCDEF),
    (60, 30, 0xF01010),
    (200, 20, 0x0000FF), (10, 140, 0x0000FF),
    (150, 100, 0x40B7FF), (134, 86, 0x58C0FF), (133, 105, 0x4EBBFF), (167, 97, 0x26ADFF), (167, 115, 0x42B7FF),
    (100, 130, 0x40B7FF), (84, 116, 0x58C0FF),
]
BLOCKS = [
    (119, 79, 3, 3, 0x0A0B0C),
    (20, 30, 20, 20, 0xFF0000),
]


def fill(cr, x, y, w, h, rgb):
    cr.set_source_rgb(((rgb >> 16) & 0xFF) / 255, ((rgb >> 8) & 0xFF) / 255, (rgb & 0xFF) / 255)
    cr.rectangle(x, y, w, h)
    cr.fill()


def draw(_area, cr):
    fill(cr, 0, 0, WIDTH, HEIGHT, 0xFFFFFF)
    for x, y, w, h, rgb in BLOCKS:
        fill(cr, x, y, w, h, rgb)
    for x, y, rgb in PIXELS:
        fill(cr, x, y, 1, 1, rgb)
    return True


def main():
    window, args = make_window("qvworker colours", WIDTH, HEIGHT)
    window.set_resizable(False)
    canvas = Gtk.DrawingArea()
    canvas.set_size_request(WIDTH, HEIGHT)
    canvas.connect("draw", draw)
    set_id(canvas, "canvas")
    window.add(canvas)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
