#!/usr/bin/python3
"""A small GTK3 window with one widget of each common kind, for tests that
drive desktop elements. Prints "ready" once the window is shown. With
--width-step W --height-step H it sizes in steps, as a terminal by its
character cells, and keeps to them itself where no window manager does.
With --edit-menu its menu bar has a menu "Edit" (Copy) after "File", and
it prints "shown <menu>" and "hidden <menu>" as each menu opens and closes
and "chosen <item>" as an item is chosen; a text view "notes_view" last,
with GTK's own context menu, prints "pressed view" for each press it gets,
and the OK button "clicked OK". On SIGUSR1 the window gets a new X window, as a toolkit gives
it one when it changes the window's visual, its accessible frame staying
the same; it prints "recreated" once the new one is mapped. With --gravity
NAME (static, center, ...) it asks the window manager to keep it by that
gravity, as a program that restores its place does (Static)."""
import signal
import sys

from app_frame import Gdk, GLib, Gtk, make_window, run, set_id, take_flag, take_int_option, take_option


def main():
    width_step = take_int_option("--width-step", 0)
    height_step = take_int_option("--height-step", 0)
    edit_menu = take_flag("--edit-menu")
    gravity = take_option("--gravity", None)
    window, args = make_window("qvworker sample", 480, 400)
    if gravity:
        window.set_gravity(getattr(Gdk.Gravity, gravity.upper()))
    if width_step and height_step:
        steps = Gdk.Geometry()
        steps.base_width, steps.base_height = 2, 2
        steps.width_inc, steps.height_inc = width_step, height_step
        window.set_geometry_hints(None, steps, Gdk.WindowHints.BASE_SIZE | Gdk.WindowHints.RESIZE_INC)

    outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    window.add(outer)

    menubar = Gtk.MenuBar()
    file_item = Gtk.MenuItem(label="File")
    file_menu = Gtk.Menu()
    file_item.set_submenu(file_menu)
    open_item = Gtk.MenuItem(label="Open")
    quit_item = Gtk.MenuItem(label="Quit")
    quit_item.connect("activate", lambda *_: window.destroy())
    file_menu.append(open_item)
    file_menu.append(quit_item)
    menubar.append(file_item)
    if edit_menu:
        edit_item = Gtk.MenuItem(label="Edit")
        edit_popup = Gtk.Menu()
        edit_item.set_submenu(edit_popup)
        edit_popup.append(Gtk.MenuItem(label="Copy"))
        menubar.append(edit_item)
        for item, popup in ((file_item, file_menu), (edit_item, edit_popup)):
            popup.connect("show", lambda _menu, name=item.get_label(): print("shown " + name, flush=True))
            popup.connect("hide", lambda _menu, name=item.get_label(): print("hidden " + name, flush=True))
            for choice in popup.get_children():
                choice.connect("activate", lambda c: print("chosen " + c.get_label(), flush=True))
    outer.pack_start(menubar, False, False, 0)

    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    box.set_border_width(6)
    outer.pack_start(box, True, True, 0)

    status = Gtk.Label(label="idle")
    set_id(status, "status_label")
    clicks = [0]

    def on_ok(_button):
        clicks[0] += 1
        status.set_text("clicked %d" % clicks[0])
        if edit_menu:
            print("clicked OK", flush=True)

    ok = Gtk.Button(label="OK")
    set_id(ok, "ok_button")
    ok.connect("clicked", on_ok)

    def on_rename(_button):
        window.set_title("%s renamed" % args.title)
        status.set_text("renamed")

    rename = Gtk.Button(label="Rename")
    set_id(rename, "rename_button")
    rename.connect("clicked", on_rename)

    buttons = Gtk.Box(spacing=4)
    buttons.pack_start(ok, False, False, 0)
    buttons.pack_start(rename, False, False, 0)
    box.pack_start(buttons, False, False, 0)
    box.pack_start(status, False, False, 0)

    # Widgets share rows, so that the window can be made smaller than its
    # default size (tests resize it).
    choices = Gtk.Box(spacing=12)
    remember = Gtk.CheckButton(label="Remember me")
    set_id(remember, "remember")
    choices.pack_start(remember, False, False, 0)

    small = Gtk.RadioButton.new_with_label(None, "Small")
    set_id(small, "size_small")
    large = Gtk.RadioButton.new_with_label_from_widget(small, "Large")
    set_id(large, "size_large")
    small.set_active(True)
    sizes = Gtk.Box(spacing=4)
    sizes.pack_start(small, False, False, 0)
    sizes.pack_start(large, False, False, 0)
    choices.pack_start(sizes, False, False, 0)
    box.pack_start(choices, False, False, 0)

    entries = Gtk.Box(spacing=4, homogeneous=True)
    name = Gtk.Entry()
    set_id(name, "name_entry")
    entries.pack_start(name, True, True, 0)

    password = Gtk.Entry()
    password.set_visibility(False)
    set_id(password, "password_entry")
    entries.pack_start(password, True, True, 0)
    box.pack_start(entries, False, False, 0)

    combo = Gtk.ComboBoxText()
    for colour in ("Red", "Green", "Blue"):
        combo.append_text(colour)
    combo.set_active(0)
    set_id(combo, "colour_combo")
    fields = Gtk.Box(spacing=4, homogeneous=True)
    fields.pack_start(combo, True, True, 0)
    readonly = Gtk.Entry()
    readonly.set_text("fixed")
    readonly.set_editable(False)
    set_id(readonly, "readonly_entry")
    fields.pack_start(readonly, True, True, 0)
    box.pack_start(fields, False, False, 0)

    items = Gtk.ListBox()
    items.set_selection_mode(Gtk.SelectionMode.SINGLE)
    for text in ("Alpha", "Beta", "Gamma"):
        row = Gtk.ListBoxRow()
        row.add(Gtk.Label(label=text))
        items.add(row)
    set_id(items, "items_list")
    box.pack_start(items, False, False, 0)

    if edit_menu:
        notes = Gtk.TextView()
        notes.get_buffer().set_text("notes")
        notes.set_size_request(-1, 60)
        set_id(notes, "notes_view")

        def pressed(_view, _event):
            print("pressed view", flush=True)
            return False

        notes.connect("button-press-event", pressed)
        box.pack_start(notes, False, False, 0)

    recreating = [False]

    def recreate():
        recreating[0] = True
        window.hide()
        window.unrealize()
        window.show()
        return GLib.SOURCE_CONTINUE

    def mapped(*_):
        if recreating[0]:
            recreating[0] = False
            print("recreated", flush=True)
        return False

    window.connect("map-event", mapped)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, recreate)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
