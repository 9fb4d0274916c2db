#!/usr/bin/python3
"""A GTK3 window with a tree view (a list of rows) over an icon view, each of
three items, and an entry, for tests of double clicks: it prints one line,
"activated <view> <item>", each time a view activates an item (GTK's
row-activated and item-activated, which a double click brings). With
--hide-icons the icon view is hidden once the window shows: GTK then places
the view nowhere and its items near the least number an int holds. With
--rows N both views hold N more items, "row0000" on, each view scrolled in a
window of its own size, so that most items lie out of view. With --columns N
the tree view holds N more columns, "c00" on, whose cells show their row's
name and column ("row0000/c00"), wider together than its window: the cells of
the last ones lie out of view beside it. A double click on a cell reports
what that cell shows.

Accessible ids: "tree" and "icons" (the views), "entry".
"""
import sys

from app_frame import Gtk, make_window, run, set_id, take_int_option

ITEMS = ["alpha", "beta", "gamma"]


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    hide_icons = "--hide-icons" in sys.argv
    if hide_icons:
        sys.argv.remove("--hide-icons")
    rows = take_int_option("--rows", 0)
    columns = take_int_option("--columns", 0)
    window, args = make_window("qvworker list", 360, 420)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    box.set_border_width(6)
    window.add(box)

    extra = ["c%02d" % i for i in range(columns)]
    store = Gtk.ListStore(*[str] * (2 + columns))
    for item in ITEMS + ["row%04d" % i for i in range(rows)]:
        store.append([item, "folder"] + ["%s/%s" % (item, column) for column in extra])

    def place(view):
        if rows:
            scrolled = Gtk.ScrolledWindow()
            scrolled.set_size_request(340, 120)
            scrolled.add(view)
            view = scrolled
        box.pack_start(view, False, False, 0)

    tree = Gtk.TreeView(model=store)
    tree.append_column(Gtk.TreeViewColumn("Name", Gtk.CellRendererText(), text=0))
    for index, title in enumerate(extra, 2):
        tree.append_column(Gtk.TreeViewColumn(title, Gtk.CellRendererText(), text=index))
    tree.set_size_request(340, 120)
    set_id(tree, "tree")

    def activated(view, path, column):
        # What the cell shows: the name in the first column (the store's
        # first), the added columns' text from the store's third on.
        index = view.get_columns().index(column)
        emit("activated tree " + store[path][index + 1 if index else 0])

    tree.connect("row-activated", activated)
    place(tree)

    icons = Gtk.IconView(model=store)
    icons.set_text_column(0)
    icons.set_pixbuf_column(-1)
    icons.set_columns(3)
    icons.set_size_request(340, 120)
    set_id(icons, "icons")
    icons.connect("item-activated", lambda view, path: emit("activated icons " + store[path][0]))
    place(icons)

    if hide_icons:
        window.connect("map-event", lambda *_: icons.hide())

    entry = Gtk.Entry()
    entry.set_text("first second third")
    set_id(entry, "entry")
    box.pack_start(entry, False, False, 0)
    return run(window, args)


if __name__ == "__main__":
    sys.exit(main())
