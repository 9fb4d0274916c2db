"""Typing into elements of toolkits that treat the keyboard focus their own
way: GTK selects an entry's whole text when it takes the focus (the widget
factory, GTK 4), GTK 4 refuses every focus request from assistive tools
(tests/apps/gtk4_entry_app.py, the calculator), Qt takes it plainly."""
import os
import subprocess

import pytest

from desktop_programs import calculator  # noqa: F401
from gtk4_apps import Gtk4App
from test_qt_elements import qt_form_fixture
from uia_helpers import wait_until
from widget_factory import widget_factory  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


class Gtk4Entries(Gtk4App):
    """Two GTK 4 entries: "First" has the focus, "Second" can never get it from us."""

    def __init__(self):
        super().__init__("gtk4_entry_app.py", "EditControl", "Second")

    def entry(self, name):
        return self.window.EditControl(Name=name)


@pytest.fixture(scope="module")
def gtk4_entries():
    app = Gtk4Entries()
    yield app
    app.close()


qt_form = qt_form_fixture()


def value_of(qv, element):
    return qv.WinElement.GetValue(element, "value", **QUICK)


qt_city = qt_form_fixture("--city")


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_an_editable_qt_combo_box_takes_the_text_into_its_own_field(qv, qt_city, mode):
    """Qt's editable combo box says no to the focus request; its text field takes it, and the keys. Qt names
    the box after its text: it is the form's second."""
    city = qt_city.window.ComboBoxControl(foundIndex=2)
    field = city.EditControl()
    for text, clear, expected in [("Tromso", True, "Tromso"), (" Nord", False, "Tromso Nord")]:
        qv.WinKeyboard.InputText(city, text, clearOldText=clear, inputInterval=0, simulateType=mode, **QUICK)
        assert wait_until(lambda: value_of(qv, field) == expected, 5), value_of(qv, field)
    qv.WinKeyboard.PressKey(city, "Backspace", simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, field) == "Tromso Nor", 5), value_of(qv, field)


def entry_of(request, entry):
    return {
        "gtk3": lambda: request.getfixturevalue("widget_factory").entry(),
        "gtk4 focused": lambda: request.getfixturevalue("gtk4_entries").entry("First"),
        "gtk4 refusing": lambda: request.getfixturevalue("gtk4_entries").entry("Second"),
        "qt": lambda: request.getfixturevalue("qt_form").window.EditControl(Name="Name"),
    }[entry]()


@pytest.mark.parametrize("entry, mode", [
    ("gtk3", "message"), ("gtk3", "simulate"),
    ("gtk4 focused", "message"), ("gtk4 focused", "simulate"),
    # Without the focus, message mode inserts the characters after the text.
    ("gtk4 refusing", "message"),
    ("qt", "message"), ("qt", "simulate"),
])
def test_old_text_stays_and_the_new_text_follows_it(qv, request, entry, mode):
    element = entry_of(request, entry)
    for old, new in [("abc", "XY"), ("", "first")]:
        qv.WinElement.SetValue(element, old, **QUICK)
        qv.WinKeyboard.InputText(element, new, clearOldText=False, inputInterval=0, simulateType=mode, **QUICK)
        assert wait_until(lambda: value_of(qv, element) == old + new, 5), value_of(qv, element)
    # Cleared, the old text goes.
    qv.WinKeyboard.InputText(element, "fresh", inputInterval=0, simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, element) == "fresh", 5), value_of(qv, element)


@pytest.mark.parametrize("entry, mode", [
    ("gtk3", "message"), ("gtk3", "simulate"),
    ("gtk4 focused", "message"), ("gtk4 focused", "simulate"),
    ("qt", "message"), ("qt", "simulate"),
])
def test_text_selected_in_a_focused_entry_is_typed_over(qv, request, entry, mode):
    """Kept old text is what the script left there: a selection it made (Ctrl+A) goes, as under a user's keys."""
    element = entry_of(request, entry)
    qv.WinElement.SetValue(element, "abc", **QUICK)
    qv.WinKeyboard.PressKey(element, "A", keyModifiers=["Ctrl"], simulateType=mode, **QUICK)
    qv.WinKeyboard.InputText(element, "XY", clearOldText=False, inputInterval=0, simulateType=mode, **QUICK)
    assert wait_until(lambda: value_of(qv, element) == "XY", 5), value_of(qv, element)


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


