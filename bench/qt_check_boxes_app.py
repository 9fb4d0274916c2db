#!/usr/bin/python3
"""A Qt 5 window of 300 check boxes, with a line edit "Name" under them:
about 300 widgets that a search for the keyboard focus one widget at a time
would read. Takes --title; prints "ready" once shown."""
import argparse
import sys

from PyQt5 import QtCore, QtWidgets

BOXES = 300


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker check boxes")
    args = parser.parse_args()
    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    grid = QtWidgets.QGridLayout(window)
    for number in range(BOXES):
        grid.addWidget(QtWidgets.QCheckBox("box %d" % number), number // 15, number % 15)
    name = QtWidgets.QLineEdit()
    name.setAccessibleName("Name")
    grid.addWidget(name, BOXES // 15 + 1, 0, 1, 15)
    window.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
