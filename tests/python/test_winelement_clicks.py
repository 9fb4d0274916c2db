"""The element commands that click: SetCheck when the toggle action does not
do it, and SetSelect on lists, on Qt's views of rows in details mode and on
combo boxes, one of whose open menu shows a few of its many choices, a
Swing combo box, whose list shows its choices as labels, and a GTK 4
drop-down, whose button pops its list, and GTK 2's option menu and combo
boxes, and libadwaita's combo row, which a press opens (GNOME Calculator's
Preferences among them); a combo box (GTK 3, Qt 5, Qt 6, Swing, GTK 4, GTK 2,
libadwaita) opened for a choice it does not hold is closed again, a choice
that its program puts back a moment after the click (GTK 3, Qt 5) is
refused, and a row of a list that its program hides (Qt 5, GTK 3) is
refused unselected."""
import os
import queue
import subprocess
import threading
import uuid

import pytest

from conftest import PYTHON, REPO, end_app
from desktop_programs import DesktopProgram, calculator  # noqa: F401
from form_app_helpers import FormApp, fresh_form, wait_until  # noqa: F401
from gtk2_apps import gtk2, gtk2_combo_build  # noqa: F401
from logged_apps import LoggedApp
from test_grabbed_pointer import LoggedProgram, swing_form
from test_qt_elements import qt_form_fixture
from qvrpa import uiautomation as uia

COMBO_APP = os.path.join(REPO, "tests", "apps", "combo_app.py")

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


def test_a_check_box_that_stays_unchecked_is_reported(WinElement, fresh_form):
    locked = fresh_form.widget("locked_check", "CheckBoxControl")
    with pytest.raises(ValueError) as raised:
        WinElement.SetCheck(locked, True, **QUICK)
    assert str(raised.value) == "CheckBoxControl is not True"
    assert WinElement.SetCheck(locked, True, continueOnError=True, **QUICK) is None
    # Unchecking what is unchecked needs nothing.
    assert WinElement.SetCheck(locked, False, **QUICK) is True


@pytest.mark.parametrize("simulate_type", ["simulate", "message"])
@pytest.mark.parametrize("option, mode, expected", [("Beta", "text", "Beta"), (2, "index", "Gamma")])
def test_set_select_in_a_list(WinElement, fresh_form, simulate_type, option, mode, expected):
    items = fresh_form.widget("items_list", "ListControl")
    assert WinElement.SetSelect(items, option, mode, simulateType=simulate_type, **QUICK) is None
    assert wait_until(lambda: WinElement.GetSelect(items, **QUICK) == expected)


@pytest.mark.parametrize("simulate_type", ["simulate", "message"])
def test_set_select_in_the_combo_box(WinElement, fresh_form, simulate_type):
    combo = fresh_form.widget_target("colour_combo", "ComboBoxControl")
    assert WinElement.SetSelect(combo, "Blue", simulateType=simulate_type, **QUICK) is None
    assert wait_until(lambda: WinElement.GetSelect(combo, **QUICK) == "Blue")
    # The list closed again with the click on its item.
    combo_control = fresh_form.widget("colour_combo", "ComboBoxControl")
    assert wait_until(lambda: combo_control.GetExpandCollapsePattern().ExpandCollapseState == 0)
    assert WinElement.SetSelect(combo, 1, "index", simulateType=simulate_type, **QUICK) is None
    assert wait_until(lambda: WinElement.GetSelect(combo, **QUICK) == "Green")


