#!/usr/bin/python3
"""The Qt5 twin of cover_app.py: a window whose own popups lie over its
widgets, a button "Tip" whose tooltip of several lines opens below the
pointer over the button "Under", a combo box "Choices" of twenty choices
whose open list lies over the button "Below", a button "Ask" that shows a
modal dialog "Question" beside the window, which a button "Close" in it
closes, and a button "Note" that shows, or takes away again, a window of the
program's own typed as a tooltip over the middle of "Under", which stays
whatever the pointer does, and a text field "Field". Takes --title, --x and
--y; prints "ready" once the window is shown, "clicked <label>" for every
button clicked, "changed <choice>" whenever the choice changes and
"text <text>" whenever the field's does. Started as it is, it exports
its elements only while the session's accessibility switch is on."""
import argparse
import sys

from PyQt5 import QtCore, QtWidgets

TIP = "\n".join(["A tooltip of several lines,"] + ["line %d of it" % i for i in range(2, 7)])


def button(label, on_click=None):
    b = QtWidgets.QPushButton(label)
    b.clicked.connect(lambda: print("clicked " + label, flush=True))
    if on_click:
        b.clicked.connect(on_click)
    return b


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker qt cover")
    parser.add_argument("--x", type=int, default=100)
    parser.add_argument("--y", type=int, default=100)
    args = parser.parse_args()

    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    window.move(args.x, args.y)
    layout = QtWidgets.QVBoxLayout(window)
    layout.setSpacing(0)
    tip = button("Tip")
    tip.setToolTip(TIP)
    under = button("Under")
    combo = QtWidgets.QComboBox()
    combo.setAccessibleName("Choices")
    combo.addItems(["choice%02d" % i for i in range(20)])
    combo.currentTextChanged.connect(lambda text: print("changed " + text, flush=True))

    def ask():
        dialog = QtWidgets.QDialog(window)
        dialog.setWindowTitle("Question")
        dialog.setModal(True)
        QtWidgets.QVBoxLayout(dialog).addWidget(button("Close", dialog.close))
        dialog.resize(160, 80)
        dialog.move(window.frameGeometry().right() + 40, window.y())
        dialog.show()

    note = QtWidgets.QLabel("A note that stays", None, QtCore.Qt.ToolTip)

    def toggle_note():
        if note.isVisible():
            note.hide()
            return
        note.move(under.mapToGlobal(under.rect().center()) - QtCore.QPoint(20, 10))
        note.show()

    field = QtWidgets.QLineEdit()
    field.setAccessibleName("Field")
    field.textChanged.connect(lambda text: print("text " + text, flush=True))
    for widget in (tip, under, combo, button("Below"), button("Ask", ask), button("Note", toggle_note), field):
        layout.addWidget(widget)
    window.resize(260, 290)
    window.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
