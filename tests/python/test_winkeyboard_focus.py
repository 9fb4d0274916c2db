"""Typing into elements of toolkits that treat the keyboard focus their own
way: GTK selects an entry's whole text when it takes the focus (the widget
factory, GTK 4), GTK 4 refuses every focus request from assistive tools
(tests/apps/gtk4_entry_app.py, the calculator), Qt takes it plainly."""
import os
import subprocess

import pytest

from conftest import PYTHON, REPO, end_app
from desktop_programs import calculator  # noqa: F401
from test_qt_elements import QtForm
from uia_helpers import unique_title, wait_until
from widget_factory import widget_factory  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
GTK4_APP = os.path.join(REPO, "tests", "apps", "gtk4_entry_app.py")


class Gtk4Entries:
    """Two GTK 4 entries: "First" has the focus, "Second" can never get it from us."""

    def __init__(self):
        self.title = unique_title("gtk4 entries")
        # GTK 4 joins the accessibility registry only once it runs; a look at the desktop starts it.
        uia.GetRootControl().GetChildren()
        self.process = subprocess.Popen([PYTHON, GTK4_APP, "--title", self.title], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the GTK 4 app did not start")
        # It exports its widgets a moment after its window shows; until then the
        # window is a bare one, which a search below it would keep.
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        assert wait_until(lambda: uia.WindowControl(searchDepth=1, Name=self.title).EditControl(
            Name="Second").Exists(0), 30)
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)

    def entry(self, name):
        return self.window.EditControl(Name=name)

    def close(self):
        end_app(self.process)


@pytest.fixture(scope="module")
def gtk4_entries():
    app = Gtk4Entries()
    yield app
    app.close()


@pytest.fixture(scope="module")
def qt_form():
    form = QtForm()
    yield form
    form.close()


def value_of(qv, element):
    return qv.WinElement.GetValue(element, "value", **QUICK)


@pytest.mark.parametrize("entry, mode", [
    ("gtk3", "message"), ("gtk3", "simulate"),
    ("gtk4 focused", "message"), ("gtk4 focused", "simulate"),
    # Without the focus, message mode inserts the characters after the text.
    ("gtk4 refusing", "message"),
    ("qt", "message"), ("qt", "simulate"),
])
def test_old_text_stays_and_the_new_text_follows_it(qv, request, entry, mode):
    element = {
        "gtk3": lambda: request.getfixturevalue("widget_factory").entry(),
        "gtk4 focused": lambda: request.getfixturevalue("gtk4_entries").entry("First"),
        "gtk4 refusing": lambda: request.getfixturevalue("gtk4_entries").entry("Second"),
        "qt": lambda: request.getfixturevalue("qt_form").window.EditControl(Name="Name"),
    }[entry]()
    for old, new in [("abc", "XY"), ("", "first")]:
        qv.WinElement.SetValue(element, old, **QUICK)
        qv.WinKeyboard.InputText(element, new, clearOldText=False, inputInterval=0, simulateType=mode, **QUICK)
        assert wait_until(lambda: value_of(qv, element) == old + new, 5), value_of(qv, element)
    # Cleared, the old text goes.
    qv.WinKeyboard.InputText(element, "fresh", inputInterval=0, simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, element) == "fresh", 5), value_of(qv, element)


def test_a_refused_focus_names_the_element(qv, gtk4_entries):
    second = gtk4_entries.entry("Second")
    qv.WinElement.SetValue(second, "kept", **QUICK)
    expected = 'the element refused the keyboard focus: EditControl "Second" in the window "%s"' % gtk4_entries.title
    for attempt in [
        lambda: qv.WinKeyboard.PressKey(second, "A", simulateType="simulate", **QUICK),
        lambda: qv.WinKeyboard.PressKey(second, "A", **QUICK),
        lambda: qv.WinKeyboard.InputText(second, "x", simulateType="simulate", **QUICK),
        # Braced keys need the focus in message mode too.
        lambda: qv.WinKeyboard.InputText(second, "x{Enter}", **QUICK),
        # A message-mode click on an entry is its taking the focus.
        lambda: qv.WinMouse.Action(second, simulateType="message", **QUICK),
        lambda: second.SendKeys("x", waitTime=0),
    ]:
        with pytest.raises(TypeError) as raised:
            attempt()
        assert str(raised.value) == expected
    assert value_of(qv, second) == "kept"
    assert qv.WinKeyboard.PressKey(second, "A", continueOnError=True, **QUICK) is None


def test_the_calculator_display_takes_keys_and_text(qv, calculator):
    display = calculator.window.EditControl(Name="GtkSourceView")
    # The display has the focus: keys reach it without a focus request.
    qv.WinKeyboard.InputText(display, "12", inputInterval=0, setForeground=False, **QUICK)
    assert wait_until(lambda: value_of(qv, display) == "12", 5), value_of(qv, display)
    qv.WinKeyboard.PressKey(display, "Esc", simulateType="simulate", **QUICK)
    assert wait_until(lambda: value_of(qv, display) == "", 5), value_of(qv, display)
    # Tab takes the focus away from it, and the calculator gives it back to no request.
    qv.WinKeyboard.Press("Tab", simulateType="simulate", **QUICK)
    assert wait_until(lambda: uia.GetFocusedControl().GetRuntimeId() != display.GetRuntimeId(), 5)
    qv.WinKeyboard.InputText(display, "100/8", setForeground=False, **QUICK)
    assert value_of(qv, display) in ("100/8", "100÷8")
    with pytest.raises(TypeError) as raised:
        qv.WinKeyboard.PressKey(display, "Esc", simulateType="simulate", **QUICK)
    assert str(raised.value) == \
        'the element refused the keyboard focus: EditControl "GtkSourceView" in the window "Calculator"'
