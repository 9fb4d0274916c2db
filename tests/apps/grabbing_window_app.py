#!/usr/bin/python3
"""A GTK 3 window with an entry that grabs the keyboard on its own window
(Gdk.Seat.grab) once it shows, as a kiosk or a game does, and holds it until
it ends; with --above, kept above other windows. Prints "ready" once the grab is held, "key <name>" for each key it
gets and "text <text>" as its entry changes."""
import sys

from app_frame import Gtk, make_window, set_id, take_flag
from gi.repository import Gdk, GLib


def main():
    above = take_flag("--above")
    window, _args = make_window("qvworker grabbing window", 320, 120)
    window.set_keep_above(above)
    entry = Gtk.Entry()
    set_id(entry, "entry")
    entry.connect("changed", lambda e: print("text " + e.get_text(), flush=True))
    window.add(entry)

    def key(_window, event):
        print("key " + Gdk.keyval_name(event.keyval), flush=True)
        return False

    window.connect("key-press-event", key)

    def grab():
        # Refused until the window is viewable, which a window manager makes it a moment after the map.
        seat = Gdk.Display.get_default().get_default_seat()
        status = seat.grab(window.get_window(), Gdk.SeatCapabilities.KEYBOARD, False, None, None, None, None)
        if status != Gdk.GrabStatus.SUCCESS:
            return True
        print("ready", flush=True)
        return False

    window.connect("map-event", lambda *_: GLib.timeout_add(50, grab) and False)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
