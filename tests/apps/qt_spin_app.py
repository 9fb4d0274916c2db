#!/usr/bin/python3
"""A Qt 5 window with a number field "Size" (a QDoubleSpinBox, 0 to 100 with
two decimals, at 12, its number followed by " pt"), as a format dialog has
one; it writes its number as the program's locale (LANG) has it, "12,00 pt"
under a German one. Takes --title; prints "ready" once the window is shown,
then "size <number>" each time the field's own number changes, the number the
program reads. Started as it is, it exports its elements only while the
session's accessibility switch is on."""
import argparse
import sys

from PyQt5 import QtCore, QtWidgets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker qt spin")
    args = parser.parse_args()

    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    window.move(100, 100)
    layout = QtWidgets.QVBoxLayout(window)
    size = QtWidgets.QDoubleSpinBox()
    size.setRange(0, 100)
    size.setDecimals(2)
    size.setSuffix(" pt")
    size.setValue(12)
    size.setAccessibleName("Size")
    size.valueChanged.connect(lambda number: print("size %g" % number, flush=True))
    layout.addWidget(size)
    window.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    raise SystemExit(main())
