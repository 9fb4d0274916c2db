#!/usr/bin/python3
"""A Qt 5 window with a file list in details mode, as file managers show
one: a QTreeView (or with --table a QTableView) named "Files" of --rows
rows ("scan-000.pdf" on, with "bericht.txt" at --at) in the columns Name,
Size and Type, its header shown, its rows never opening, most of them out
of its view. Prints "ready" once shown and "selected <name>" each time the
view's current row changes, the program's own word for what is selected.
Started as it is, it exports its elements only while the session's
accessibility switch is on."""
import argparse
import sys

from PyQt5 import QtCore, QtGui, QtWidgets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker qt details")
    parser.add_argument("--rows", type=int, default=60)
    parser.add_argument("--at", type=int, default=2)
    parser.add_argument("--table", action="store_true")
    args = parser.parse_args()

    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QWidget()
    window.setWindowTitle(args.title)
    window.move(100, 100)
    model = QtGui.QStandardItemModel(0, 3)
    model.setHorizontalHeaderLabels(["Name", "Size", "Type"])
    names = ["scan-%03d.pdf" % i for i in range(args.rows)]
    names.insert(args.at, "bericht.txt")
    for number, name in enumerate(names):
        cells = [QtGui.QStandardItem(name), QtGui.QStandardItem("%d KiB" % (number * 7 % 300)),
                 QtGui.QStandardItem(name.rsplit(".", 1)[1])]
        for cell in cells:
            cell.setEditable(False)
        model.appendRow(cells)
    if args.table:
        view = QtWidgets.QTableView()
        view.verticalHeader().hide()
    else:
        view = QtWidgets.QTreeView()
        view.setRootIsDecorated(False)
        view.setUniformRowHeights(True)
    view.setModel(model)
    view.setAccessibleName("Files")
    view.setSelectionBehavior(QtWidgets.QAbstractItemView.SelectRows)
    view.setSelectionMode(QtWidgets.QAbstractItemView.ExtendedSelection)
    view.selectionModel().currentRowChanged.connect(
        lambda current, _: print("selected " + model.item(current.row(), 0).text(), flush=True))
    QtWidgets.QVBoxLayout(window).addWidget(view)
    window.resize(420, 360)
    window.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
