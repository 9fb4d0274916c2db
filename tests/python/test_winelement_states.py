"""Check and selection states of the form app's check boxes, radio buttons,
lists and combo box, of the widget factory's and a GTK 2 program's combo
boxes, of a desktop dialog's list view and of Qt's, GTK's and KDE's file
managers' detailed lists (and KDE's icon and compact views)."""
import pathlib
import subprocess
import uuid

import pytest

from conftest import PROGRAM_START
from desktop_programs import DesktopProgram
from form_app_helpers import form, fresh_form, wait_until  # noqa: F401
from gtk2_apps import gtk2, gtk2_combo_build  # noqa: F401
from widget_factory import widget_factory  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


@pytest.mark.parametrize("ident, kind, expected", [
    ("agree_check", "CheckBoxControl", False),
    # The third state reads as not checked.
    ("mixed_check", "CheckBoxControl", False),
    ("size_small", "RadioButtonControl", True),
    ("size_large", "RadioButtonControl", False),
    # A button has the toggle accessor but no toggle pattern: not checked,
    # and the selection route is not tried.
    ("apply_button", "ButtonControl", False),
    # Neither accessor.
    ("name_entry", "EditControl", False),
    # A search for any type finds the element as its own type.
    ("size_small", "Control", True),
    ("size_large", "Control", False),
])
def test_get_check(WinElement, form, ident, kind, expected):
    assert WinElement.GetCheck(form.widget(ident, kind), **QUICK) is expected
    assert WinElement.GetCheck(form.widget_target(ident, kind), **QUICK) is expected


def toggle_state(form, ident):
    return form.widget(ident, "CheckBoxControl").GetTogglePattern().ToggleState


@pytest.mark.parametrize("kind", ["CheckBoxControl", "Control"])
def test_set_check_toggles_a_check_box_both_ways(WinElement, fresh_form, kind):
    target = fresh_form.widget_target("agree_check", kind)
    assert WinElement.SetCheck(target, True, **QUICK) is True
    assert toggle_state(fresh_form, "agree_check") == 1
    # Already so: nothing to do, and still True.
    assert WinElement.SetCheck(target, True, **QUICK) is True
    assert WinElement.SetCheck(target, False, **QUICK) is True
    assert toggle_state(fresh_form, "agree_check") == 0


def test_set_check_leaves_the_third_state(WinElement, fresh_form):
    assert toggle_state(fresh_form, "mixed_check") == 2
    assert WinElement.SetCheck(fresh_form.widget("mixed_check", "CheckBoxControl"), True, **QUICK) is True
    assert toggle_state(fresh_form, "mixed_check") == 1


@pytest.mark.parametrize("kind", ["RadioButtonControl", "Control"])
def test_set_check_selects_radio_buttons_and_never_clears_them(WinElement, fresh_form, kind):
    target = fresh_form.widget("size_large", kind)
    large = fresh_form.widget("size_large", "RadioButtonControl")
    small = fresh_form.widget("size_small", "RadioButtonControl")
    assert WinElement.SetCheck(target, True, **QUICK) is True
    assert wait_until(lambda: large.GetSelectionItemPattern().IsSelected)
    assert not small.GetSelectionItemPattern().IsSelected
    # A selected item is not cleared: the answer says it is not unchecked.
    assert WinElement.SetCheck(target, False, **QUICK) is False
    assert large.GetSelectionItemPattern().IsSelected
    assert WinElement.SetCheck(small, False, **QUICK) is True


@pytest.mark.parametrize("is_check, expected", [(True, False), (False, True)])
def test_set_check_on_a_control_without_either_pattern(WinElement, form, is_check, expected):
    entry = form.widget("name_entry", "EditControl")
    assert WinElement.SetCheck(entry, is_check, **QUICK) is expected


def test_get_select_of_lists_and_the_combo_box(WinElement, fresh_form):
    items = fresh_form.widget("items_list", "ListControl")
    for mode in ("text", "index", "value"):
        assert WinElement.GetSelect(items, mode, **QUICK) is None
    items.ListItemControl(Name="Gamma").GetSelectionItemPattern().Select()
    assert wait_until(lambda: WinElement.GetSelect(items, **QUICK) == "Gamma")
    assert WinElement.GetSelect(items, "index", **QUICK) == 2
    # A list row has no value of its own.
    assert WinElement.GetSelect(items, "value", **QUICK) is None
    # Not a list: the combo box's text, whatever the mode.
    combo = fresh_form.widget_target("colour_combo", "ComboBoxControl")
    for mode in ("text", "index", "value"):
        assert WinElement.GetSelect(combo, mode, **QUICK) == "Red"


