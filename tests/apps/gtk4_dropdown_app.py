#!/usr/bin/python3
"""A GTK 4 window with two drop-downs of the same four bases: "Base" has
"Octal" chosen, "Nothing" has no choice and shows GTK's placeholder for
that. Takes --title, and --late-list MS to show each list MS milliseconds
after its button was pressed, as a loaded program does; prints "ready" once
the window is shown, then "selected NAME" for each choice made in either."""
import argparse

from gi.repository import GLib, GObject

from gtk4_frame import Gtk, make_window, run

BASES = ["Binary", "Octal", "Decimal", "Hexadecimal"]


def drop_down(label, chosen):
    choice = Gtk.DropDown.new_from_strings(BASES)
    choice.set_selected(chosen)
    choice.update_property([Gtk.AccessibleProperty.LABEL], [label])
    choice.connect("notify::selected", lambda *_: print("selected " + BASES[choice.get_selected()], flush=True))
    return choice


def children(widget):
    child = widget.get_first_child()
    while child is not None:
        yield child
        child = child.get_next_sibling()


def show_late(choice, milliseconds):
    """Its list shows `milliseconds` after its button was pressed: the popover that the press shows is hidden
    again at once, which lets the button up, and the button is pressed again later."""
    button = next(c for c in children(choice) if isinstance(c, Gtk.ToggleButton))
    popover = next(c for c in children(choice) if isinstance(c, Gtk.Popover))
    state = {"late": False}

    def press_again():
        state["late"] = True
        button.set_active(True)
        return False

    def shown(widget, *_):
        if widget is popover and not state["late"]:
            GLib.idle_add(lambda: popover.popdown() or False, priority=GLib.PRIORITY_HIGH)
            GLib.timeout_add(milliseconds, press_again)
        return True

    def closed(*_):
        state["late"] = False

    GObject.add_emission_hook(Gtk.Widget, "show", shown)
    popover.connect("closed", closed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--late-list", type=int, default=0)
    window, args = make_window("qvworker gtk4 drop-downs", 300, 120, parser)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    for choice in (drop_down("Base", BASES.index("Octal")), drop_down("Nothing", Gtk.INVALID_LIST_POSITION)):
        if args.late_list:
            show_late(choice, args.late_list)
        box.append(choice)
    window.set_child(box)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
