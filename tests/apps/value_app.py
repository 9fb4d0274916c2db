#!/usr/bin/python3
"""A GTK3 window with range widgets (a scale, a spin button), for tests of
numeric values. Takes the options of sample_app.py; prints "ready" once the
window is shown, then "count <number>" each time the spin button's own
number changes, the number the program reads."""
import sys

from app_frame import Gtk, make_window, run, set_id


def main():
    window, args = make_window("qvworker values", 320, 160)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    window.add(box)

    scale = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 10, 0.5)
    scale.set_value(2.5)
    set_id(scale, "level_scale")
    box.pack_start(scale, False, False, 0)

    spin = Gtk.SpinButton.new_with_range(0, 100, 1)
    spin.set_value(3)
    set_id(spin, "count_spin")
    spin.connect("value-changed", lambda button: print("count %g" % button.get_value(), flush=True))
    box.pack_start(spin, False, False, 0)

    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
