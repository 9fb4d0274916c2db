"""What every GTK 4 test app shares: its --title option, its window and the
"ready" line once the window is shown."""
import argparse

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402,F401


def make_window(default_title, width, height, parser=None):
    """Parses --title, and the app's own options where it gives its `parser`, and makes the window; returns the
    window and the options."""
    parser = parser or argparse.ArgumentParser()
    parser.add_argument("--title", default=default_title)
    args = parser.parse_args()
    window = Gtk.Window(title=args.title)
    window.set_default_size(width, height)
    return window, args


def run(window):
    """Shows the window, prints "ready" once it shows, and runs until it is closed."""
    loop = GLib.MainLoop()
    window.connect("close-request", lambda *_: loop.quit() or False)
    window.connect("map", lambda *_: print("ready", flush=True))
    window.present()
    loop.run()
    return 0
