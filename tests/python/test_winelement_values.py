"""Reading and writing element texts on the form app's entries, text view,
spin button, slider, buttons and picture, the numbers of GTK 3's and
GTK 4's spin buttons as their programs read them, a number with its unit
in a field of LibreOffice Writer's, and one with a decimal comma in a Qt 5
field that writes its number so."""
import pytest

from form_app_helpers import form, fresh_form, wait_until  # noqa: F401
from logged_apps import LoggedApp
from test_combo_box_values import writer  # noqa: F401
from test_office_menus import format_dialog
from test_qt_elements import qt_form_fixture

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


@pytest.mark.parametrize("ident, kind, method, expected", [
    # The value first; the name is not consulted once there is one.
    ("readonly_entry", "EditControl", "auto", "fixed"),
    ("notes_view", "EditControl", "auto", "first line"),
    ("count_spin", "SpinnerControl", "auto", "3"),
    ("level_scale", "SliderControl", "auto", "2.5"),
    # No value: the name.
    ("help_button", "ButtonControl", "auto", "Help"),
    # No value and no name: the description.
    ("logo_image", "ImageControl", "auto", "Company logo"),
    # Nothing at all: the empty text.
    ("name_entry", "EditControl", "auto", ""),
    ("help_button", "ButtonControl", "name", "Help"),
    ("readonly_entry", "EditControl", "name", ""),
    ("readonly_entry", "EditControl", "value", "fixed"),
    ("help_button", "ButtonControl", "value", ""),
    ("logo_image", "ImageControl", "value", ""),
    ("help_button", "ButtonControl", "text", "Opens the manual"),
    ("readonly_entry", "EditControl", "text", ""),
    # The accessibility value stands in for a control class without a value pattern.
    ("count_spin", "Control", "value", "3"),
])
def test_get_value(WinElement, form, ident, kind, method, expected):
    assert WinElement.GetValue(form.widget(ident, kind), method, **QUICK) == expected


def test_set_value_and_read_it_back(WinElement, fresh_form):
    entry = fresh_form.widget_target("name_entry", "EditControl")
    for text in ("abc", "Ünïcode 中文", ""):
        assert WinElement.SetValue(entry, text, checkResultMethod="value", **QUICK) is None
        assert WinElement.GetValue(entry, "value", **QUICK) == text
    spin = fresh_form.widget("count_spin", "SpinnerControl")
    WinElement.SetValue(spin, "42", checkResultMethod="auto", **QUICK)
    assert WinElement.GetValue(spin, **QUICK) == "42"


@pytest.mark.parametrize("ident, kind, value, found", [
    ("count_spin", "SpinnerControl", "42", "target"),
    # The control that FindElementByQv gives for such a target.
    ("count_spin", "SpinnerControl", "42", "control"),
    ("level_scale", "SliderControl", "7.5", "target"),
])
def test_set_value_of_a_match_of_any_type(qv, WinElement, fresh_form, ident, kind, value, found):
    """Control(...) matches any type: the value goes in through the element's own type."""
    target = fresh_form.widget_target(ident)
    if found == "control":
        target = qv.WinElement.FindElementByQv(target, **QUICK)
    assert WinElement.SetValue(target, value, **QUICK) is None
    assert fresh_form.widget(ident, kind).GetValuePattern().Value == value


def test_set_value_without_a_value_pattern_changes_nothing(WinElement, form):
    button = form.widget("help_button", "ButtonControl")
    assert WinElement.SetValue(button, "Other", **QUICK) is None
    assert WinElement.GetValue(button, **QUICK) == "Help"


qt_fields = qt_form_fixture("--short", "--caption")


@pytest.mark.parametrize("program, find", [
    ("form", lambda app: app.widget("status_label", "TextControl")),
    # Qt exports its label without a Text interface, READ_ONLY, its text as its name.
    ("qt_fields", lambda app: app.window.TextControl(Name="Old caption")),
], ids=["gtk3", "qt5"])
def test_set_value_of_a_text_that_cannot_be_set_raises(WinElement, request, program, find):
    # A label's text is read-only: a call that returns would say it was set.
    label = find(request.getfixturevalue(program))
    before = WinElement.GetValue(label, "value", **QUICK)
    assert before != ""
    with pytest.raises(TypeError, match="the element is read-only"):
        WinElement.SetValue(label, "new caption", **QUICK)
    assert WinElement.GetValue(label, "value", **QUICK) == before