@pytest.mark.parametrize("program, find, before, after", [
    # A combo box of pictures is named after its picture's icon; what it holds is the text of the item chosen in it.
    ("widget_factory", lambda p: p.window.ComboBoxControl(Name="emblem-default-symbolic"), "Andrea", "Orville"),
    ("widget_factory", lambda p: p.window.ComboBoxControl(Name="Middle"), "Middle", "Right"),
    # Its button shows the chosen item's picture and label, and its Text keeps the first label it showed.
    ("gtk2", lambda p: p.window.ComboBoxControl(Name="Protocol"), "Bonjour", "Zephyr"),
    ("gtk2", lambda p: p.window.ComboBoxControl(Name="Network"), "Bonjour", "IRC"),
    ("gtk2", lambda p: p.window.ComboBoxControl(Name="Colour"), "Red", "Blue"),
], ids=["gtk3 pictures", "gtk3 texts", "gtk2 option menu", "gtk2 pictures", "gtk2 texts"])
def test_a_combo_box_reads_as_its_chosen_item(WinElement, request, program, find, before, after):
    combo = find(request.getfixturevalue(program))
    for mode in ("text", "index", "value"):
        assert WinElement.GetSelect(combo, mode, **QUICK) == before
    assert WinElement.GetValue(combo, **QUICK) == before
    WinElement.SetSelect(combo, after, **QUICK)
    assert wait_until(lambda: WinElement.GetSelect(combo, **QUICK) == after), WinElement.GetSelect(combo, **QUICK)
    assert [WinElement.GetSelect(combo, mode, **QUICK) for mode in ("index", "value")] == [after, after]
    assert WinElement.GetValue(combo, "value", **QUICK) == after


def test_a_combo_box_with_an_entry_reads_as_its_entry(WinElement, widget_factory):
    window = widget_factory.window
    with_entry = window.ComboBoxControl(foundIndex=1)
    entry = with_entry.EditControl(searchDepth=1)
    entry.GetValuePattern().SetValue("typed here")
    assert wait_until(lambda: WinElement.GetSelect(with_entry, **QUICK) == "typed here")


def test_get_select_of_a_list_with_two_selected_items(WinElement, form):
    multi = form.widget("multi_list", "ListControl")
    with pytest.raises(ValueError) as raised:
        WinElement.GetSelect(multi, **QUICK)
    assert str(raised.value) == "selection is more than one"
    assert WinElement.GetSelect(multi, continueOnError=True, **QUICK) is None


@pytest.mark.parametrize("option, mode", [
    ("gamma", "text"),      # case counts
    ("Gamma ", "text"),     # so do blanks
    ("2", "index"),         # a text never matches an index
    (9, "index"),
    ("Gamma", "value"),     # list rows have no value
])
def test_set_select_without_a_match_does_nothing(WinElement, form, option, mode):
    items = form.widget("items_list", "ListControl")
    assert WinElement.SetSelect(items, option, mode, setForeground=False, **QUICK) is None
    assert items.GetSelectionPattern().GetSelection() == []


def test_the_combo_box_list_is_found_below_it(form):
    # SetSelect finds a combo box's choices as the list below it.
    combo = form.widget("colour_combo", "ComboBoxControl")
    choices = combo.ListControl()
    assert choices.Exists(0, 0)
    assert [(type(c), c.Name) for c in choices.GetChildren()] == \
        [(uia.ListItemControl, "Red"), (uia.ListItemControl, "Green"), (uia.ListItemControl, "Blue")]


