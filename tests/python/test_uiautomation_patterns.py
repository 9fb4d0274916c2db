"""Pattern accessors: which classes have them, when they answer None, and
what the patterns do to the sample app's widgets."""
import pytest

from conftest import SampleApp
from qvrpa import uiautomation as uia
from uia_helpers import unique_title, wait_until, window_of

ACCESSORS = ("GetExpandCollapsePattern", "GetInvokePattern", "GetSelectionItemPattern",
             "GetSelectionPattern", "GetTogglePattern", "GetTransformPattern", "GetValuePattern",
             "GetWindowPattern")

# Commands decide what to try by hasattr on these names, so the table is
# part of the interface, not a detail of it.
HAS = {
    "ButtonControl": {"GetExpandCollapsePattern", "GetInvokePattern", "GetTogglePattern"},
    "CalendarControl": {"GetSelectionPattern"},
    "CheckBoxControl": {"GetTogglePattern"},
    "ComboBoxControl": {"GetExpandCollapsePattern", "GetSelectionPattern", "GetValuePattern"},
    "DataGridControl": {"GetSelectionPattern"},
    "DataItemControl": {"GetExpandCollapsePattern", "GetSelectionItemPattern", "GetTogglePattern",
                        "GetValuePattern"},
    "DocumentControl": {"GetValuePattern"},
    "EditControl": {"GetValuePattern"},
    "HyperlinkControl": {"GetInvokePattern", "GetValuePattern"},
    "ListControl": {"GetSelectionPattern"},
    "ListItemControl": {"GetExpandCollapsePattern", "GetInvokePattern", "GetSelectionItemPattern",
                        "GetTogglePattern", "GetValuePattern"},
    "MenuItemControl": {"GetExpandCollapsePattern", "GetInvokePattern", "GetSelectionItemPattern",
                        "GetTogglePattern"},
    "PaneControl": {"GetTransformPattern"},
    "ProgressBarControl": {"GetValuePattern"},
    "RadioButtonControl": {"GetSelectionItemPattern"},
    "SliderControl": {"GetSelectionPattern", "GetValuePattern"},
    "SpinnerControl": {"GetSelectionPattern", "GetValuePattern"},
    "SplitButtonControl": {"GetExpandCollapsePattern", "GetInvokePattern"},
    "TabControl": {"GetSelectionPattern"},
    "TabItemControl": {"GetSelectionItemPattern"},
    "TableControl": {"GetSelectionPattern"},
    "ToolBarControl": {"GetExpandCollapsePattern"},
    "TreeControl": {"GetSelectionPattern"},
    "TreeItemControl": {"GetExpandCollapsePattern", "GetInvokePattern", "GetSelectionItemPattern",
                        "GetTogglePattern"},
    "WindowControl": {"GetTransformPattern", "GetWindowPattern"},
}

ALL_CLASSES = [name for name in uia.__all__
               if isinstance(getattr(uia, name), type) and issubclass(getattr(uia, name), uia.Control)]


@pytest.mark.parametrize("class_name", ALL_CLASSES)
def test_each_class_has_exactly_its_pattern_accessors(class_name):
    cls = getattr(uia, class_name)
    present = {name for name in ACCESSORS if hasattr(cls, name)}
    assert present == HAS.get(class_name, set())
    assert hasattr(cls, "GetLegacyIAccessiblePattern")


@pytest.fixture(scope="module")
def app():
    app = SampleApp(unique_title("patterns"))
    yield app
    app.close()


@pytest.fixture(scope="module")
def win(app):
    return window_of(app)


@pytest.mark.parametrize("describe, accessor", [
    (lambda w: w.ButtonControl(Name="OK"), "GetTogglePattern"),
    (lambda w: w.ButtonControl(Name="OK"), "GetExpandCollapsePattern"),
    (lambda w: w.CheckBoxControl(AutomationId="remember").GetParentControl(), "GetTransformPattern"),
    (lambda w: w.MenuBarControl().MenuItemControl(Name="File").MenuItemControl(Name="Open"),
     "GetExpandCollapsePattern"),
])
def test_an_accessor_answers_none_when_the_element_lacks_the_pattern(win, describe, accessor):
    control = describe(win)
    assert hasattr(control, accessor)
    assert getattr(control, accessor)() is None


@pytest.mark.parametrize("describe, accessor, pattern_class", [
    (lambda w: w.ButtonControl(Name="OK"), "GetInvokePattern", uia.InvokePattern),
    (lambda w: w.CheckBoxControl(AutomationId="remember"), "GetTogglePattern", uia.TogglePattern),
    (lambda w: w.RadioButtonControl(Name="Large"), "GetSelectionItemPattern", uia.SelectionItemPattern),
    (lambda w: w.EditControl(AutomationId="name_entry"), "GetValuePattern", uia.ValuePattern),
    (lambda w: w.ListControl(AutomationId="items_list"), "GetSelectionPattern", uia.SelectionPattern),
    (lambda w: w.ComboBoxControl(AutomationId="colour_combo"), "GetExpandCollapsePattern",
     uia.ExpandCollapsePattern),
    (lambda w: w, "GetWindowPattern", uia.WindowPattern),
    (lambda w: w, "GetTransformPattern", uia.TransformPattern),
    (lambda w: w.TextControl(AutomationId="status_label"), "GetLegacyIAccessiblePattern",
     uia.LegacyIAccessiblePattern),
])
def test_an_accessor_gives_the_pattern_the_element_offers(win, describe, accessor, pattern_class):
    assert isinstance(getattr(describe(win), accessor)(), pattern_class)


