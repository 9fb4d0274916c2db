#!/usr/bin/python3
"""A GTK 3 window with an entry named "Late" that joins the accessibility
bus only a while after it shows, as Qt and GTK 4 programs do (Qt later still
on a busy machine). Takes --title and --after SECONDS (2 by default); prints
"ready" once the window is shown and "joined" once its tree is exported.
Start it with NO_AT_BRIDGE=1, so that GTK does not join the bus itself."""
import argparse
import ctypes
import os

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker late tree")
    parser.add_argument("--after", type=float, default=2.0)
    args = parser.parse_args()
    window = Gtk.Window(title=args.title)
    entry = Gtk.Entry()
    entry.get_accessible().set_name("Late")
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)

    def join():
        os.environ.pop("NO_AT_BRIDGE", None)
        ctypes.CDLL("libatk-bridge-2.0.so.0").atk_bridge_adaptor_init(None, None)
        print("joined", flush=True)
        return False

    def shown(*_):
        print("ready", flush=True)
        GLib.timeout_add(int(args.after * 1000), join)

    window.connect("map-event", shown)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
