#!/usr/bin/python3
"""A GTK3 window whose canvas (accessible id "canvas", 640 x 360 or --canvas W,H) shows a known
picture: a noise background and a 48 x 48 noise sprite at each place given by
--sprite X,Y (canvas pixels, later sprites drawn over earlier ones), and a
block of one colour at each --block X,Y,W,H,RRGGBB, drawn over them. Every
pointer button event on the canvas prints a line "press|double|release
BUTTON X Y" (canvas pixels). Takes the options of sample_app.py as well;
prints "ready" once the window is shown.

pattern_bytes() gives the same pixels to tests that want them without a
capture."""
import argparse
import random
import sys

CANVAS_SIZE = (640, 360)
SPRITE_SIZE = (48, 48)
BACKGROUND_SEED = 7
SPRITE_SEED = 11


def pattern_bytes(width, height, seed):
    """Noise as cairo's RGB24 (B, G, R, unused per pixel, rows packed)."""
    return bytearray(random.Random(seed).randbytes(width * height * 4))


def main():
    own = argparse.ArgumentParser(add_help=False)
    own.add_argument("--sprite", action="append", default=[])
    own.add_argument("--block", action="append", default=[])
    own.add_argument("--canvas", default="%d,%d" % CANVAS_SIZE)
    options, rest = own.parse_known_args()
    sys.argv = sys.argv[:1] + rest
    places = [tuple(int(v) for v in text.split(",")) for text in options.sprite]
    blocks = [text.split(",") for text in options.block]
    size = tuple(int(v) for v in options.canvas.split(","))

    import cairo
    from app_frame import Gtk, make_window, run, set_id
    from gi.repository import Gdk

    window, args = make_window("qvworker pictures", *size)
    canvas = Gtk.DrawingArea()
    canvas.set_size_request(*size)
    canvas.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK)
    set_id(canvas, "canvas")
    window.add(canvas)

    def surface(size, seed):
        w, h = size
        return cairo.ImageSurface.create_for_data(pattern_bytes(w, h, seed), cairo.FORMAT_RGB24, w, h, w * 4)

    background = surface(size, BACKGROUND_SEED)
    sprite = surface(SPRITE_SIZE, SPRITE_SEED)

    def draw(_widget, cr):
        cr.set_source_surface(background, 0, 0)
        cr.paint()
        for x, y in places:
            cr.set_source_surface(sprite, x, y)
            cr.paint()
        for *place, colour in blocks:
            cr.set_source_rgb(*(int(colour[i:i + 2], 16) / 255 for i in (0, 2, 4)))
            cr.rectangle(*(int(v) for v in place))
            cr.fill()
        return True

    kinds = {Gdk.EventType.BUTTON_PRESS: "press", Gdk.EventType._2BUTTON_PRESS: "double",
             Gdk.EventType.BUTTON_RELEASE: "release"}

    def on_button(_widget, event):
        kind = kinds.get(event.type)
        if kind:
            print(kind, event.button, int(event.x), int(event.y), flush=True)
        return True

    canvas.connect("draw", draw)
    canvas.connect("button-press-event", on_button)
    canvas.connect("button-release-event", on_button)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
