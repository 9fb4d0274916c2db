#!/usr/bin/python3
"""A Qt5 window whose widget is a plain QWidget, with a check box, a combo
box, a list, a list of several choices, a line edit and a button, for tests of elements that Qt
exports. Takes --title, --x, --y, --name (an accessible name for the
window that differs from its title), --app-name (the program's display
name, which Qt adds to the title bar after a dash while the accessible name
stays the window's own title, as KDE's programs have it) and --rows N (N
more items in the first list, "row0000" on, most of them out of its view,
then a hidden one, "Hidden"), --note (a second window, titled as the
first with " note" after it, with a line edit "Note"), --city (an
editable combo box last in the window, which Qt names after its text) and
--short (a line edit "Short" last in the window that takes three characters
at most, and holds as many), --caption (a label "Old caption" last in the
window), --checked-colour (a program that takes no Blue in its combo box:
it puts Red back from a zero-time timer, once its handling of the change is
over, as programs validate, and prints "changed colour <colour>" for each
change) and --menus (a menu bar with the menus "File"
(Open, Quit) and "Edit" (Copy, and Wrap, which checks and unchecks),
"shown <menu>" printed as each opens and "chosen <item>" as an item is
chosen);
prints "ready" once
the windows are shown,
"clicked" each time the button is pressed and "activated fruits <item>" each
time an item of the first list is activated (a double click). Started as it
is, it exports its elements only while the session's accessibility switch is
on."""
import argparse
import sys

from PyQt5 import QtCore, QtWidgets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker qt form")
    parser.add_argument("--x", type=int, default=100)
    parser.add_argument("--y", type=int, default=100)
    parser.add_argument("--name")
    parser.add_argument("--app-name")
    parser.add_argument("--rows", type=int, default=0)
    parser.add_argument("--note", action="store_true")
    parser.add_argument("--city", action="store_true")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--caption", action="store_true")
    parser.add_argument("--menus", action="store_true")
    parser.add_argument("--checked-colour", action="store_true")
    args = parser.parse_args()

    app = QtWidgets.QApplication(sys.argv[:1])
    if args.app_name:
        app.setApplicationDisplayName(args.app_name)
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    if args.name:
        window.setAccessibleName(args.name)
    window.move(args.x, args.y)
    layout = QtWidgets.QVBoxLayout(window)
    if args.menus:
        bar = QtWidgets.QMenuBar()
        for title, items in (("File", ["Open", "Quit"]), ("Edit", ["Copy"])):
            menu = bar.addMenu(title)
            for item in items:
                menu.addAction(item)
            if title == "Edit":
                menu.addAction("Wrap").setCheckable(True)
            menu.aboutToShow.connect(lambda title=title: print("shown " + title, flush=True))
            menu.triggered.connect(lambda action: print("chosen " + action.text(), flush=True))
        layout.setMenuBar(bar)

    check = QtWidgets.QCheckBox("Agree")
    colour = QtWidgets.QComboBox()
    colour.addItems(["Red", "Green", "Blue"])
    if args.checked_colour:
        def changed(_):
            print("changed colour " + colour.currentText(), flush=True)
            if colour.currentText() == "Blue":
                QtCore.QTimer.singleShot(0, lambda: colour.setCurrentIndex(0))

        colour.currentIndexChanged.connect(changed)
    fruits = QtWidgets.QListWidget()
    fruits.setAccessibleName("Fruits")
    fruits.addItems(["Apple", "Banana", "Cherry"] + ["row%04d" % i for i in range(args.rows)])
    if args.rows:
        # A row that the view shows nowhere, however it scrolls.
        fruits.addItem("Hidden")
        fruits.item(fruits.count() - 1).setHidden(True)
    fruits.itemActivated.connect(lambda item: print("activated fruits " + item.text(), flush=True))
    tags = QtWidgets.QListWidget()
    tags.setAccessibleName("Tags")
    tags.setSelectionMode(QtWidgets.QAbstractItemView.MultiSelection)
    tags.addItems(["new", "old", "urgent"])
    tags.item(1).setSelected(True)
    tags.item(2).setSelected(True)
    name = QtWidgets.QLineEdit()
    name.setAccessibleName("Name")
    apply_button = QtWidgets.QPushButton("Apply")
    apply_button.clicked.connect(lambda: print("clicked", flush=True))
    for widget in (check, colour, fruits, tags, name, apply_button):
        layout.addWidget(widget)
    if args.city:
        city = QtWidgets.QComboBox()
        city.setEditable(True)
        city.addItems(["Bergen", "Oslo"])
        layout.addWidget(city)
    if args.short:
        short = QtWidgets.QLineEdit("abc")
        short.setMaxLength(3)
        short.setAccessibleName("Short")
        layout.addWidget(short)
    if args.caption:
        layout.addWidget(QtWidgets.QLabel("Old caption"))

    window.resize(320, 480)
    window.show()
    if args.note:
        note = QtWidgets.QWidget()
        note.setWindowTitle(args.title + " note")
        note.move(args.x + 340, args.y)
        note_edit = QtWidgets.QLineEdit(note)
        note_edit.setAccessibleName("Note")
        QtWidgets.QVBoxLayout(note).addWidget(note_edit)
        note.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
