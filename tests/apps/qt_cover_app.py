#!/usr/bin/python3
"""The Qt5 twin of cover_app.py: a window whose own popups lie over its
widgets, a button "Tip" whose tooltip of several lines opens below the
pointer over the button "Under", a combo box "Choices" of twenty choices
whose open list lies over the button "Below", a button "Ask" that shows a
modal dialog "Question" beside the window, which a button "Close" in it
closes. Takes --title, --x, --y and --note X Y (a window of its own typed as
a tooltip at X, Y of the screen, which stays put whatever the pointer does).
Prints "ready" once the window is shown, "clicked <label>" for every button
clicked and "changed <choice>" whenever the choice changes. Started as it
is, it exports its elements only while the session's accessibility switch is
on."""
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
    parser.add_argument("--note", type=int, nargs=2)
    args = parser.parse_args()

    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    window.move(args.x, args.y)
    layout = QtWidgets.QVBoxLayout(window)
    layout.setSpacing(0)
    tip = button("Tip")
    tip.setToolTip(TIP)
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

    for widget in (tip, button("Under"), combo, button("Below"), button("Ask", ask)):
        layout.addWidget(widget)
    window.resize(260, 220)
    window.show()
    if args.note:
        note = QtWidgets.QLabel(TIP, None, QtCore.Qt.ToolTip)
        note.move(*args.note)
        note.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
