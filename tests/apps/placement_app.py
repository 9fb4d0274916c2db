#!/usr/bin/python3
"""A window with a button and a File menu holding Open, in GTK 3 or Qt 5
(--toolkit gtk or qt), that tells where its toolkit put them, for tests of
element rectangles on scaled screens. In GTK 3 a right click on the button
opens a menu of its own (a popup window that no menu bar holds; Qt 5 exports
no such menu) with "First item" and "Second item". Prints, in the toolkit's own pixels: "ready" once the
window is shown and drawn; "button X Y W H", the button's place in the window's client
area and its size; "item X Y W H" each time the File menu shows, Open's
place in the menu's own window, and "second X Y W H" for Second item each
time the button's menu shows; and "clicked", "open" or "second" when the
button, Open or Second item is activated."""
import argparse
import sys


def say(*words):
    print(*words, flush=True)


def gtk(args):
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    window = Gtk.Window(title=args.title)
    window.move(args.x, args.y)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    window.add(box)
    menubar = Gtk.MenuBar()
    file_item = Gtk.MenuItem(label="File")
    menu = Gtk.Menu()
    file_item.set_submenu(menu)
    open_item = Gtk.MenuItem(label="Open")
    open_item.connect("activate", lambda *_: say("open"))
    menu.append(open_item)
    menubar.append(file_item)
    box.pack_start(menubar, False, False, 0)
    button = Gtk.Button(label="Press me")
    button.connect("clicked", lambda *_: say("clicked"))
    box.pack_start(button, False, False, 12)
    # Not attached to the button: GTK gives such a menu a top-level window
    # of its own in the accessible tree.
    context = Gtk.Menu()
    for label in ("First item", "Second item"):
        entry = Gtk.MenuItem(label=label)
        context.append(entry)
    second = context.get_children()[1]
    second.connect("activate", lambda *_: say("second"))
    context.show_all()

    def right_click(_, event):
        if event.button != 3:
            return False
        context.popup_at_pointer(event)
        return True

    button.connect("button-press-event", right_click)

    def place(widget, word):
        x, y = widget.translate_coordinates(widget.get_toplevel(), 0, 0)
        size = widget.get_allocation()
        say(word, x, y, size.width, size.height)
        return False

    # "ready" once the window's first picture is on the screen: a window is
    # mapped before it is drawn, and a test that takes a picture of the
    # button at the map would take the empty window under load.
    def settled():
        window.get_display().sync()
        place(button, "button")
        say("ready")
        return False

    def drawn(*_):
        window.disconnect(drawn_handler[0])
        GLib.idle_add(settled)
        return False

    # A picture drawn before the map shows nowhere: the draw that counts is
    # one after it.
    drawn_handler = []

    def shown(*_):
        window.disconnect(handler)
        drawn_handler.append(window.connect_after("draw", drawn))
        window.queue_draw()

    handler = window.connect("map-event", shown)
    menu.connect("map", lambda *_: GLib.timeout_add(200, place, open_item, "item"))
    context.connect("map", lambda *_: GLib.timeout_add(200, place, second, "second"))
    window.show_all()
    Gtk.main()


def qt(args):
    from PyQt5 import QtCore, QtWidgets

    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QMainWindow()
    window.setWindowTitle(args.title)
    window.move(args.x, args.y)
    menu = window.menuBar().addMenu("File")
    open_action = menu.addAction("Open")
    open_action.triggered.connect(lambda: say("open"))
    central = QtWidgets.QWidget()
    layout = QtWidgets.QVBoxLayout(central)
    button = QtWidgets.QPushButton("Press me")
    button.clicked.connect(lambda: say("clicked"))
    layout.addWidget(button)
    window.setCentralWidget(central)
    window.resize(240, 160)

    def item():
        r = menu.actionGeometry(open_action)
        say("item", r.x(), r.y(), r.width(), r.height())

    def shown():
        p = button.mapTo(window, QtCore.QPoint(0, 0))
        say("button", p.x(), p.y(), button.width(), button.height())
        say("ready")

    menu.aboutToShow.connect(lambda: QtCore.QTimer.singleShot(200, item))
    window.show()
    QtCore.QTimer.singleShot(300, shown)
    return app.exec_()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--toolkit", choices=["gtk", "qt"], required=True)
    parser.add_argument("--title", default="qvworker placement")
    parser.add_argument("--x", type=int, default=100)
    parser.add_argument("--y", type=int, default=100)
    args = parser.parse_args()
    return (gtk if args.toolkit == "gtk" else qt)(args) or 0


if __name__ == "__main__":
    sys.exit(main())