class ZenityList:
    """`zenity --list`: a dialog whose GTK list view is a table of selectable
    rows; OK prints the first column of the selected row."""

    def __init__(self, columns, cells, multiple=False):
        self.title = "pick " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen(["zenity", "--list", "--title=" + self.title]
                                        + (["--multiple"] if multiple else [])
                                        + ["--column=" + c for c in columns] + cells,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        assert self.window.Exists(PROGRAM_START), "the zenity dialog is not on the accessibility bus"
        self.target = "WindowControl(searchDepth=1, Name='%s').TableControl()" % self.title

    def press_ok(self):
        self.window.ButtonControl(Name="OK").GetInvokePattern().Invoke()
        return self.process.communicate(timeout=10)[0]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


FRUITS = ["apple", "banana", "cherry", "date"]
COLOURS = ["red", "yellow", "dark red", "brown"]


@pytest.fixture(params=[1, 2], ids=["one column", "two columns"])
def zenity_list(request):
    if request.param == 1:
        dialog = ZenityList(["Fruit"], FRUITS)
    else:
        dialog = ZenityList(["Fruit", "Colour"], [c for pair in zip(FRUITS, COLOURS) for c in pair])
    yield dialog
    dialog.close()


def test_a_list_view_is_scanned_as_a_list(WinElement, zenity_list):
    target = zenity_list.target
    assert WinElement.GetSelect(target, **QUICK) is None
    # No click in the middle of the table (that would select "banana"): the
    # rows are scanned and the named one selected.
    WinElement.SetSelect(target, "cherry", **QUICK)
    # The header is the list's first item, as a list view's header is.
    assert [WinElement.GetSelect(target, mode, **QUICK) for mode in ("text", "index", "value")] == \
        ["cherry", 3, "cherry"]
    WinElement.SetSelect(target, 1, "index", simulateType="message", **QUICK)
    assert wait_until(lambda: WinElement.GetSelect(target, **QUICK) == "apple")
    WinElement.SetSelect(target, "date", "value", **QUICK)
    assert WinElement.GetSelect(target, "index", **QUICK) == 4
    # Nothing to select: the header, a name that differs in case.
    WinElement.SetSelect(target, 0, "index", **QUICK)
    WinElement.SetSelect(target, "Apple", **QUICK)
    assert zenity_list.press_ok() == "date\n"


def test_selecting_a_row_of_a_list_view_makes_it_the_selection(qv, WinElement):
    """In a list view that selects several rows, an item's Select replaces
    what a click selected before, as a selection item's Select does."""
    dialog = ZenityList(["Fruit"], FRUITS, multiple=True)
    try:
        items = uia.TableControl(searchFromControl=dialog.window).GetRowItems()
        qv.WinMouse.Action(items[1], **QUICK)
        assert wait_until(lambda: WinElement.GetSelect(dialog.target, **QUICK) == "apple")
        items[3].GetSelectionItemPattern().Select()
        assert WinElement.GetSelect(dialog.target, **QUICK) == "cherry"
        assert dialog.press_ok() == "cherry\n"
    finally:
        dialog.close()


FILES = ["alpha.txt", "beta.txt", "gamma.txt"]


class FileList:
    """A file manager's detailed list; its status bar names the selected file
    first, in quotes."""

    def shows_selected(self, name):
        return wait_until(lambda: self.status.Name.startswith('"%s"' % name), 5)

    def close(self):
        self.program.close()


class QtFileList(FileList):
    """pcmanfm-qt in its detailed view (a Qt tree view whose rows do not
    expand) on a folder of three files, its settings in a throwaway home. Its
    status bar says which file is selected."""

    def __init__(self, tmp):
        self.folder = folder = tmp / ("files " + uuid.uuid4().hex[:8])
        folder.mkdir()
        for name in FILES:
            (folder / name).write_text(name)
        settings = tmp / "home" / ".config" / "pcmanfm-qt" / "default"
        settings.mkdir(parents=True)
        (settings / "settings.conf").write_text("[FolderView]\nMode=detailed\n")
        self.program = DesktopProgram("pcmanfm-qt", home=tmp / "home", args=[str(folder)], title=folder.name)
        window = self.program.window
        # The side pane's places are a tree too, one whose rows expand.
        self.files = window.HeaderItemControl(Name="Name").GetParentControl()
        self.places = window.HeaderItemControl(Name="1").GetParentControl()
        self.status = window.StatusBarControl().TextControl()
        assert wait_until(lambda: len(self.files.GetChildren()) == 8 * (1 + len(FILES)))
        # A control is looked for at its first use, and the status bar comes
        # after the list: found once the list is long, it takes a walk
        # through every cell of it, more than a search's 10 s.
        assert self.status.Exists(10)

    def add(self, names):
        """Puts more files in the folder and waits until the list shows them
        (its status bar, found before, counts them while none is selected)."""
        for name in names:
            (self.folder / name).write_text(name)
        count = "%d item(s)" % (len(FILES) + len(names))
        assert wait_until(lambda: self.status.Name == count, 30)

    def cell(self, name):
        return next(c for c in self.files.GetChildren() if c.Name == name)


def opened(file_list, folder):
    files = file_list(folder)
    yield files
    files.close()


@pytest.fixture(scope="module")
def qt_file_list(tmp_path_factory):
    yield from opened(QtFileList, tmp_path_factory.mktemp("qt_file_list"))


def test_a_clicked_row_of_a_qt_detailed_list_is_its_selection(qv, WinElement, qt_file_list):
    # A real click, as a user makes it.
    qv.WinMouse.Action(qt_file_list.cell("beta.txt"), **QUICK)
    assert qt_file_list.shows_selected("beta.txt")
    # The items are those of a list view: the first column's header, then
    # the first cell of each row.
    assert [WinElement.GetSelect(qt_file_list.files, mode, **QUICK) for mode in ("text", "index")] == \
        ["beta.txt", 2]
    assert [item.Name for item in qt_file_list.files.GetRowItems()] == ["Name"] + FILES


@pytest.mark.parametrize("option, mode, simulateType, expected", [
    ("gamma.txt", "text", "simulate", "gamma.txt"),
    (1, "index", "simulate", "alpha.txt"),
    ("gamma.txt", "text", "message", "gamma.txt"),
    (1, "index", "message", "alpha.txt"),
])
def test_set_select_picks_a_row_of_a_qt_detailed_list(qv, WinElement, qt_file_list, option, mode, simulateType,
                                                      expected):
    qv.WinMouse.Action(qt_file_list.cell("beta.txt"), **QUICK)
    assert qt_file_list.shows_selected("beta.txt")
    WinElement.SetSelect(qt_file_list.files, option, mode, simulateType=simulateType, **QUICK)
    assert qt_file_list.shows_selected(expected)
    assert [WinElement.GetSelect(qt_file_list.files, mode, **QUICK) for mode in ("text", "index")] == \
        [expected, FILES.index(expected) + 1]


def test_selecting_a_row_of_a_qt_detailed_list_makes_it_the_selection(qv, WinElement, qt_file_list):
    qv.WinMouse.Action(qt_file_list.cell("beta.txt"), **QUICK)
    assert qt_file_list.shows_selected("beta.txt")
    qt_file_list.files.GetRowItems()[3].GetSelectionItemPattern().Select()
    assert qt_file_list.shows_selected("gamma.txt")
    assert WinElement.GetSelect(qt_file_list.files, **QUICK) == "gamma.txt"


def test_a_qt_tree_whose_rows_expand_is_no_list(qt_file_list):
    assert qt_file_list.places.GetRowItems() is None
    assert not qt_file_list.places.IsRowTable()
    assert qt_file_list.files.IsRowTable()
    # A cell of another table stands nowhere in this one.
    assert qt_file_list.files.GetRowItemIndex(qt_file_list.places.GetChildren()[-1]) is None


def test_the_selection_of_a_long_qt_detailed_list_is_read_past_the_rows_that_tell_it_from_a_tree(qv, WinElement,
                                                                                                 tmp_path):
    # Whether the rows expand is asked of the first rows only, and a selected
    # row's place is asked of the table: bench/list_selection.py times both.
    files = QtFileList(tmp_path)
    try:
        files.add(["file%04d.txt" % i for i in range(2000)])
        WinElement.SetSelect(files.files, "file1500.txt", "text", **QUICK)
        assert files.shows_selected("file1500.txt")
        shown = [item.Name for item in files.files.GetRowItems()]
        assert [WinElement.GetSelect(files.files, mode, **QUICK) for mode in ("text", "index")] == \
            ["file1500.txt", shown.index("file1500.txt")]
    finally:
        files.close()


THUNAR_FILES = ["alpha.txt", "beta.txt", "delta.txt", "file-000.txt", "file-001.txt", "gamma.txt"]


class ThunarList(FileList):
    """Thunar (GTK 3) in its detailed list on a folder of files. Its name
    column shows an icon and a name: each row's first cell holds a cell for
    each, and has no name of its own."""

    def __init__(self, tmp):
        self.folder = folder = tmp / ("files " + uuid.uuid4().hex[:8])
        folder.mkdir()
        for name in THUNAR_FILES:
            (folder / name).write_text(name)
        self.program = DesktopProgram("thunar", args=[str(folder)], title=folder.name + " - Thunar")
        window = self.program.window
        window.ButtonControl(Name="List View").GetInvokePattern().Invoke()
        self.files = window.PaneControl(Name="Details view").TableControl()
        assert self.files.Exists(10), "Thunar shows no detailed list"
        self.status = window.StatusBarControl()


@pytest.fixture(scope="module")
def thunar_list(tmp_path_factory):
    yield from opened(ThunarList, tmp_path_factory.mktemp("thunar_list"))


def test_the_rows_of_a_gtk_list_read_as_the_names_they_show(thunar_list):
    assert [item.Name for item in thunar_list.files.GetRowItems()] == ["Name"] + THUNAR_FILES
    assert thunar_list.files.GetRowItems()[2].GetValuePattern().Value == "beta.txt"


@pytest.mark.parametrize("option, mode, simulateType, expected", [
    ("beta.txt", "text", "simulate", "beta.txt"),
    ("delta.txt", "text", "message", "delta.txt"),
    (4, "index", "simulate", "file-000.txt"),
    ("gamma.txt", "value", "message", "gamma.txt"),
])
def test_set_select_picks_a_row_whose_name_is_in_a_nested_cell(WinElement, thunar_list, option, mode,
                                                                 simulateType, expected):
    WinElement.SetSelect(thunar_list.files, option, mode, simulateType=simulateType, **QUICK)
    assert thunar_list.shows_selected(expected), thunar_list.status.Name
    # The header is item 0, as in every list view.
    assert [WinElement.GetSelect(thunar_list.files, mode, **QUICK) for mode in ("text", "index", "value")] == \
        [expected, THUNAR_FILES.index(expected) + 1, expected]


def test_a_row_selected_by_its_name_is_the_file_that_thunar_renames(qv, WinElement, thunar_list):
    WinElement.SetSelect(thunar_list.files, "delta.txt", **QUICK)
    assert thunar_list.shows_selected("delta.txt")
    qv.WinKeyboard.PressKey(thunar_list.files, "F2", simulateType="simulate", **QUICK)
    dialog = uia.WindowControl(searchDepth=1, Name='Rename "delta.txt"')
    assert dialog.Exists(10)
    WinElement.SetValue(dialog.EditControl(), "renamed.txt", **QUICK)
    dialog.ButtonControl(Name="Rename").GetInvokePattern().Invoke()
    renamed = thunar_list.folder / "renamed.txt"
    try:
        assert wait_until(lambda: renamed.exists(), 10)
        assert not (thunar_list.folder / "delta.txt").exists()
    finally:
        if renamed.exists():
            renamed.rename(thunar_list.folder / "delta.txt")


DOLPHIN_FILES = ["alpha.txt", "bericht.txt", "notes.md"] + ["scan-%03d.pdf" % n for n in range(1, 45)]


# Dolphin's view modes in its settings.
DOLPHIN_VIEWS = {"icons": 0, "details": 1, "compact": 2}


class DolphinList(FileList):
    """Dolphin in one of its views on a folder of files, more than the view shows. Its view is a table of its own
    make: each file one cell, named after it and SELECTED as the file is, in rows of one (details) or of several
    (icons, compact); the table itself answers for no selected rows. The compact view lays the files out in
    columns side by side, in a window narrow enough that the last ones lie right of what the view shows."""

    def __init__(self, tmp, view):
        self.folder = folder = tmp / ("files " + uuid.uuid4().hex[:8])
        folder.mkdir()
        for name in DOLPHIN_FILES:
            (folder / name).write_text(name)
        # The view settings of every folder.
        settings = tmp / "home" / ".local" / "share" / "dolphin" / "view_properties" / "global"
        settings.mkdir(parents=True, exist_ok=True)
        (settings / ".directory").write_text("[Dolphin]\nViewMode=%d\nVersion=4\n" % DOLPHIN_VIEWS[view])
        self.program = DesktopProgram("dolphin", home=tmp / "home", args=[str(folder)], title=folder.name)
        self.files = self.program.window.TableControl()
        assert wait_until(lambda: len(self.files.GetChildren()) == len(DOLPHIN_FILES), 30)
        if view == "compact":
            subprocess.run(["xdotool", "windowsize", str(self.program.window.NativeWindowHandle), "500", "500"],
                           check=True)
            assert wait_until(lambda: self.beside(DOLPHIN_FILES[-1]), 10)

    def cell(self, name):
        return next(c for c in self.files.GetChildren() if c.Name == name)

    def beside(self, name):
        """Whether the file lies left or right of what the view shows."""
        view, file = self.files.BoundingRectangle, self.cell(name).BoundingRectangle
        return file.right <= view.left or file.left >= view.right

    def shows_selected(self, name):
        return wait_until(lambda: [cell.Name for cell in self.files.GetChildren()
                                   if cell.GetSelectionItemPattern().IsSelected] == [name], 5)


@pytest.fixture(scope="module", params=sorted(DOLPHIN_VIEWS))
def dolphin_list(request, tmp_path_factory):
    yield from opened(lambda folder: DolphinList(folder, request.param),
                      tmp_path_factory.mktemp("dolphin_" + request.param))


@pytest.mark.parametrize("option, mode, expected", [
    ("bericht.txt", "text", "bericht.txt"),
    # In the icon view, the second file of the second row.
    ("scan-003.pdf", "text", "scan-003.pdf"),
    # Below the files the view shows.
    ("scan-040.pdf", "text", "scan-040.pdf"),
    (3, "index", "scan-001.pdf"),
    (5, "index", "scan-003.pdf"),
])
def test_set_select_picks_and_get_select_reads_the_file_of_each_dolphin_view(WinElement, dolphin_list, option,
                                                                             mode, expected):
    WinElement.SetSelect(dolphin_list.files, option, mode, **QUICK)
    assert dolphin_list.shows_selected(expected)
    assert [WinElement.GetSelect(dolphin_list.files, mode, **QUICK) for mode in ("text", "index")] == \
        [expected, DOLPHIN_FILES.index(expected)]


def renames(qv, dolphin_list, name):
    """Whether F2 at the view, which holds the focus, renames the file `name`: Dolphin edits the name of its
    selected file in place, with its stem selected."""
    qv.WinKeyboard.Press("F2", simulateType="simulate", **QUICK)
    assert wait_until(lambda: isinstance(uia.GetFocusedControl(), uia.EditControl))
    qv.WinKeyboard.Input("renamed", simulateType="simulate", **QUICK)
    qv.WinKeyboard.Press("Enter", simulateType="simulate", **QUICK)
    renamed = dolphin_list.folder / ("renamed" + pathlib.Path(name).suffix)
    try:
        assert wait_until(lambda: renamed.exists(), 10), sorted(p.name for p in dolphin_list.folder.iterdir())
        return not (dolphin_list.folder / name).exists()
    finally:
        if renamed.exists():
            renamed.rename(dolphin_list.folder / name)
        assert wait_until(lambda: name in [c.Name for c in dolphin_list.files.GetChildren()], 10)


def test_a_file_selected_by_its_name_is_the_one_that_dolphin_renames(qv, WinElement, dolphin_list):
    WinElement.SetSelect(dolphin_list.files, "bericht.txt", **QUICK)
    assert renames(qv, dolphin_list, "bericht.txt")


@pytest.mark.parametrize("dolphin_list", ["compact"], indirect=True)
def test_a_file_beside_the_compact_view_is_scrolled_to_sideways_and_selected(qv, WinElement, dolphin_list):
    select = {"SetSelect": lambda name: WinElement.SetSelect(dolphin_list.files, name, **QUICK),
              "click": lambda name: qv.WinMouse.Action(dolphin_list.cell(name), **QUICK)}
    # Right of the columns that the view shows, then left of them, each way by both.
    for name, command in [("scan-040.pdf", "SetSelect"), ("alpha.txt", "SetSelect"), ("scan-044.pdf", "click"),
                          ("bericht.txt", "click"), ("scan-042.pdf", "SetSelect")]:
        assert dolphin_list.beside(name), name
        select[command](name)
        assert dolphin_list.shows_selected(name), (name, command)
    assert renames(qv, dolphin_list, "scan-042.pdf")
