"""A combo box's value is the text of its chosen item, or of its entry where
it has one, in each toolkit's own make: GTK 3's combo boxes (the widget
factory), GTK 4's drop-down (tests/apps/gtk4_dropdown_app.py), Qt 5's
QComboBox and LibreOffice's, which hides GTK's combo box behind an entry and
a button of its own. GetSelect reads a combo box through GetValue, but
LibreOffice's list box (no entry), whose choice shows only in its list;
SetSelect picks from the list that LibreOffice pops up in a window of its
own."""
import pytest

from desktop_programs import Office
from form_app_helpers import wait_until
from gtk4_apps import Gtk4App
from test_office_menus import format_dialog
from test_qt_elements import qt_form_fixture
from widget_factory import widget_factory  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def gtk4():
    app = Gtk4App("gtk4_dropdown_app.py", "ComboBoxControl", "Nothing")
    yield app
    app.close()


qt5 = qt_form_fixture("--city")


@pytest.fixture(scope="module")
def writer():
    if not Office.installed("writer"):
        pytest.skip("LibreOffice Writer's own windows need libreoffice-writer and libreoffice-gtk3")
    office = Office("writer")
    try:
        # The office shows its document before it has filled its tool bars.
        assert formatting_bar().ComboBoxControl().Exists(180), "no Writer tool bar with its boxes"
        yield formatting_bar()
    finally:
        office.close()


def formatting_bar():
    return uia.WindowControl(searchDepth=1, SubName="LibreOffice Writer").ToolBarControl(Name="Formatting")


@pytest.mark.parametrize("program, find, value, selected", [
    ("widget_factory", lambda p: p.window.ComboBoxControl(Name="Middle"), "Middle", "Middle"),
    ("widget_factory", lambda p: p.window.ComboBoxControl(foundIndex=1), "comboboxentry", "comboboxentry"),
    ("gtk4", lambda p: p.window.ComboBoxControl(Name="Base"), "Octal", "Octal"),
    # GTK's placeholder for no choice is no choice: the name follows.
    ("gtk4", lambda p: p.window.ComboBoxControl(Name="Nothing"), "", "Nothing"),
    ("qt5", lambda p: p.window.ComboBoxControl(foundIndex=1), "Red", "Red"),
    ("qt5", lambda p: p.window.ComboBoxControl(foundIndex=2), "Bergen", "Bergen"),
    # The paragraph style box, whose combo box LibreOffice hides, and the entry it shows in its place.
    ("writer", lambda bar: bar.ComboBoxControl(), "Default Paragraph Style", "Default Paragraph Style"),
], ids=["gtk3 texts", "gtk3 with an entry", "gtk4 drop-down", "gtk4 without a choice", "qt5", "qt5 editable",
        "libreoffice"])
def test_a_combo_box_reads_as_its_choice(qv, request, program, find, value, selected):
    combo = find(request.getfixturevalue(program))
    assert qv.WinElement.GetValue(combo, "value", **QUICK) == value
    assert qv.WinElement.GetSelect(combo, **QUICK) == selected


@pytest.mark.parametrize("option, mode, selected", [
    ("Heading 1", "text", "Heading 1"),
    # The list that the call opened is closed again, the choice kept.
    ("Purple", "text", None),
    ("Default Paragraph Style", "text", "Default Paragraph Style"),
    # The fourth choice, below the separator that the list shows under "Clear formatting".
    (3, "index", "Title"),
    (40, "index", None),
])
def test_set_select_picks_a_choice_of_libreoffices_box_from_the_list_it_pops_up(qv, writer, option, mode, selected):
    """LibreOffice's box opens by its own button a list of its own, in a window of its own; the combo box it hides
    holds an empty list."""
    combo = writer.ComboBoxControl()
    before = qv.WinElement.GetSelect(combo, **QUICK)
    assert qv.WinElement.SetSelect(combo, option, mode, **QUICK) is None
    assert combo.GetExpandCollapsePattern().ExpandCollapseState == 0
    assert qv.WinElement.GetSelect(combo, **QUICK) == (selected or before)


@pytest.fixture(scope="module")
def paragraph(qv, writer):
    """Format > Paragraph's dialog, on the page of its line spacing, opened with the pointer as a person does."""
    with format_dialog(qv, writer.GetTopLevelControl(), "Paragraph...",
                       lambda dialog: dialog.PaneControl(Name="Line Spacing")) as dialog:
        yield dialog


