#!/usr/bin/python3
"""A Qt5 window "Completer Form" with a line edit "Fruit" whose completer
shows a list of matching fruits as it is typed into; prints "ready" once
shown and "text <text>" at each change of the line edit's text. Qt shows the
list in a popup that holds the keyboard grabbed and hands the keys on to the
line edit."""
import sys

from PyQt5.QtWidgets import QApplication, QCompleter, QLineEdit, QVBoxLayout, QWidget

app = QApplication(sys.argv)
window = QWidget()
window.setWindowTitle("Completer Form")
window.resize(400, 200)
field = QLineEdit()
field.setAccessibleName("Fruit")
field.setCompleter(QCompleter(["apple", "apricot", "avocado", "banana", "blueberry"]))
field.textChanged.connect(lambda text: print("text", text, flush=True))
QVBoxLayout(window).addWidget(field)
window.show()
print("ready", flush=True)
app.exec_()
