#!/usr/bin/python3
"""A libadwaita preferences page with two combo rows, as a settings page of
a GNOME program has them: "Angle units" (Degrees, Radians, Gradians;
"Degrees" chosen) and "Word size" (8 bits, 16 bits, 32 bits, 64 bits;
"64 bits" chosen). Takes --title; prints "ready" once the window is shown,
then "selected NAME" for each choice made in either."""
import gi

gi.require_version("Adw", "1")
from gtk4_frame import Gtk, make_window, run  # noqa: E402
from gi.repository import Adw  # noqa: E402

ROWS = [("Angle units", ["Degrees", "Radians", "Gradians"], "Degrees"),
        ("Word size", ["8 bits", "16 bits", "32 bits", "64 bits"], "64 bits")]


def combo_row(title, names, chosen):
    row = Adw.ComboRow(title=title, model=Gtk.StringList.new(names))
    row.set_selected(names.index(chosen))
    row.connect("notify::selected", lambda *_: print("selected " + names[row.get_selected()], flush=True))
    return row


def main():
    Adw.init()
    window, _ = make_window("qvworker adw combo rows", 420, 300)
    group = Adw.PreferencesGroup(title="Calculation")
    for title, names, chosen in ROWS:
        group.add(combo_row(title, names, chosen))
    page = Adw.PreferencesPage()
    page.add(group)
    window.set_child(page)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