@pytest.fixture
def choices():
    """tests/apps/combo_app.py at the top of the screen: its combo box, and the changes it reports."""
    title = "choices " + uuid.uuid4().hex[:8]
    process = subprocess.Popen([PYTHON, COMBO_APP, "--title", title, "--y", "0"], stdout=subprocess.PIPE,
                               text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        changes = queue.Queue()
        threading.Thread(target=lambda: [changes.put(line.strip()) for line in process.stdout], daemon=True).start()
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        yield window.ComboBoxControl(AutomationId="choices"), changes
    finally:
        end_app(process)


def test_set_select_scrolls_a_choice_the_open_menu_does_not_show_into_it(WinElement, choices):
    """GTK opens the menu with the chosen item over the box: "choice02" lies above the screen then, and once it
    is chosen, "choice70" lies below the screen."""
    combo, changes = choices
    for choice in ("choice02", "choice70"):
        assert WinElement.SetSelect(combo, choice, **QUICK) is None
        assert changes.get(timeout=5) == "changed " + choice
        assert WinElement.GetSelect(combo, **QUICK) == choice
        # The click on the item closed the menu.
        assert wait_until(lambda: combo.GetExpandCollapsePattern().ExpandCollapseState == 0)
    # A click that cannot be made (beside the screen) raises before the choice is made, and closes the menu it
    # opened.
    with pytest.raises(ValueError, match="lies off its screen"):
        WinElement.SetSelect(combo, "choice05", cursorOffsetX=5000, **QUICK)
    assert wait_until(lambda: combo.GetExpandCollapsePattern().ExpandCollapseState == 0)
    assert WinElement.GetSelect(combo, **QUICK) == "choice70"
    assert changes.empty()


@pytest.fixture(params=["tree", "table"])
def details_view(request):
    """tests/apps/qt_details_app.py: a Qt 5 file list in details mode, a tree view or a table view, which exports
    a Table and no Selection; "bericht.txt" is its third row, "scan-040.pdf" lies below its view."""
    app = LoggedApp("qt_details_app.py", *(["--table"] if request.param == "table" else []))
    try:
        view = app.window.Control(Name="Files")
        assert view.Exists(30)
        yield app, view
    finally:
        app.close()


@pytest.mark.parametrize("option, mode, expected", [
    ("bericht.txt", "text", "bericht.txt"),
    ("scan-040.pdf", "text", "scan-040.pdf"),
    # The header "Name" is item 0, as a list view's header is.
    (3, "index", "bericht.txt"),
])
def test_set_select_clicks_the_row_that_matched_in_a_qt_details_view(WinElement, details_view, option, mode,
                                                                      expected):
    app, view = details_view
    assert WinElement.SetSelect(view, option, mode, **QUICK) is None
    # The program's own word: the row that the click made current, and the only one.
    assert app.said()[-1] == "selected " + expected
    assert WinElement.GetSelect(view, **QUICK) == expected


qt_form = qt_form_fixture(scope="function")


# "Fruits" with 40 rows more, most of them below its view, and "Hidden" last, which it shows nowhere.
qt_long_form = qt_form_fixture("--rows", "40", scope="function")


@pytest.fixture
def hidden_row_form():
    """The GTK 3 form whose list "items_list" holds a row "Hidden" that the window never shows."""
    app = FormApp(args=["--hidden-row"])
    yield app
    app.close()


@pytest.mark.parametrize("program, find, shown, scrolled_out", [
    ("qt_long_form", lambda form: form.window.ListControl(Name="Fruits"), "Banana", "row0030"),
    ("hidden_row_form", lambda form: form.widget("items_list", "ListControl"), "Beta", None),
], ids=["qt5", "gtk3"])
def test_set_select_of_a_row_its_program_hides_raises_with_the_selection_kept(WinElement, request, program, find,
                                                                              shown, scrolled_out):
    form = request.getfixturevalue(program)
    rows = find(form)
    # A row below the view is brought into it and selected; one that shows is selected where it is.
    for name in filter(None, (scrolled_out, shown)):
        assert WinElement.SetSelect(rows, name, **QUICK) is None
        assert wait_until(lambda: WinElement.GetSelect(rows, **QUICK) == name), name
    # No click reaches a row that its program shows nowhere: the call raises before it selects the row.
    with pytest.raises(ValueError, match='"Hidden" .*is placed nowhere on the screen'):
        WinElement.SetSelect(rows, "Hidden", **QUICK)
    assert WinElement.GetSelect(rows, **QUICK) == shown


def gtk3_apply_lands(qv, form):
    qv.WinMouse.Action(form.widget("apply_button", "ButtonControl"), **QUICK)
    status = form.widget("status_label", "TextControl")
    return wait_until(lambda: status.Name == "applied 1")


def qt5_apply_lands(qv, form):
    qv.WinMouse.Action(form.window.ButtonControl(Name="Apply"), **QUICK)
    return form.lines.get(timeout=5) == "clicked"


@pytest.fixture
def swing(tmp_path):
    title = "swing choices " + uuid.uuid4().hex[:8]
    form = LoggedProgram(swing_form(tmp_path, title), title)
    yield form
    form.close()


@pytest.fixture
def swing_own_window(tmp_path):
    """The Swing form packed round its widgets: its combo box's open list does not fit inside the frame, and Swing
    shows it in an X window of its own, whose items its bridge reports where they show, and the list itself where
    the combo box lies."""
    title = "swing own window " + uuid.uuid4().hex[:8]
    form = LoggedProgram(swing_form(tmp_path, title, "packed"), title)
    yield form
    form.close()


@pytest.fixture
def qt6():
    with DesktopProgram("qt6ct") as program:
        yield program


def qt6_apply_lands(qv, program):
    # Its settings are written as Apply is pressed.
    settings = os.path.join(program.folder, "xdg_config_home", "qt6ct", "qt6ct.conf")
    assert not os.path.exists(settings)
    qv.WinMouse.Action(program.window.ButtonControl(Name="Apply"), **QUICK)
    return wait_until(lambda: os.path.exists(settings))


def swing_menu_lands(qv, form):
    qv.WinMouse.Action(form.window.MenuItemControl(Name="File"), **QUICK)
    return form.said("shown File")


def gtk2_apply_lands(qv, program):
    qv.WinMouse.Action(program.window.ButtonControl(Name="Apply"), **QUICK)
    return program.said("clicked")


def gtk4_drop_downs(*options, shown="Base"):
    """tests/apps/gtk4_dropdown_app.py: "Base" has "Octal" chosen; its list pops over the window."""
    title = "gtk4 choices " + uuid.uuid4().hex[:8]
    # GTK 4 joins the accessibility registry once a look at the desktop starts it.
    uia.GetRootControl().GetChildren()
    program = LoggedProgram([PYTHON, os.path.join(REPO, "tests", "apps", "gtk4_dropdown_app.py"), "--title", title,
                             *options], title)
    try:
        assert program.window.ComboBoxControl(Name=shown).Exists(30)
        yield program
    finally:
        program.close()


@pytest.fixture
def gtk4():
    yield from gtk4_drop_downs()


@pytest.fixture
def gtk4_long():
    """Its lists longer than their popovers: "Items" of forty, "Item 02" chosen, and "Country" of thirty, "Albania"
    chosen, with its search entry."""
    yield from gtk4_drop_downs("--long", shown="Items")


@pytest.fixture
def gtk4_late():
    """Each list shows 2.5 s after its button was pressed, as a loaded program's does."""
    yield from gtk4_drop_downs("--late-list", "2500")


def gtk4_other_drop_down_opens(qv, program):
    # A list left open would take this click and close, and the other one would not open.
    other = program.window.ComboBoxControl(Name="Nothing")
    qv.WinMouse.Action(other, **QUICK)
    opened = wait_until(lambda: other.GetExpandCollapsePattern().ExpandCollapseState == 1)
    other.GetExpandCollapsePattern().Collapse(waitTime=0)
    return opened


@pytest.fixture
def adw():
    """tests/apps/adw_combo_row_app.py: libadwaita's combo rows "Angle units" ("Degrees" chosen) and "Word size"."""
    title = "adw rows " + uuid.uuid4().hex[:8]
    # GTK 4 joins the accessibility registry once a look at the desktop starts it.
    uia.GetRootControl().GetChildren()
    program = LoggedProgram([PYTHON, os.path.join(REPO, "tests", "apps", "adw_combo_row_app.py"), "--title", title],
                            title)
    try:
        assert program.window.ComboBoxControl(Name="Angle units").Exists(30)
        yield program
    finally:
        program.close()


def adw_other_row_opens(qv, program):
    # A popover left open would take this press and close, and the other row's would not open.
    word = program.window.ComboBoxControl(Name="Word size")
    qv.WinMouse.Action(word, **QUICK)
    shown = word.GetPopoverList()
    if shown is None:
        return False
    qv.WinMouse.Action(shown.ListItemControl(Name="8 bits"), **QUICK)
    return program.said("selected 8 bits")


@pytest.mark.parametrize("program, combo, first, apply_lands", [
    ("fresh_form", lambda form: form.widget("colour_combo", "ComboBoxControl"), "Red", gtk3_apply_lands),
    ("qt_form", lambda form: form.window.ComboBoxControl(), "Red", qt5_apply_lands),
    ("qt6", lambda program: program.window.ComboBoxControl(), "Fusion", qt6_apply_lands),
    # Its list drawn inside its frame, its choices labels.
    ("swing", lambda form: form.window.ComboBoxControl(), "Germany", swing_menu_lands),
    # No action of its own: its button pops the list.
    ("gtk4", lambda program: program.window.ComboBoxControl(Name="Base"), "Octal", gtk4_other_drop_down_opens),
    ("gtk4_late", lambda program: program.window.ComboBoxControl(Name="Base"), "Octal", gtk4_other_drop_down_opens),
    # Its own action only opens its list.
    ("gtk2", lambda program: program.window.ComboBoxControl(Name="Protocol"), "Bonjour", gtk2_apply_lands),
    ("gtk2", lambda program: program.window.ComboBoxControl(Name="Network"), "Bonjour", gtk2_apply_lands),
    ("gtk2", lambda program: program.window.ComboBoxControl(Name="Colour"), "Red", gtk2_apply_lands),
    # Neither an action nor a button: a press opens it.
    ("adw", lambda program: program.window.ComboBoxControl(Name="Angle units"), "Degrees", adw_other_row_opens),
], ids=["gtk3", "qt5", "qt6", "swing", "gtk4", "gtk4 late", "gtk2 option menu", "gtk2 pictures", "gtk2 texts",
        "adw"])
@pytest.mark.parametrize("option, mode", [("Purple", "text"), (7, "index")])
def test_set_select_of_a_missing_option_leaves_the_combo_box_closed(qv, WinElement, request, program, combo, first,
                                                                      apply_lands, option, mode):
    form = request.getfixturevalue(program)
    box = combo(form)
    assert WinElement.SetSelect(box, option, mode, **QUICK) is None
    # Closed as it was found, its choice kept, and the script's next click lands in the window.
    assert box.GetExpandCollapsePattern().ExpandCollapseState == 0
    assert WinElement.GetSelect(box, **QUICK) == first
    assert apply_lands(qv, form)


@pytest.mark.parametrize("program, find, target, choices", [
    # Its choices labels in a list drawn inside its frame.
    ("swing", lambda form: form.window.ComboBoxControl(), None, ["Germany", "Spain", "France", "Italy"]),
    # The same list in a window of its own, below the frame.
    ("swing_own_window", lambda form: form.window.ComboBoxControl(), None, ["Germany", "Spain", "France", "Italy"]),
    # Its choices unnamed items, each a box of a label and an icon, in a list that pops over the window.
    ("gtk4", lambda program: program.window.ComboBoxControl(Name="Base"), None,
     ["Binary", "Octal", "Decimal", "Hexadecimal"]),
    ("gtk4_late", lambda program: program.window.ComboBoxControl(Name="Base"), None,
     ["Binary", "Octal", "Decimal", "Hexadecimal"]),
    # The button that pops the list stands for its drop-down: the popover is no child of the button.
    ("gtk4", lambda program: program.window.ComboBoxControl(Name="Base"),
     lambda box: box.ButtonControl(searchDepth=1), ["Binary", "Octal", "Decimal", "Hexadecimal"]),
    # Its choices items of a picture and a label, the chosen one's lent to the menu's button.
    ("gtk2", lambda program: program.window.ComboBoxControl(Name="Protocol"), None,
     ["Bonjour", "Gadu-Gadu", "IRC", "Zephyr"]),
    ("gtk2", lambda program: program.window.ComboBoxControl(Name="Network"), None,
     ["Bonjour", "Gadu-Gadu", "IRC", "Zephyr"]),
    ("gtk2", lambda program: program.window.ComboBoxControl(Name="Colour"), None, ["Red", "Green", "Blue", "Yellow"]),
], ids=["swing", "swing own window", "gtk4", "gtk4 late", "gtk4 button", "gtk2 option menu", "gtk2 pictures",
        "gtk2 texts"])
@pytest.mark.parametrize("position, mode", [(2, "text"), (3, "index")])
def test_set_select_picks_the_choice_that_matched(WinElement, request, program, find, target, choices, position,
                                                  mode):
    form = request.getfixturevalue(program)
    box = find(form)
    aimed = target(box) if target else box
    option = choices[position] if mode == "text" else position
    assert WinElement.SetSelect(aimed, option, mode, **QUICK) is None
    # The program's own word, and the list closed with the click on the choice.
    assert form.said("selected " + choices[position]), form.lines
    assert box.GetExpandCollapsePattern().ExpandCollapseState == 0
    assert WinElement.GetSelect(aimed, **QUICK) == choices[position]


def test_set_select_picks_each_choice_of_a_gtk4_drop_down_away_from_the_windows_corner(WinElement, gtk4):
    """GTK 4 counts a drop-down's list from the drop-down's own corner: each row is pressed where the list shows
    it, whatever lies above and beside the drop-down."""
    colour = gtk4.window.ComboBoxControl(Name="Colour")
    assert WinElement.GetSelect(colour, **QUICK) == "Red"
    for option, mode, name in [("Blue", "text", "Blue"), (1, "index", "Green"), ("Yellow", "text", "Yellow"),
                               (0, "index", "Red")]:
        assert WinElement.SetSelect(colour, option, mode, **QUICK) is None
        assert gtk4.said("selected " + name), (name, gtk4.lines)
        gtk4.lines.clear()
        assert WinElement.GetSelect(colour, **QUICK) == name


def test_set_select_raises_where_the_program_shows_another_choice_than_the_one_clicked(WinElement, gtk4):
    # The program takes "Purple" as "Blue": the choice read back after the press is another of the list's.
    colour = gtk4.window.ComboBoxControl(Name="Colour")
    assert WinElement.GetSelect(colour, **QUICK) == "Red"
    with pytest.raises(ValueError, match='the click sent for "Purple" selected "Blue" instead'):
        WinElement.SetSelect(colour, "Purple", **QUICK)
    assert gtk4.said("selected Purple") and gtk4.said("selected Blue"), gtk4.lines


def rows_held(box):
    """How many rows the open list of the box holds; None while its program drops some."""
    try:
        return len(box.ListControl().GetChildren())
    except LookupError:
        return None


def chosen_alone(program, name):
    """Whether the program chose `name`, and no other choice since its lines were cleared."""
    return program.said("selected " + name) and program.lines == ["selected " + name]


def test_set_select_scrolls_a_gtk4_drop_down_to_each_choice_beyond_its_first_view(WinElement, gtk4_long):
    """GTK 4 keeps a row that its list has not shown yet in the list's corner, and one that it showed before where
    it showed last, while the list shows other rows there: each choice is pressed where the list shows it once the
    wheel has brought it into view, the first one beyond the list's first view, the others after a scroll."""
    items = gtk4_long.window.ComboBoxControl(Name="Items")
    for option, mode, name in [("Item 20", "text", "Item 20"), ("Item 39", "text", "Item 39"),
                               (3, "index", "Item 03"), ("Item 21", "text", "Item 21")]:
        assert WinElement.SetSelect(items, option, mode, **QUICK) is None
        assert chosen_alone(gtk4_long, name), (name, gtk4_long.lines)
        gtk4_long.lines.clear()
        assert WinElement.GetSelect(items, **QUICK) == name


@pytest.mark.parametrize("typed, picked, option", [
    # Chosen by its search entry: the list of every country shows next, that row kept where it showed alone.
    ("Pe", "Peru", "Hungary"),
    # Text left in the entry of the open list hides the other countries.
    ("Sp", None, "Oman"),
], ids=["after a search", "with its text left"])
def test_set_select_finds_a_choice_of_a_gtk4_drop_down_that_a_search_hid(qv, WinElement, gtk4_long, typed, picked,
                                                                          option):
    country = gtk4_long.window.ComboBoxControl(Name="Country")
    # A person opens the list and types into its search entry, then clicks the row left, or leaves the list open.
    qv.WinMouse.Action(country, **QUICK)
    qv.WinKeyboard.InputText(country.EditControl(), typed, **QUICK)
    # GTK filters the rows a moment after the typing.
    assert wait_until(lambda: rows_held(country) == 1)
    if picked:
        qv.WinMouse.Action(country.ListControl().GetFirstChildControl(), **QUICK)
        assert chosen_alone(gtk4_long, picked), gtk4_long.lines
        gtk4_long.lines.clear()
    assert WinElement.SetSelect(country, option, **QUICK) is None
    assert chosen_alone(gtk4_long, option), gtk4_long.lines
    assert WinElement.GetSelect(country, **QUICK) == option


def test_a_gtk4_drop_down_choice_the_wheel_cannot_bring_into_view_is_refused_unpressed(WinElement, gtk4_long):
    """While a person holds Ctrl, the wheel would zoom rather than scroll: the row beyond the list's first view is
    refused, rather than pressed where its list shows another, and the choice stays."""
    items = gtk4_long.window.ComboBoxControl(Name="Items")
    subprocess.run(["xdotool", "keydown", "ctrl"], check=True)
    try:
        with pytest.raises(ValueError, match='"Item 20".* does not show it there'):
            WinElement.SetSelect(items, "Item 20", **QUICK)
    finally:
        subprocess.run(["xdotool", "keyup", "ctrl"], check=True)
    assert items.GetExpandCollapsePattern().ExpandCollapseState == 0
    assert WinElement.GetSelect(items, **QUICK) == "Item 02"
    assert gtk4_long.lines == []


def test_set_select_picks_a_gtk4_combo_box_choice_by_its_place(WinElement, gtk4):
    """GTK 4's older combo box opens by the button it holds in a box of its own, and lists its choices in a
    popover, each a cell of no text."""
    fruit = gtk4.window.ComboBoxControl(Name="Fruit")
    for index, name in [(2, "Cherry"), (0, "Apple"), (3, "Damson")]:
        assert WinElement.SetSelect(fruit, index, "index", **QUICK) is None
        assert gtk4.said("selected " + name), (name, gtk4.lines)
        assert fruit.GetExpandCollapsePattern().ExpandCollapseState == 0


def test_a_gtk4_combo_box_refuses_to_tell_its_choices_by_text(WinElement, gtk4):
    """Its toolkit exports no text of the cells that show its choice and its choices: a choice by text, and a
    read of its choice, raise rather than answer its label or nothing."""
    fruit = gtk4.window.ComboBoxControl(Name="Fruit")
    with pytest.raises(TypeError, match="choose one by index"):
        WinElement.SetSelect(fruit, "Cherry", **QUICK)
    with pytest.raises(TypeError, match="the choice of this combo box cannot be read"):
        WinElement.GetSelect(fruit, **QUICK)
    assert fruit.GetExpandCollapsePattern().ExpandCollapseState == 0


@pytest.mark.parametrize("option, mode, chosen", [("Radians", "text", "Radians"), (2, "index", "Gradians"),
                                                 ("Radians", "value", "Radians")])
def test_set_select_opens_a_libadwaita_combo_row_by_a_press(WinElement, adw, option, mode, chosen):
    """libadwaita's combo row has neither an action nor a button: a press opens it, and its choices show in a
    popover, past the list that shows its choice in place."""
    angle = adw.window.ComboBoxControl(Name="Angle units")
    assert WinElement.SetSelect(angle, option, mode, **QUICK) is None
    assert adw.said("selected " + chosen), adw.lines
    assert WinElement.GetSelect(angle, **QUICK) == chosen


def test_a_libadwaita_combo_row_refuses_a_sent_click(WinElement, adw):
    """A sent click runs an action of the row where GTK takes no sent events, and it has none to open it."""
    angle = adw.window.ComboBoxControl(Name="Angle units")
    with pytest.raises(TypeError, match=r"opens its list only to a real press.*use real input \(simulate\)"):
        WinElement.SetSelect(angle, "Radians", simulateType="message", **QUICK)
    assert WinElement.GetSelect(angle, **QUICK) == "Degrees"
    assert adw.lines == []


def preferences_of(qv, calculator):
    """GNOME Calculator's Preferences, opened from its main menu, the second menu button of its header bar."""
    menu = calculator.window.PaneControl(Name="AdwGizmo", foundIndex=2).ButtonControl(
        Name="GtkMenuButton", searchDepth=3, foundIndex=2)
    qv.WinMouse.Action(menu, **QUICK)
    qv.WinMouse.Action(calculator.window.Control(Name="Preferences"), **QUICK)
    preferences = uia.WindowControl(searchDepth=1, Name="Preferences")
    assert preferences.ComboBoxControl(Name="Angle units").Exists(30)
    return preferences


def test_set_select_picks_choices_of_a_libadwaita_settings_page(qv, WinElement, calculator):
    preferences = preferences_of(qv, calculator)
    for row, option, mode, chosen in [("Angle units", "Radians", "text", "Radians"),
                                      ("Word size", 2, "index", "32-bit"),
                                      ("Exchange rate refresh interval", "Never", "value", "Never")]:
        box = preferences.ComboBoxControl(Name=row)
        assert WinElement.SetSelect(box, option, mode, **QUICK) is None
        assert WinElement.GetSelect(box, **QUICK) == chosen, row


@pytest.mark.parametrize("app, options, find, said, choices", [
    # Its program puts its first choice back a moment after its menu closed on "choice02", as an idle callback
    # comes on a busy machine.
    ("combo_app.py", ["--choices", "4", "--checked", "choice02"],
     lambda window: window.ComboBoxControl(AutomationId="choices"), "changed %s", ("choice01", "choice02", "choice00")),
    # From a zero-time timer, once Blue is chosen. Qt names the box after the colour it shows, and marks in its list
    # the colour chosen there last.
    ("qt_form_app.py", ["--checked-colour"], lambda window: window.ComboBoxControl(), "changed colour %s",
     ("Green", "Blue", "Red")),
], ids=["gtk3", "qt5"])
@pytest.mark.parametrize("simulate_type", ["simulate", "message"])
def test_set_select_raises_where_the_program_puts_its_old_choice_back_a_moment_later(WinElement, app, options, find,
                                                                                   said, choices, simulate_type):
    kept, refused, first = choices
    program = LoggedApp(app, *options)
    try:
        box = find(program.window)
        assert WinElement.SetSelect(box, kept, simulateType=simulate_type, **QUICK) is None
        assert program.said() == [said % kept]
        with pytest.raises(ValueError, match='the click sent for "%s" selected "%s" instead' % (refused, first)):
            WinElement.SetSelect(box, refused, simulateType=simulate_type, **QUICK)
        assert program.said()[-2:] == [said % refused, said % first]
        assert WinElement.GetSelect(box, **QUICK) == first
    finally:
        program.close()


@pytest.mark.parametrize("program", ["swing", "swing_own_window"])
def test_set_select_by_message_picks_a_swing_choice_where_its_list_shows(WinElement, request, program):
    """The click is sent to the window that shows the list, its own one too, not to the frame beneath it."""
    form = request.getfixturevalue(program)
    box = form.window.ComboBoxControl()
    for option in ("Italy", "Spain"):
        assert WinElement.SetSelect(box, option, simulateType="message", **QUICK) is None
        assert form.said("selected " + option), form.lines
        assert WinElement.GetSelect(box, **QUICK) == option


@pytest.fixture
def menu_button():
    """tests/apps/menu_button_app.py: a GTK 3 menu button, "Actions", that opens its menu by a click only."""
    title = "menu button " + uuid.uuid4().hex[:8]
    program = LoggedProgram([PYTHON, os.path.join(REPO, "tests", "apps", "menu_button_app.py"), "--title", title],
                            title)
    yield program
    program.close()


def test_set_select_closes_the_menu_its_click_opened_and_chose_nothing_from(qv, WinElement, menu_button):
    """The menu, which grabs the pointer and the keyboard, is closed again before the call returns: the script's
    next click lands in the window, not on the menu, which it would only close."""
    actions = menu_button.window.ButtonControl(Name="Actions")
    assert WinElement.SetSelect(actions, "Cut", **QUICK) is None
    assert wait_until(lambda: menu_button.lines[:2] == ["shown menu", "hidden menu"]), menu_button.lines
    qv.WinMouse.Action(menu_button.window.ButtonControl(Name="Apply"), **QUICK)
    assert menu_button.said("clicked")
