#!/usr/bin/python3
"""A GTK 4 window whose menu button "Menu" opens a popover menu with one item
per --delay D, "Slow D", whose action takes D seconds before it returns, and
a button "Disabled" that refuses its click. GTK 4 runs a menu item's
accessible action before it answers the call, so the answer to a click
through AT-SPI comes that late. Prints "ready" once the window is shown, and
"done D" when an item's action has run. Takes --title."""
import argparse
import time

from gtk4_frame import Gtk, make_window, run
from gi.repository import Gio  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--delay", type=float, action="append", default=[])
    window, args = make_window("qvworker slow action", 300, 200, parser)
    group = Gio.SimpleActionGroup()
    menu = Gio.Menu()
    for index, delay in enumerate(args.delay):
        def slow(_action, _parameter, delay=delay):
            time.sleep(delay)
            print("done %g" % delay, flush=True)

        action = Gio.SimpleAction.new("slow%d" % index, None)
        action.connect("activate", slow)
        group.add_action(action)
        menu.append("Slow %g" % delay, "app.slow%d" % index)
    window.insert_action_group("app", group)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    box.append(Gtk.MenuButton(label="Menu", menu_model=menu))
    disabled = Gtk.Button(label="Disabled")
    disabled.set_sensitive(False)
    box.append(disabled)
    window.set_child(box)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
