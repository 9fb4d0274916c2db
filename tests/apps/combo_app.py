#!/usr/bin/python3
"""A GTK3 window with a combo box of many choices, "choice00" on, the one
chosen at first near their end: GTK opens its menu with the chosen item over
the box, so that near the top of the screen most choices lie above the
screen, scrolled out of the menu, which shows its scroll arrows. Takes the
options of app_frame.py and --choices N (80 by default); prints "ready" once
the window is shown and "changed <choice>" whenever the choice changes.

Accessible id: "choices" (the combo box).
"""
import sys

from app_frame import Gtk, make_window, run, set_id, take_int_option


def main():
    choices = take_int_option("--choices", 80)
    window, args = make_window("qvworker choices", 300, 120)
    combo = Gtk.ComboBoxText()
    for i in range(choices):
        combo.append_text("choice%02d" % i)
    combo.set_active(choices * 3 // 4)
    set_id(combo, "choices")
    combo.connect("changed", lambda c: print("changed " + c.get_active_text(), flush=True))
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.set_border_width(6)
    box.pack_start(combo, False, False, 0)
    window.add(box)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
