#!/usr/bin/python3
"""Two GTK 3 windows for a person's drag and drop: "<title> source" at --x,
--y holds a button that is a drag source of text, and "<title> target" to its
right an entry that takes text dropped on it. Prints "ready" once both show,
"drag begin" and "drag end" as a drag from the button begins and ends, and
"over entry" as a drag first comes over the entry, and "dropped <text>" for
what the entry takes. With --dialog the target is a dialog, "<title>
dialog", with Apply and Cancel, which prints "response apply" or "response
cancel" as it is answered (Escape is Cancel)."""
import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="drag")
    parser.add_argument("--x", type=int, default=40)
    parser.add_argument("--y", type=int, default=40)
    parser.add_argument("--dialog", action="store_true")
    args = parser.parse_args()

    source = Gtk.Window(title=args.title + " source")
    source.set_default_size(200, 120)
    source.move(args.x, args.y)
    button = Gtk.Button(label="drag me")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_text_targets()
    button.connect("drag-begin", lambda *_: say("drag begin"))
    button.connect("drag-end", lambda *_: say("drag end"))
    button.connect("drag-data-get", lambda _w, _c, data, *_: data.set_text("dragged words", -1))
    source.add(button)

    entry = Gtk.Entry()
    entry.connect("drag-data-received", lambda _w, _c, _x, _y, data, *_: say("dropped " + (data.get_text() or "")))
    over = []

    def motion(*_):
        if not over:
            over.append(True)
            say("over entry")
        return False

    entry.connect("drag-motion", motion)
    if args.dialog:
        target = Gtk.Dialog(title=args.title + " dialog", transient_for=source)
        target.add_button("Cancel", Gtk.ResponseType.CANCEL)
        target.add_button("Apply", Gtk.ResponseType.APPLY)
        target.connect("response", lambda _d, r: say("response " + ("apply" if r == Gtk.ResponseType.APPLY
                                                                     else "cancel")))
        target.get_content_area().add(entry)
    else:
        target = Gtk.Window(title=args.title + " target")
        target.add(entry)
    # A dialog tall enough that its buttons lie below a menu opened on its entry.
    target.set_default_size(200, 320 if args.dialog else 120)
    target.move(args.x + 260, args.y)

    shown = []

    def mapped(*_):
        shown.append(True)
        if len(shown) == 2:
            say("ready")

    for window in (source, target):
        window.connect("map-event", mapped)
        window.connect("destroy", lambda *_: Gtk.main_quit())
        window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
