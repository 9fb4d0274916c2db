#!/usr/bin/python3
"""A GTK3 window whose own popups lie over its widgets: a button "Tip" whose
tooltip of several lines opens below the pointer, over the button "Under";
a combo box "Choices" of twenty choices whose open menu lies over the button
"Below"; a button "Ask" that shows a modal dialog "Question" beside the
window, which a button "Close" in it closes; a button "Note" that shows, or
takes away again, a window of the program's own typed as a tooltip over the
middle of "Under", which stays whatever the pointer does; a text field
"Field"; a button "Lid" that shows another such window over the middle of
the button "Goes", which takes "Goes" away 0.3 s after the pointer comes
into it and goes itself a second later. Takes the options of app_frame.py; prints "ready" once the window
is shown, "clicked <label>" for every button clicked, "changed <choice>"
whenever the choice changes and "text <text>" whenever the field's does."""
import sys

from app_frame import Gtk, make_window, run
from gi.repository import Gdk, GLib

TIP = "\n".join(["A tooltip of several lines,"] + ["line %d of it" % i for i in range(2, 7)])


def button(label, on_click=None):
    b = Gtk.Button(label=label)
    b.connect("clicked", lambda _: print("clicked " + label, flush=True))
    if on_click:
        b.connect("clicked", on_click)
    return b


def main():
    window, args = make_window("qvworker cover", 260, 290)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=0)
    box.set_border_width(6)
    tip = button("Tip")
    tip.set_tooltip_text(TIP)
    under = button("Under")
    combo = Gtk.ComboBoxText()
    for i in range(20):
        combo.append_text("choice%02d" % i)
    combo.set_active(0)
    combo.get_accessible().set_name("Choices")
    combo.connect("changed", lambda c: print("changed " + c.get_active_text(), flush=True))

    def ask(_):
        dialog = Gtk.Window(title="Question", transient_for=window, modal=True)
        dialog.set_type_hint(Gdk.WindowTypeHint.DIALOG)
        dialog.set_default_size(160, 80)
        x, y = window.get_position()
        width, _ = window.get_size()
        dialog.move(x + width + 40, y)
        dialog.add(button("Close", lambda _: dialog.destroy()))
        dialog.show_all()

    note = Gtk.Window(type=Gtk.WindowType.POPUP)
    note.set_type_hint(Gdk.WindowTypeHint.TOOLTIP)
    note.add(Gtk.Label(label="A note that stays"))

    def toggle_note(_):
        if note.get_visible():
            note.hide()
            return
        place = under.get_allocation()
        x, y = under.get_parent_window().get_root_coords(place.x + place.width // 2, place.y + place.height // 2)
        note.move(x - 20, y - 10)
        note.show_all()

    goes = button("Goes")
    lid = Gtk.Window(type=Gtk.WindowType.POPUP)
    lid.set_type_hint(Gdk.WindowTypeHint.TOOLTIP)
    lid.add(Gtk.Label(label="A lid over Goes"))
    lid.add_events(Gdk.EventMask.ENTER_NOTIFY_MASK)

    def take_goes_away():
        goes.destroy()
        return False

    def pointer_came(*_):
        GLib.timeout_add(300, take_goes_away)
        # The lid stays past the button, so that a robot slow to look
        # after its move still finds it there: one that came once both had
        # gone could not tell that the button went.
        GLib.timeout_add(1300, lambda: lid.hide() or False)
        return False

    lid.connect("enter-notify-event", pointer_came)

    def show_lid(_):
        place = goes.get_allocation()
        x, y = goes.get_parent_window().get_root_coords(place.x + place.width // 2, place.y + place.height // 2)
        lid.move(x - 20, y - 10)
        lid.show_all()

    field = Gtk.Entry()
    field.get_accessible().set_name("Field")
    field.connect("changed", lambda e: print("text " + e.get_text(), flush=True))
    for widget in (tip, under, combo, button("Below"), button("Ask", ask), button("Note", toggle_note), field,
                   button("Lid", show_lid), goes):
        box.pack_start(widget, False, False, 0)
    window.add(box)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