class Geany:
    """geany with a folder of its own: its editor has the focus; the Scribble
    text view sits on a page of the message notebook that is not shown."""

    def __init__(self, config):
        uia.GetRootControl().GetChildren()
        self.process = subprocess.Popen(["/usr/bin/geany", "-c", config, "-i"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = uia.WindowControl(searchDepth=1, SubName="Geany")
        assert wait_until(lambda: uia.WindowControl(searchDepth=1, SubName="Geany").TabItemControl(
            Name="Scribble").Exists(0), 30)
        self.window = uia.WindowControl(searchDepth=1, SubName="Geany")
        self.scribble = self.window.TabItemControl(Name="Scribble").EditControl(searchDepth=3)
        self.editor = uia.GetFocusedControl()
        assert self.editor.ControlTypeName == "EditControl" and self.editor.GetValuePattern().Value == ""

    def close(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture
def geany(tmp_path):
    app = Geany(str(tmp_path))
    yield app
    app.close()


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_a_hidden_view_takes_the_text_or_refuses_and_no_key_goes_elsewhere(qv, geany, mode):
    scribble, editor = geany.scribble, geany.editor
    old = value_of(qv, scribble)
    refused = 'the element refused the keyboard focus: EditControl without a name in the window "%s"' % \
        geany.window.Name
    if mode == "message":
        # The toolkit grants the focus and never shows the view: the text goes in through its editable text.
        qv.WinKeyboard.InputText(scribble, " noted", clearOldText=False, inputInterval=0, **QUICK)
        assert value_of(qv, scribble) == old + " noted"
    else:
        with pytest.raises(TypeError) as raised:
            qv.WinKeyboard.InputText(scribble, "lost", simulateType=mode, **QUICK)
        assert str(raised.value) == refused
        assert value_of(qv, scribble) == old
    for attempt in [
        lambda: qv.WinKeyboard.PressKey(scribble, "A", simulateType=mode, **QUICK),
        lambda: qv.WinMouse.Action(scribble, simulateType="message", **QUICK),
    ]:
        with pytest.raises(TypeError) as raised:
            attempt()
        assert str(raised.value) == refused
    # Nothing reached the editor, and the focus is back there: keys typed at the focus land in it.
    assert value_of(qv, editor) == ""
    qv.WinKeyboard.Input("zz", simulateType="simulate", **QUICK)
    assert wait_until(lambda: value_of(qv, editor) == "zz", 5), value_of(qv, editor)


class FileList:
    """pcmanfm-qt on a folder of its own, in its detailed view, with folders
    and settings of its own."""

    def __init__(self, home):
        self.home = home
        self.env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                        XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"))
        settings = home / "config" / "pcmanfm-qt" / "default"
        settings.mkdir(parents=True)
        (settings / "settings.conf").write_text("[FolderView]\nMode=detailed\n")
        self.processes = []

    def open(self, folder):
        """The list of a new window on `folder` (a folder below home)."""
        self.processes.append(subprocess.Popen(["/usr/bin/pcmanfm-qt", "--new-window", str(folder)], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        window = uia.WindowControl(searchDepth=1, Name=folder.name)
        assert window.Exists(30)
        return window.TreeControl(searchDepth=12)

    @staticmethod
    def edit_showing(window, text):
        """The field of the window that shows `text` (the path bar), waiting for it to show it."""
        def find():
            for index in range(1, 4):
                edit = window.EditControl(searchDepth=12, foundIndex=index)
                if edit.Exists(0) and edit.GetValuePattern().Value == text:
                    return edit
            return None
        # The field found is the one answered: a second search, on a busy
        # machine, may come back with nothing.
        found = []
        assert wait_until(lambda: found.append(find()) or found[-1] is not None, 5)
        return found[-1]

    def close(self):
        for process in self.processes:
            process.kill()
            process.wait()


@pytest.fixture
def file_list(tmp_path):
    app = FileList(tmp_path)
    yield app
    app.close()


def test_a_list_whose_clicked_row_holds_the_focus_takes_keys(qv, file_list):
    source, target = file_list.home / "source", file_list.home / "target"
    source.mkdir()
    target.mkdir()
    (source / "alpha.txt").write_text("alpha")
    (target / "other.txt").write_text("other")
    # Copied from one window (with the commands' own delays: the list takes a click's row for the copy
    # a moment after the click)...
    files = file_list.open(source)
    qv.WinMouse.Action(files.Control(Name="alpha.txt"))
    qv.WinKeyboard.PressKey(files, "C", keyModifiers=["Ctrl"])
    # ...and pasted in another: the clicked row's cell has the focus, the list itself has no FOCUSED state.
    files = file_list.open(target)
    qv.WinMouse.Action(files.Control(Name="other.txt"))
    qv.WinKeyboard.PressKey(files, "V", keyModifiers=["Ctrl"])
    assert wait_until(lambda: (target / "alpha.txt").exists(), 10)
    # With the focus in the path bar, the list's current row still says FOCUSED: the list refuses the
    # focus, and the key reaches neither the path bar nor the list.
    qv.WinKeyboard.Press("L", keyModifiers=["Ctrl"], simulateType="simulate", **QUICK)
    path_bar = file_list.edit_showing(files.GetTopLevelControl(), str(target))
    with pytest.raises(TypeError) as raised:
        qv.WinKeyboard.PressKey(files, "Delete", **QUICK)
    assert str(raised.value) == 'the element refused the keyboard focus: TreeControl without a name in the ' \
        'window "target"'
    assert value_of(qv, path_bar) == str(target)
    assert sorted(os.listdir(target)) == ["alpha.txt", "other.txt"]