def focused_id():
    focused = uia.GetFocusedControl()
    return focused and focused.GetRuntimeId()


@pytest.mark.parametrize("option, mode, selected", [
    ("Double", "text", "Double"),
    (4, "index", "Proportional"),
    # No such choice: the list is closed again and the choice kept.
    ("Triple", "text", "Proportional"),
    ("Single", "text", "Single"),
])
def test_get_select_reads_the_choice_of_a_libreoffice_list_box_from_its_list(qv, paragraph, option, mode, selected):
    """A list box of LibreOffice's (no entry) tells its choice only in the list it pops up: GetSelect opens that
    list, reads its selected row and closes it again, the choice and the keyboard focus left as they were."""
    combo = paragraph.PaneControl(Name="Line Spacing").ComboBoxControl()
    assert qv.WinElement.SetSelect(combo, option, mode, **QUICK) is None
    assert qv.WinElement.GetSelect(combo, **QUICK) == selected
    # The focus elsewhere in the dialog, where GetSelect must leave it.
    qv.WinMouse.Action(paragraph.PaneControl(Name="Indent").SpinnerControl(), **QUICK)
    focus = focused_id()
    for read in range(2):
        assert qv.WinElement.GetSelect(combo, **QUICK) == selected, read
        assert combo.GetExpandCollapsePattern().ExpandCollapseState == 0
        assert combo.GetShownList() is None
        assert focused_id() == focus


def test_get_select_reads_an_open_libreoffice_list_box_and_leaves_it_open(qv, paragraph):
    combo = paragraph.PaneControl(Name="Line Spacing").ComboBoxControl()
    qv.WinElement.SetSelect(combo, "1.5 Lines", **QUICK)
    combo.GetExpandCollapsePattern().Expand()
    try:
        assert qv.WinElement.GetSelect(combo, **QUICK) == "1.5 Lines"
        assert combo.GetExpandCollapsePattern().ExpandCollapseState == 1
    finally:
        combo.GetExpandCollapsePattern().Collapse()
    assert qv.WinElement.GetSelect(combo, **QUICK) == "1.5 Lines"


def test_get_select_of_a_libreoffice_list_box_that_cannot_open_raises(qv, paragraph):
    # The "Last line" box of the Alignment page: not shown while another page is, and disabled but for justified
    # text. Its list opens in neither case.
    last_line = paragraph.PaneControl(Name="Options").ComboBoxControl()
    with pytest.raises(TypeError, match="the choice of this list box cannot be read: .* does not show"):
        qv.WinElement.GetSelect(last_line, **QUICK)
    assert qv.WinElement.GetSelect(last_line, continueOnError=True, **QUICK) is None
    page = paragraph.TabItemControl(Name="Alignment").GetSelectionItemPattern()
    page.Select()
    try:
        assert wait_until(lambda: page.IsSelected, 20)
        with pytest.raises(TypeError, match="the choice of this list box cannot be read: .* is disabled"):
            qv.WinElement.GetSelect(last_line, **QUICK)
    finally:
        paragraph.TabItemControl(Name="Indents & Spacing").GetSelectionItemPattern().Select()


@pytest.mark.parametrize("option, mode, selected", [
    ("1.5 Lines", "text", "1.5 Lines"),
    # No such choice: the list is closed again and the choice kept.
    ("Triple", "text", "1.5 Lines"),
    (0, "index", "Single"),
])
def test_a_libreoffice_list_boxs_button_stands_for_its_box(qv, paragraph, option, mode, selected):
    """What shows of the box is a button without a name beside the combo box that LibreOffice hides (0 by 0): a
    picker gives that button. SetSelect and GetSelect on it act on the box whose list it opens, and the list is
    closed again, so that the script's next click lands in the dialog."""
    spacing = paragraph.PaneControl(Name="Line Spacing")
    combo, button = spacing.ComboBoxControl(), spacing.ButtonControl()
    assert qv.WinElement.SetSelect(button, option, mode, **QUICK) is None
    assert combo.GetShownList() is None
    assert qv.WinElement.GetSelect(button, **QUICK) == selected
    assert qv.WinElement.GetSelect(combo, **QUICK) == selected
    assert combo.GetShownList() is None
