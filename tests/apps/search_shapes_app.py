#!/usr/bin/python3
"""A GTK3 window of the shapes that a search must read past what the
program's accessibility bridge keeps of its tree: a title bar of its own,
which the bridge keeps without its place among the window's children and
the window asked for them gives first, a menu bar whose menus the
bridge keeps no children of, a tree view (a view that manages its
descendants) with a column of icons alone, whose cells have neither a name
nor children, and a row without text, in a scrolled window, whose scroll
bars the bridge keeps without their place among its children, a list box whose rows go by the labels
inside them, a notebook whose tabs go by their labels, and boxes nested in
each other. Takes the options of app_frame.py; prints "ready" once shown."""
import sys

from app_frame import Gtk, make_window, nested_in_boxes, run


def main():
    window, args = make_window("qvworker search shapes", 420, 480)
    header = Gtk.HeaderBar(title=args.title)
    header.set_show_close_button(True)
    header.pack_start(Gtk.Button(label="In the title bar"))
    window.set_titlebar(header)
    outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    window.add(outer)

    menubar = Gtk.MenuBar()
    for title, items in (("File", ["Open", "Quit"]), ("Edit", ["Copy", "Paste"])):
        item = Gtk.MenuItem(label=title)
        menu = Gtk.Menu()
        for text in items:
            menu.append(Gtk.MenuItem(label=text))
        item.set_submenu(menu)
        menubar.append(item)
    outer.pack_start(menubar, False, False, 0)

    store = Gtk.ListStore(str, str)
    for icon, text in (("folder", "first"), ("folder", ""), ("text-x-generic", "third")):
        store.append([icon, text])
    tree = Gtk.TreeView(model=store)
    tree.append_column(Gtk.TreeViewColumn("Icon", Gtk.CellRendererPixbuf(), icon_name=0))
    tree.append_column(Gtk.TreeViewColumn("Name", Gtk.CellRendererText(), text=1))
    scrolled = Gtk.ScrolledWindow()
    scrolled.set_size_request(300, 90)
    scrolled.add(tree)
    outer.pack_start(scrolled, False, False, 0)

    rows = Gtk.ListBox()
    for text in ("Alpha", "Beta"):
        row = Gtk.ListBoxRow()
        row.add(Gtk.Label(label=text))
        rows.add(row)
    outer.pack_start(rows, False, False, 0)

    notebook = Gtk.Notebook()
    for text in ("One", "Two"):
        notebook.append_page(Gtk.Button(label="In " + text), Gtk.Label(label=text))
    outer.pack_start(notebook, False, False, 0)

    outer.pack_start(nested_in_boxes(Gtk.Button(label="Deep"), 6), False, False, 0)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