def test_a_value_that_did_not_stick_is_reported(WinElement, fresh_form):
    slider = fresh_form.widget("level_scale", "SliderControl")
    # The slider keeps to its range: 500 becomes 10.
    with pytest.raises(Exception) as raised:
        WinElement.SetValue(slider, "500", checkResultMethod="value", **QUICK)
    assert type(raised.value) is Exception
    assert str(raised.value) == "failed to set value, current value is <10>, it should be <500>"
    assert WinElement.SetValue(slider, "700", checkResultMethod="value", continueOnError=True, **QUICK) is None


@pytest.mark.parametrize("toolkit", ["gtk3", "qt5"])
def test_a_field_that_cuts_the_text_to_its_length_fails_only_the_read_back(WinElement, request, toolkit):
    field = {
        "gtk3": lambda: request.getfixturevalue("fresh_form").widget("short_entry", "EditControl"),
        "qt5": lambda: request.getfixturevalue("qt_fields").window.EditControl(Name="Short"),
    }[toolkit]()
    # It holds "abc" and keeps the first three characters of what it is given: the same text again, taken under
    # its own rule. Unasked, no read-back tells it apart from a write that changed the text.
    assert WinElement.SetValue(field, "abcdef", **QUICK) is None
    assert WinElement.GetValue(field, "value", **QUICK) == "abc"
    with pytest.raises(Exception) as raised:
        WinElement.SetValue(field, "abcdef", checkResultMethod="value", **QUICK)
    assert type(raised.value) is Exception
    assert str(raised.value) == "failed to set value, current value is <abc>, it should be <abcdef>"
    assert WinElement.SetValue(field, "abcdef", checkResultMethod="auto", continueOnError=True, **QUICK) is None


def test_a_password_is_kept_out_of_the_failure_text(WinElement, fresh_form):
    password = fresh_form.widget("password_entry", "EditControl")
    secret = "s3cret-Pa55"
    # The entry shows bullets, never the text: the read-back can't match.
    with pytest.raises(Exception) as raised:
        WinElement.SetValue(password, secret, checkResultMethod="value", **QUICK)
    assert raised.value.args == ("failed to set value of the password field",)
    assert WinElement.GetValue(password, "value", **QUICK) == "\u25cf" * len(secret)
    # Only a password field is spared its texts; a plain entry is not one.
    assert password.IsPassword and not fresh_form.widget("name_entry", "EditControl").IsPassword


def test_a_read_only_entry_refuses_the_write(WinElement, form):
    readonly = form.widget("readonly_entry", "EditControl")
    with pytest.raises(TypeError):
        WinElement.SetValue(readonly, "changed", **QUICK)
    assert WinElement.SetValue(readonly, "changed", continueOnError=True, **QUICK) is None
    assert WinElement.GetValue(readonly, **QUICK) == "fixed"


@pytest.mark.parametrize("app, spin, word", [
    ("value_app.py", lambda window: window.SpinnerControl(AutomationId="count_spin"), "count"),
    ("gtk4_spin_app.py", lambda window: window.SpinnerControl(Name="Margin"), "margin"),
], ids=["gtk3", "gtk4"])
def test_set_value_of_a_spin_button_sets_the_number_its_program_reads(WinElement, app, spin, word):
    program = LoggedApp(app)
    try:
        button = spin(program.window)
        assert button.Exists(30)
        # The program's own value, from its value-changed signal, not only the text the button shows.
        assert WinElement.SetValue(button, "72", checkResultMethod="value", **QUICK) is None
        assert program.said() == [word + " 72"]
        # A text that is no number is refused, and the number stays.
        with pytest.raises(ValueError, match="takes a number"):
            WinElement.SetValue(button, "88 pt", **QUICK)
        assert WinElement.GetValue(button, "value", **QUICK) == "72"
        WinElement.SetValue(button, "73.0", **QUICK)
        assert program.said() == [word + " 73"]
    finally:
        program.close()


def spin_showing(control, unit):
    """The first spin button below `control` whose text ends in the unit `unit`."""
    for child in control.GetChildren():
        if child.ControlTypeName == "SpinnerControl" and child.GetValuePattern().Value.endswith(unit):
            return child
        found = spin_showing(child, unit)
        if found:
            return found
    return None


@pytest.fixture(scope="module")
def character_spacing(qv, writer):  # noqa: F811
    """Format > Character's field of the spacing between characters, which shows its number in points ("0.0 pt"),
    opened with the pointer as a person does."""
    with format_dialog(qv, writer.GetTopLevelControl(), "Character...",
                       lambda dialog: dialog.TabItemControl(Name="Position")) as dialog:
        qv.WinMouse.Action(dialog.TabItemControl(Name="Position"), **QUICK)
        assert wait_until(lambda: spin_showing(dialog, " pt") is not None, 60)
        yield spin_showing(dialog, " pt")


