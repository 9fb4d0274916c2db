#!/usr/bin/python3
"""A GTK 4 window with two drop-downs of the same four bases: "Base" has
"Octal" chosen, "Nothing" has no choice and shows GTK's placeholder for
that. Takes --title; prints "ready" once the window is shown, then
"selected NAME" for each choice made in either."""
from gtk4_frame import Gtk, make_window, run

BASES = ["Binary", "Octal", "Decimal", "Hexadecimal"]


def drop_down(label, chosen):
    choice = Gtk.DropDown.new_from_strings(BASES)
    choice.set_selected(chosen)
    choice.update_property([Gtk.AccessibleProperty.LABEL], [label])
    choice.connect("notify::selected", lambda *_: print("selected " + BASES[choice.get_selected()], flush=True))
    return choice


def main():
    window, _args = make_window("qvworker gtk4 drop-downs", 300, 120)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    box.append(drop_down("Base", BASES.index("Octal")))
    box.append(drop_down("Nothing", Gtk.INVALID_LIST_POSITION))
    window.set_child(box)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