def test_invoke_clicks_the_button(win):
    ok = win.ButtonControl(Name="OK")
    status = win.TextControl(AutomationId="status_label")
    before = status.Name
    assert ok.GetInvokePattern().Invoke(waitTime=0) is True
    assert wait_until(lambda: status.Name != before)
    assert status.Name.startswith("clicked ")


def test_default_action_of_the_legacy_pattern_clicks_too(win):
    ok = win.ButtonControl(Name="OK")
    status = win.TextControl(AutomationId="status_label")
    legacy = ok.GetLegacyIAccessiblePattern()
    assert legacy.Name == "OK"
    assert legacy.DefaultAction
    before = status.Name
    assert legacy.DoDefaultAction() is True
    assert wait_until(lambda: status.Name != before)


def test_toggle_turns_the_check_box_on_and_off(win):
    toggle = win.CheckBoxControl(AutomationId="remember").GetTogglePattern()
    assert toggle.ToggleState == uia.ToggleState.Off
    toggle.Toggle(waitTime=0)
    assert wait_until(lambda: toggle.ToggleState == uia.ToggleState.On)
    toggle.Toggle(waitTime=0)
    assert wait_until(lambda: toggle.ToggleState == uia.ToggleState.Off)


def test_select_moves_the_radio_selection(win):
    small = win.RadioButtonControl(AutomationId="size_small").GetSelectionItemPattern()
    large = win.RadioButtonControl(AutomationId="size_large").GetSelectionItemPattern()
    assert small.IsSelected is True and large.IsSelected is False
    assert large.Select(waitTime=0) is True
    assert wait_until(lambda: large.IsSelected and not small.IsSelected)
    small.Select(waitTime=0)
    assert wait_until(lambda: small.IsSelected and not large.IsSelected)


def test_selecting_a_list_item_shows_in_the_lists_selection(win):
    listing = win.ListControl(AutomationId="items_list")
    beta = listing.ListItemControl(Name="Beta")
    item = beta.GetSelectionItemPattern()
    assert item is not None
    item.Select(waitTime=0)
    assert wait_until(lambda: item.IsSelected)
    selected = listing.GetSelectionPattern().GetSelection()
    assert [c.GetRuntimeId() for c in selected] == [beta.GetRuntimeId()]
    assert isinstance(selected[0], uia.ListItemControl)


def test_value_of_an_entry_can_be_set_and_read(win):
    value = win.EditControl(AutomationId="name_entry").GetValuePattern()
    assert value.IsReadOnly is False
    assert value.SetValue("hello world", waitTime=0) is True
    assert wait_until(lambda: value.Value == "hello world")
    value.SetValue("", waitTime=0)
    assert wait_until(lambda: value.Value == "")
    legacy = win.EditControl(AutomationId="name_entry").GetLegacyIAccessiblePattern()
    value.SetValue("äöü 中文", waitTime=0)
    assert wait_until(lambda: legacy.Value == "äöü 中文")


def test_a_read_only_entry_says_so_and_keeps_its_text(win):
    value = win.EditControl(AutomationId="readonly_entry").GetValuePattern()
    assert value.Value == "fixed"
    assert value.IsReadOnly is True
    with pytest.raises(TypeError):
        value.SetValue("changed", waitTime=0)
    assert value.Value == "fixed"


@pytest.mark.parametrize("text", [3, None, b"bytes"])
def test_set_value_wants_text(win, text):
    value = win.EditControl(AutomationId="name_entry").GetValuePattern()
    with pytest.raises(TypeError):
        value.SetValue(text, waitTime=0)


def test_legacy_value_of_an_element_without_one_is_empty(win):
    assert win.ButtonControl(Name="OK").GetLegacyIAccessiblePattern().Value == ""


def test_combo_box_reads_its_choice_and_opens(win):
    combo = win.ComboBoxControl(AutomationId="colour_combo")
    assert combo.GetValuePattern().Value == "Red"
    assert [c.Name for c in combo.GetSelectionPattern().GetSelection()] == ["Red"]
    expand = combo.GetExpandCollapsePattern()
    assert expand.ExpandCollapseState == uia.ExpandCollapseState.Collapsed
    expand.Expand(waitTime=0)
    assert wait_until(lambda: expand.ExpandCollapseState == uia.ExpandCollapseState.Expanded)
    expand.Collapse(waitTime=0)
    assert wait_until(lambda: expand.ExpandCollapseState == uia.ExpandCollapseState.Collapsed)


def test_a_menu_of_the_menu_bar_expands(win):
    file_menu = win.MenuBarControl().MenuItemControl(Name="File")
    expand = file_menu.GetExpandCollapsePattern()
    assert expand is not None
    expand.Expand(waitTime=0)
    assert wait_until(lambda: expand.ExpandCollapseState == uia.ExpandCollapseState.Expanded)
    expand.Collapse(waitTime=0)
    assert wait_until(lambda: expand.ExpandCollapseState == uia.ExpandCollapseState.Collapsed)


def test_invoking_quit_in_the_menu_ends_the_app():
    app = SampleApp(unique_title("quit"))
    try:
        win = window_of(app)
        quit_item = win.MenuItemControl(Name="File").MenuItemControl(Name="Quit")
        assert quit_item.GetInvokePattern().Invoke(waitTime=0) is True
        assert win.Disappears(10)
        assert app.process.wait(10) == 0
    finally:
        app.close()


def test_a_pattern_of_a_vanished_element_raises_lookup_error():
    app = SampleApp(unique_title("vanish"))
    try:
        win = window_of(app)
        toggle = win.CheckBoxControl(AutomationId="remember").GetTogglePattern()
    finally:
        app.close()
    assert win.Disappears(10)
    with pytest.raises(LookupError):
        toggle.ToggleState
