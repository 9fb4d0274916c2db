#!/usr/bin/python3
"""A GTK 4 window with two entries, "First" (which has the focus) and
"Second", for tests of a toolkit that refuses focus requests from assistive
tools. Takes --title; prints "ready" once the window is shown."""
from gtk4_frame import Gtk, make_window, run


def main():
    window, _args = make_window("qvworker gtk4 entries", 300, 120)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    for name in ("First", "Second"):
        entry = Gtk.Entry()
        entry.update_property([Gtk.AccessibleProperty.LABEL], [name])
        box.append(entry)
    window.set_child(box)
    return run(window)


if __name__ == "__main__":
    raise SystemExit(main())