@pytest.mark.parametrize("typed, shown", [
    # As a person types it: with the unit that the field shows, or without.
    ("14 pt", "14.0 pt"),
    ("2.5pt", "2.5 pt"),
    ("-3 PT", "-3.0 pt"),
    ("4", "4.0 pt"),
    # A unit that the field does not show, words, and a unit without its number: refused, the number kept.
    ("14 cm", None),
    ("fourteen", None),
    ("pt", None),
])
def test_a_number_field_that_shows_a_unit_takes_the_number_with_it(WinElement, character_spacing, typed, shown):
    before = WinElement.GetValue(character_spacing, "value", **QUICK)
    if shown is None:
        with pytest.raises(ValueError, match='the element takes a number, not "%s"' % typed):
            WinElement.SetValue(character_spacing, typed, **QUICK)
        assert WinElement.GetValue(character_spacing, "value", **QUICK) == before
    else:
        assert WinElement.SetValue(character_spacing, typed, **QUICK) is None
        assert WinElement.GetValue(character_spacing, "value", **QUICK) == shown


@pytest.fixture(scope="module")
def german_size():
    """tests/apps/qt_spin_app.py under a German locale: its field shows "12,00 pt"."""
    program = LoggedApp("qt_spin_app.py", env={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"})
    try:
        field = program.window.SpinnerControl(Name="Size")
        assert field.Exists(30)
        yield program, field
    finally:
        program.close()


@pytest.mark.parametrize("typed, number, shown", [
    # As a person types it into a field that writes a decimal comma.
    ("14,5 pt", "14.5", "14,50 pt"),
    ("16,25", "16.25", "16,25 pt"),
    ("2,500", "2.5", "2,50 pt"),
    # Not a number in either form: refused, the number kept. A point there parts thousands to Qt (a person's
    # "18.5" gives 18, "2.500" 25) and marks a fraction to other toolkits: refused too.
    ("14,5 cm", None, None),
    ("1,2,5", None, None),
    ("18.5 pt", None, None),
    ("2.500", None, None),
])
def test_a_number_field_takes_the_decimal_comma_it_shows(WinElement, german_size, typed, number, shown):
    program, field = german_size
    before = WinElement.GetValue(field, "value", **QUICK)
    if number is None:
        with pytest.raises(ValueError, match='the element takes a number, not "%s"' % typed):
            WinElement.SetValue(field, typed, **QUICK)
        assert WinElement.GetValue(field, "value", **QUICK) == before
    else:
        assert WinElement.SetValue(field, typed, **QUICK) is None
        assert program.said() == ["size " + number]
        assert WinElement.GetValue(field, "value", **QUICK) == shown


@pytest.mark.parametrize("lang, field, typed, number, refusal", [
    # A field that parts the thousands of its own number (1234) takes them parted so, as a person types them.
    ("en_US.UTF-8", "--whole", "2,500", "2500", None),
    ("en_US.UTF-8", "--decimals=0", "2,500", "2500", None),
    ("de_DE.UTF-8", "--whole", "2.500", "2500", None),
    ("de_DE.UTF-8", "--decimals=0", "2.500", "2500", None),
    # The other mark before three digits: its text shows no fraction to tell whether it parts thousands or marks
    # one (a person gets 2500 from one field and 2 from the other), so it is refused and the number kept.
    ("en_US.UTF-8", "--whole", "2.500", None, 'its text "1,234" does not tell whether "." parts thousands'),
    ("de_DE.UTF-8", "--decimals=0", "2,500", None, 'its text "1.234" does not tell whether "," parts thousands'),
    ("en_US.UTF-8", "--whole", "25,00", None, 'it parts thousands with "," before each three digits'),
], ids=["en-whole", "en-no-decimals", "de-whole", "de-no-decimals", "en-point", "de-comma", "en-misplaced"])
def test_a_number_field_takes_thousands_parted_as_it_parts_its_own(WinElement, lang, field, typed, number, refusal):
    program = LoggedApp("qt_spin_app.py", field, "--grouped", "--value=1234", "--maximum=100000", "--suffix=",
                        env={"LANG": lang, "LC_ALL": lang})
    try:
        size = program.window.SpinnerControl(Name="Size")
        assert size.Exists(30)
        shown = WinElement.GetValue(size, "value", **QUICK)
        assert shown in ("1,234", "1.234")
        if number is None:
            with pytest.raises(ValueError) as raised:
                WinElement.SetValue(size, typed, **QUICK)
            assert str(raised.value).startswith('the element takes a number, not "%s": %s' % (typed, refusal))
            assert WinElement.GetValue(size, "value", **QUICK) == shown
            assert program.said() == []
        else:
            assert WinElement.SetValue(size, typed, checkResultMethod="value", **QUICK) is None
            assert program.said() == ["size " + number]
    finally:
        program.close()
