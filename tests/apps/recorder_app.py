#!/usr/bin/python3
"""A GTK3 window that records every pointer and key event it receives and
prints each as one JSON line on stdout, for tests of mouse and keyboard input.

The window holds a pad (a plain area that takes pointer and key events), an
entry and a button. Events are taken before GTK dispatches them, so a widget
that handles an event itself (the entry eats its clicks) still shows up.

Each line has "type" (button-press, button-release, double-click and
triple-click as the toolkit adds them after the second and third press,
motion, scroll, key-press, key-release, enter, leave, clicked, changed, and
focus-in as a widget takes the keyboard focus),
"widget" (the id of the innermost recorded widget under the event: pad,
entry, button or window; for keys the focus widget) and, where the event has
them: "x", "y" (window coordinates), "x_root", "y_root", "button",
"direction", "keyval" (key name),
"text" (the character a key typed, or the entry's text), "state" (held
modifiers and buttons as names) and "send_event" (true for a synthetic event).
"""
import json
import sys

from app_frame import Gtk, make_window, run, set_id
from gi.repository import Gdk

_MODIFIERS = [
    ("shift", Gdk.ModifierType.SHIFT_MASK), ("lock", Gdk.ModifierType.LOCK_MASK),
    ("control", Gdk.ModifierType.CONTROL_MASK), ("alt", Gdk.ModifierType.MOD1_MASK),
    ("super", Gdk.ModifierType.MOD4_MASK), ("button1", Gdk.ModifierType.BUTTON1_MASK),
    ("button2", Gdk.ModifierType.BUTTON2_MASK), ("button3", Gdk.ModifierType.BUTTON3_MASK),
]

_TYPES = {
    Gdk.EventType.BUTTON_PRESS: "button-press",
    Gdk.EventType._2BUTTON_PRESS: "double-click",
    Gdk.EventType._3BUTTON_PRESS: "triple-click",
    Gdk.EventType.BUTTON_RELEASE: "button-release",
    Gdk.EventType.MOTION_NOTIFY: "motion",
    Gdk.EventType.SCROLL: "scroll",
    Gdk.EventType.KEY_PRESS: "key-press",
    Gdk.EventType.KEY_RELEASE: "key-release",
    Gdk.EventType.ENTER_NOTIFY: "enter",
    Gdk.EventType.LEAVE_NOTIFY: "leave",
}


def emit(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def state_names(state):
    return [name for name, mask in _MODIFIERS if state & mask]


def main():
    window, args = make_window("qvworker recorder", 420, 320)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    box.set_border_width(6)
    window.add(box)

    pad = Gtk.EventBox()
    pad.set_size_request(400, 200)
    pad.set_can_focus(True)
    # Every event but motion hints: with them GDK drops the motions that were
    # queued before anything asked where the pointer is (its tooltips do,
    # after each motion), so a recorder slowed by a loaded machine would
    # lose the last motions of a glide, or ones between a press and a release.
    pad.add_events(Gdk.EventMask.ALL_EVENTS_MASK & ~Gdk.EventMask.POINTER_MOTION_HINT_MASK)
    pad.add(Gtk.Label(label="pad"))
    set_id(pad, "pad")
    box.pack_start(pad, True, True, 0)

    entry = Gtk.Entry()
    set_id(entry, "entry")
    entry.connect("changed", lambda e: emit({"type": "changed", "widget": "entry",
                                             "text": e.get_text()}))
    box.pack_start(entry, False, False, 0)

    button = Gtk.Button(label="Press me")
    set_id(button, "button")
    button.connect("clicked", lambda b: emit({"type": "clicked", "widget": "button"}))
    box.pack_start(button, False, False, 0)

    # The pad takes the keyboard focus when clicked, so that key events that
    # follow a click land on it rather than in the entry.
    pad.connect("button-press-event", lambda w, e: w.grab_focus() or False)

    named = {pad: "pad", entry: "entry", button: "button"}
    for widget, widget_id in named.items():
        widget.connect("focus-in-event", lambda w, e, n=widget_id: emit({"type": "focus-in", "widget": n}) or False)

    def widget_name(event):
        # Key events reach the top-level window; the focus widget takes them.
        if event.type in (Gdk.EventType.KEY_PRESS, Gdk.EventType.KEY_RELEASE):
            widget = window.get_focus()
        else:
            widget = Gtk.get_event_widget(event)
        while widget is not None:
            if widget in named:
                return named[widget]
            widget = widget.get_parent()
        return "window"

    def record(event):
        name = _TYPES.get(event.type)
        if name is not None:
            rec = {"type": name, "widget": widget_name(event),
                   "send_event": bool(event.send_event)}
            ok, x, y = event.get_coords()
            if ok:
                # Coordinates of the top-level window, whatever child got the event.
                top = event.get_window().get_toplevel()
                wx, wy = x, y
                w = event.get_window()
                while w is not None and w != top:
                    px, py = w.get_position()
                    wx, wy = wx + px, wy + py
                    w = w.get_parent()
                rec["x"], rec["y"] = round(wx), round(wy)
            ok, xr, yr = event.get_root_coords()
            if ok:
                rec["x_root"], rec["y_root"] = round(xr), round(yr)
            ok, state = event.get_state()
            if ok:
                rec["state"] = state_names(state)
            if name.startswith("button") or name.endswith("click"):
                rec["button"] = event.get_button()[1]
            elif name == "scroll":
                ok, direction = event.get_scroll_direction()
                rec["direction"] = direction.value_nick if ok else "smooth"
            elif name.startswith("key"):
                keyval = event.get_keyval()[1]
                rec["keyval"] = Gdk.keyval_name(keyval)
                cp = Gdk.keyval_to_unicode(keyval)
                rec["text"] = chr(cp) if cp else ""
            emit(rec)
        Gtk.main_do_event(event)

    Gdk.event_handler_set(record)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
