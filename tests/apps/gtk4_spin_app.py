#!/usr/bin/python3
"""A GTK 4 window with a spin button "Margin" (0 to 200, at 80), as a
preferences page has one. Takes --title; prints "ready" once the window is
shown, then "margin <number>" each time the spin button's own number
changes, the number the program reads."""
from gtk4_frame import Gtk, make_window, run


def main():
    window, _args = make_window("qvworker gtk4 spin", 300, 120)
    spin = Gtk.SpinButton.new_with_range(0, 200, 1)
    spin.set_value(80)
    spin.update_property([Gtk.AccessibleProperty.LABEL], ["Margin"])
    spin.connect("value-changed", lambda button: print("margin %g" % button.get_value(), flush=True))
    window.set_child(spin)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
