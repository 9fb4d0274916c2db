#!/usr/bin/python3
"""A GTK3 window with range widgets (a scale, a spin button), for tests of
numeric values. Takes the options of sample_app.py; prints "ready" once the
window is shown."""
import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def set_id(widget, ident):
    acc = widget.get_accessible()
    if acc is not None and hasattr(acc, "set_accessible_id"):
        acc.set_accessible_id(ident)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker values")
    parser.add_argument("--x", type=int, default=100)
    parser.add_argument("--y", type=int, default=100)
    parser.add_argument("--exit-after", type=float, default=0.0)
    args = parser.parse_args()

    window = Gtk.Window(title=args.title)
    window.set_default_size(320, 160)
    window.move(args.x, args.y)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    window.add(box)

    scale = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 10, 0.5)
    scale.set_value(2.5)
    set_id(scale, "level_scale")
    box.pack_start(scale, False, False, 0)

    spin = Gtk.SpinButton.new_with_range(0, 100, 1)
    spin.set_value(3)
    set_id(spin, "count_spin")
    box.pack_start(spin, False, False, 0)

    announced = [False]

    def on_shown(*_):
        if not announced[0]:
            announced[0] = True
            print("ready", flush=True)

    window.connect("map-event", on_shown)
    if args.exit_after > 0:
        GLib.timeout_add(int(args.exit_after * 1000), lambda: window.destroy() or False)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
