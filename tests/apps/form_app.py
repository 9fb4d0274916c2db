#!/usr/bin/python3
"""A GTK3 form with the widgets that element commands read and set: buttons,
check boxes (one with a third state, one that refuses to change), radio
buttons, a combo box, lists, a tree, entries (one that takes three characters
at most), a text view, a spin button and a slider, plus a second top-level
window. Takes the options of app_frame.py, and --hidden-row (a fifth row
"Hidden" last in the list "items_list" that the window never shows), and
prints "ready" once the main window is shown."""
import sys

from app_frame import GLib, Gtk, make_window, run, set_id, take_flag


def describe(widget, text):
    acc = widget.get_accessible()
    if acc is not None:
        acc.set_description(text)


def list_box(texts, ident, mode, selected=(), hidden=()):
    box = Gtk.ListBox()
    box.set_selection_mode(mode)
    for text in texts + hidden:
        row = Gtk.ListBoxRow()
        row.add(Gtk.Label(label=text))
        box.add(row)
        if text in selected:
            box.select_row(row)
        # Left out of the window's show_all: GTK keeps the row in the tree, placed nowhere.
        row.set_no_show_all(text in hidden)
    set_id(box, ident)
    return box


def main():
    hidden_row = take_flag("--hidden-row")
    window, args = make_window("qvworker form", 640, 720)

    page = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    page.set_border_width(6)
    window.add(page)

    # --- buttons and what they change
    status = Gtk.Label(label="idle")
    set_id(status, "status_label")
    applied = [0]

    def on_apply(_button):
        applied[0] += 1
        status.set_text("applied %d" % applied[0])

    apply_button = Gtk.Button(label="Apply")
    set_id(apply_button, "apply_button")
    apply_button.connect("clicked", on_apply)

    help_button = Gtk.Button(label="Help")
    set_id(help_button, "help_button")
    describe(help_button, "Opens the manual")

    # "Later" adds or removes the banner a moment after it is pressed, so that
    # waits have something to wait for. A hidden GTK widget stays in the
    # accessible tree; a removed one does not.
    banner_row = Gtk.Box(spacing=4)
    banner = [None]

    def toggle_banner():
        if banner[0] is None:
            label = Gtk.Label(label="Banner")
            set_id(label, "banner_label")
            banner_row.pack_start(label, False, False, 0)
            label.show()
            banner[0] = label
        else:
            banner[0].destroy()
            banner[0] = None
        return False

    later_button = Gtk.Button(label="Later")
    set_id(later_button, "later_button")
    later_button.connect("clicked", lambda *_: GLib.timeout_add(300, toggle_banner))

    logo = Gtk.Image.new_from_icon_name("image-missing", Gtk.IconSize.BUTTON)
    set_id(logo, "logo_image")
    describe(logo, "Company logo")

    buttons = Gtk.Box(spacing=4)
    for widget in (apply_button, help_button, later_button, logo):
        buttons.pack_start(widget, False, False, 0)
    page.pack_start(buttons, False, False, 0)
    page.pack_start(status, False, False, 0)
    page.pack_start(banner_row, False, False, 0)

    # --- three buttons in a row of their own, for walks through the tree
    nav = Gtk.Box(spacing=4)
    set_id(nav, "nav_box")
    for text in ("One", "Two", "Three"):
        button = Gtk.Button(label=text)
        set_id(button, "nav_" + text.lower())
        nav.pack_start(button, False, False, 0)
    page.pack_start(nav, False, False, 0)

    # --- check boxes and radio buttons
    checks = Gtk.Box(spacing=8)
    agree = Gtk.CheckButton(label="Agree")
    set_id(agree, "agree_check")
    mixed = Gtk.CheckButton(label="Mixed")
    mixed.set_inconsistent(True)
    mixed.connect("toggled", lambda b: b.set_inconsistent(False))
    set_id(mixed, "mixed_check")
    locked = Gtk.CheckButton(label="Locked")
    set_id(locked, "locked_check")

    def keep_unchecked(button):
        if button.get_active():
            button.handler_block(locked_handler[0])
            button.set_active(False)
            button.handler_unblock(locked_handler[0])

    locked_handler = [locked.connect("toggled", keep_unchecked)]
    for widget in (agree, mixed, locked):
        checks.pack_start(widget, False, False, 0)

    small = Gtk.RadioButton.new_with_label(None, "Small")
    set_id(small, "size_small")
    checks.pack_start(small, False, False, 0)
    for text in ("Medium", "Large"):
        radio = Gtk.RadioButton.new_with_label_from_widget(small, text)
        set_id(radio, "size_" + text.lower())
        checks.pack_start(radio, False, False, 0)
    small.set_active(True)
    page.pack_start(checks, False, False, 0)

    # --- choices: a combo box and lists
    combo = Gtk.ComboBoxText()
    for colour in ("Red", "Green", "Blue"):
        combo.append_text(colour)
    combo.set_active(0)
    set_id(combo, "colour_combo")
    page.pack_start(combo, False, False, 0)

    lists = Gtk.Box(spacing=8, homogeneous=True)
    lists.pack_start(list_box(("Alpha", "Beta", "Gamma", "Delta"), "items_list", Gtk.SelectionMode.SINGLE,
                              hidden=("Hidden",) if hidden_row else ()), True, True, 0)
    lists.pack_start(list_box(("One", "Two", "Three"), "multi_list", Gtk.SelectionMode.MULTIPLE,
                              selected=("Two", "Three")), True, True, 0)
    page.pack_start(lists, False, False, 0)

    store = Gtk.TreeStore(str)
    fruits = store.append(None, ["Fruits"])
    for text in ("Apple", "Pear"):
        store.append(fruits, [text])
    vegetables = store.append(None, ["Vegetables"])
    store.append(vegetables, ["Leek"])
    tree = Gtk.TreeView(model=store)
    tree.append_column(Gtk.TreeViewColumn("Food", Gtk.CellRendererText(), text=0))
    tree.expand_all()
    set_id(tree, "food_tree")
    page.pack_start(tree, False, False, 0)

    # --- texts and numbers
    entries = Gtk.Box(spacing=4, homogeneous=True)
    name = Gtk.Entry()
    set_id(name, "name_entry")
    password = Gtk.Entry()
    password.set_visibility(False)
    set_id(password, "password_entry")
    readonly = Gtk.Entry()
    readonly.set_text("fixed")
    readonly.set_editable(False)
    set_id(readonly, "readonly_entry")
    # Takes three characters at most, and holds as many.
    short = Gtk.Entry()
    short.set_max_length(3)
    short.set_text("abc")
    set_id(short, "short_entry")
    for widget in (name, password, readonly, short):
        entries.pack_start(widget, True, True, 0)
    page.pack_start(entries, False, False, 0)

    notes = Gtk.TextView()
    notes.get_buffer().set_text("first line")
    set_id(notes, "notes_view")
    notes.set_size_request(-1, 60)
    page.pack_start(notes, False, False, 0)

    numbers = Gtk.Box(spacing=4, homogeneous=True)
    spin = Gtk.SpinButton.new_with_range(0, 100, 1)
    spin.set_value(3)
    set_id(spin, "count_spin")
    scale = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 10, 0.5)
    scale.set_value(2.5)
    set_id(scale, "level_scale")
    numbers.pack_start(spin, True, True, 0)
    numbers.pack_start(scale, True, True, 0)
    page.pack_start(numbers, False, False, 0)

    # --- the second top-level window
    details = Gtk.Window(title=args.title + " details")
    details.set_default_size(260, 120)
    details.move(args.x + 680, args.y)
    details_box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    details_box.add(Gtk.Label(label="Details"))
    done = Gtk.Button(label="Done")
    set_id(done, "done_button")
    details_box.add(done)
    details.add(details_box)
    details.show_all()

    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
