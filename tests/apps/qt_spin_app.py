#!/usr/bin/python3
"""A Qt 5 window with a number field "Size" (a QDoubleSpinBox, 0 to 100 with
two decimals, at 12, its number followed by " pt"), as a format dialog has
one; it writes its number as the program's locale (LANG) has it, "12,00 pt"
under a German one. Takes --title; --whole makes the field a QSpinBox of whole
numbers, --decimals sets a QDoubleSpinBox's decimals, --grouped shows the
locale's group separator, --maximum and --value set its range and number,
--suffix what follows the number. Prints "ready" once the window is shown,
then "size <number>" each time the field's own number changes, the number the
program reads. Started as it is, it exports its elements only while the
session's accessibility switch is on."""
import argparse
import sys

from PyQt5 import QtCore, QtWidgets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker qt spin")
    parser.add_argument("--whole", action="store_true")
    parser.add_argument("--decimals", type=int, default=2)
    parser.add_argument("--grouped", action="store_true")
    parser.add_argument("--maximum", type=float, default=100)
    parser.add_argument("--value", type=float, default=12)
    parser.add_argument("--suffix", default=" pt")
    args = parser.parse_args()

    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    window.move(100, 100)
    layout = QtWidgets.QVBoxLayout(window)
    if args.whole:
        size = QtWidgets.QSpinBox()
        size.setRange(0, int(args.maximum))
        size.setValue(int(args.value))
    else:
        size = QtWidgets.QDoubleSpinBox()
        size.setDecimals(args.decimals)
        size.setRange(0, args.maximum)
        size.setValue(args.value)
    size.setSuffix(args.suffix)
    size.setGroupSeparatorShown(args.grouped)
    size.setAccessibleName("Size")
    size.valueChanged.connect(lambda number: print("size %g" % number, flush=True))
    layout.addWidget(size)
    window.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    raise SystemExit(main())
