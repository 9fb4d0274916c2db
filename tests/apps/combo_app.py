#!/usr/bin/python3
"""A GTK3 window with a combo box of many choices, "choice00" on, the one
chosen at first near their end: GTK opens its menu with the chosen item over
the box, so that near the top of the screen most choices lie above the
screen, scrolled out of the menu, which shows its scroll arrows. Takes the
options of app_frame.py, --choices N (80 by default) and --checked CHOICE (a
program that takes no CHOICE: it puts "choice00" back 40 ms after its menu
closed on CHOICE, a check of the choice once the person has made it, run
after its handling of the click, as from an idle callback that a busy
machine comes to that late); prints "ready" once the window is shown and
"changed <choice>" whenever the choice changes.

Accessible id: "choices" (the combo box).
"""
import sys

from app_frame import GLib, Gtk, make_window, run, set_id, take_int_option, take_option


def main():
    choices = take_int_option("--choices", 80)
    checked = take_option("--checked", None)
    window, args = make_window("qvworker choices", 300, 120)
    combo = Gtk.ComboBoxText()
    for i in range(choices):
        combo.append_text("choice%02d" % i)
    combo.set_active(choices * 3 // 4)
    set_id(combo, "choices")
    combo.connect("changed", lambda c: print("changed " + c.get_active_text(), flush=True))

    def menu_shown(box, _):
        if not box.props.popup_shown and box.get_active_text() == checked:
            GLib.timeout_add(40, lambda: box.set_active(0) or False)

    combo.connect("notify::popup-shown", menu_shown)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.set_border_width(6)
    box.pack_start(combo, False, False, 0)
    window.add(box)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
