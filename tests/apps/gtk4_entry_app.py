#!/usr/bin/python3
"""A GTK 4 window with two entries, "First" (which has the focus) and
"Second", for tests of a toolkit that refuses focus requests from assistive
tools. Takes --title; prints "ready" once the window is shown."""
import argparse

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker gtk4 entries")
    args = parser.parse_args()
    loop = GLib.MainLoop()
    window = Gtk.Window(title=args.title)
    window.set_default_size(300, 120)
    window.connect("close-request", lambda *_: loop.quit() or False)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    for name in ("First", "Second"):
        entry = Gtk.Entry()
        entry.update_property([Gtk.AccessibleProperty.LABEL], [name])
        box.append(entry)
    window.set_child(box)
    window.connect("map", lambda *_: print("ready", flush=True))
    window.present()
    loop.run()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
