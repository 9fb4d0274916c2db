"""What every GTK3 test app shares: its options, its window, accessible ids and
the "ready" line once the window is shown."""
import argparse
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def set_id(widget, ident):
    acc = widget.get_accessible()
    if acc is not None and hasattr(acc, "set_accessible_id"):
        acc.set_accessible_id(ident)


def take_option(name, default):
    """The value of an option of the app's own (--cells none) taken out of sys.argv before make_window parses
    the common ones; `default` without it."""
    if name not in sys.argv:
        return default
    at = sys.argv.index(name)
    value = sys.argv[at + 1]
    del sys.argv[at:at + 2]
    return value


def take_int_option(name, default):
    """The same for a number (--rows N)."""
    return int(take_option(name, default))


def take_flag(name):
    """Whether a flag of the app's own (--list) was given, taken out of sys.argv."""
    if name not in sys.argv:
        return False
    sys.argv.remove(name)
    return True


def nested_in_boxes(widget, levels):
    """`widget` inside `levels` boxes, each inside the one before; the outermost."""
    for _ in range(levels):
        box = Gtk.Box()
        box.pack_start(widget, False, False, 0)
        widget = box
    return widget


def make_window(default_title, width, height):
    """Parses the common options (--title, --x, --y, --exit-after, --unnamed,
    --header-bar) and makes the window; returns the window and the options. An
    unnamed window has its title on the X side only, its accessible name being
    empty. With --header-bar the window draws its own title bar (client-side
    decorations), as GNOME's programs do, and a window manager frames it not."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default=default_title)
    parser.add_argument("--x", type=int, default=100)
    parser.add_argument("--y", type=int, default=100)
    parser.add_argument("--exit-after", type=float, default=0.0)
    parser.add_argument("--unnamed", action="store_true")
    parser.add_argument("--header-bar", action="store_true")
    args = parser.parse_args()
    window = Gtk.Window(title=args.title)
    if args.header_bar:
        bar = Gtk.HeaderBar(title=args.title, show_close_button=True)
        window.set_titlebar(bar)
    if args.unnamed:
        window.get_accessible().set_name("")
    window.set_default_size(width, height)
    window.move(args.x, args.y)
    window.connect("destroy", Gtk.main_quit)
    return window, args


def run(window, args):
    """Shows the window, says "ready" once it is mapped and runs until it closes."""
    announced = [False]

    def on_shown(*_):
        if not announced[0]:
            announced[0] = True
            print("ready", flush=True)

    window.connect("map-event", on_shown)
    if args.exit_after > 0:
        GLib.timeout_add(int(args.exit_after * 1000), lambda: window.destroy() or False)
    window.show_all()
    Gtk.main()
    return 0
