#!/usr/bin/python3
"""A GTK 4 window with two drop-downs of the same four bases: "Base" has
"Octal" chosen, "Nothing" has no choice and shows GTK's placeholder for
that; below them, under a label and moved in from the window's side,
"Colour" of five colours, "Red" chosen, which takes "Purple" as "Blue"
(the colour it has); last, "Fruit", GTK 4's older combo box of four fruits,
"Banana" chosen. Takes --title, --late-list MS to show each list MS
milliseconds after its button was pressed, as a loaded program does, and
--long to show instead two drop-downs whose lists are longer than their
popovers: "Items" of forty ("Item 00" to "Item 39", "Item 02" chosen) and
"Country" of thirty countries ("Albania" chosen) with its search entry;
prints "ready" once the window is shown, then "selected NAME" for each
choice made in any."""
import argparse

from gi.repository import GLib, GObject

from gtk4_frame import Gtk, make_window, run

BASES = ["Binary", "Octal", "Decimal", "Hexadecimal"]
COLOURS = ["Red", "Green", "Blue", "Yellow", "Purple"]
ITEMS = ["Item %02d" % number for number in range(40)]
COUNTRIES = ["Albania", "Austria", "Belgium", "Bulgaria", "Croatia", "Cyprus", "Denmark", "Estonia", "Finland",
             "France", "Germany", "Greece", "Hungary", "Iceland", "Ireland", "Italy", "Latvia", "Lithuania", "Malta",
             "Norway", "Oman", "Peru", "Poland", "Portugal", "Qatar", "Romania", "Slovakia", "Spain", "Sweden",
             "Turkey"]
# The search matches each row's string, for which PyGObject makes no expression: GtkBuilder does.
SEARCHED = """<interface><object class="GtkDropDown" id="choice"><property name="enable-search">1</property>
<property name="expression"><lookup name="string" type="GtkStringObject"/></property></object></interface>"""


def drop_down(label, names, chosen, search=False):
    if search:
        choice = Gtk.Builder.new_from_string(SEARCHED, -1).get_object("choice")
        choice.set_model(Gtk.StringList.new(names))
    else:
        choice = Gtk.DropDown.new_from_strings(names)
    choice.set_selected(chosen)
    choice.update_property([Gtk.AccessibleProperty.LABEL], [label])
    choice.connect("notify::selected", lambda *_: print("selected " + names[choice.get_selected()], flush=True))
    return choice


def colour_drop_down():
    choice = drop_down("Colour", COLOURS, COLOURS.index("Red"))
    choice.set_margin_start(40)

    def instead(*_):
        if choice.get_selected() == COLOURS.index("Purple"):
            GLib.idle_add(lambda: choice.set_selected(COLOURS.index("Blue")) or False)

    choice.connect("notify::selected", instead)
    return choice


def fruit_combo_box():
    fruits = ["Apple", "Banana", "Cherry", "Damson"]
    combo = Gtk.ComboBoxText()
    for fruit in fruits:
        combo.append_text(fruit)
    combo.set_active(fruits.index("Banana"))
    combo.update_property([Gtk.AccessibleProperty.LABEL], ["Fruit"])
    combo.connect("changed", lambda *_: print("selected " + combo.get_active_text(), flush=True))
    return combo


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
    parser.add_argument("--long", action="store_true")
    window, args = make_window("qvworker gtk4 drop-downs", 300, 200, parser)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    if args.long:
        box.append(drop_down("Items", ITEMS, ITEMS.index("Item 02")))
        box.append(drop_down("Country", COUNTRIES, COUNTRIES.index("Albania"), search=True))
        window.set_child(box)
        return run(window)
    choices = (drop_down("Base", BASES, BASES.index("Octal")),
               drop_down("Nothing", BASES, Gtk.INVALID_LIST_POSITION), colour_drop_down())
    for choice in choices:
        if args.late_list:
            show_late(choice, args.late_list)
        if choice is choices[-1]:
            box.append(Gtk.Label(label="Colour"))
        box.append(choice)
    box.append(fruit_combo_box())
    window.set_child(box)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
