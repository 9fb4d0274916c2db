"""Finding elements, walking the tree from them and testing that they exist,
on the form app's row of three buttons."""
import pytest

from form_app_helpers import form  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


def names(controls):
    return [c.Name for c in controls]


def test_find_element_by_target_string(WinElement, form):
    found = WinElement.FindElementByQv(form.widget_target("nav_two", "ButtonControl"), **QUICK)
    assert isinstance(found, uia.ButtonControl) and found.Name == "Two"
    selector = ('[{"ControlType": "WindowControl", "Name": "%s"}, {"ControlType": "PaneControl"}, '
                '{"ControlType": "PaneControl", "AutomationId": "nav_box"}, '
                '{"ControlType": "ButtonControl", "Name": "Three"}]' % form.title)
    assert WinElement.FindElementByQv(selector, **QUICK).AutomationId == "nav_three"
    anchored = WinElement.FindElementByQv("ButtonControl(Name='One')", anchorsElement=form.window, **QUICK)
    assert anchored.AutomationId == "nav_one"


def test_find_element_that_is_missing(WinElement, form):
    missing = form.widget_target("no_such_widget")
    assert WinElement.FindElementByQv(missing, searchDelay=0, continueOnError=True, **QUICK) is None
    with pytest.raises(LookupError) as raised:
        WinElement.FindElementByQv("  " + missing + " ", searchDelay=-5, **QUICK)
    assert str(raised.value) == "No match found: " + missing


@pytest.mark.parametrize("ident, search_type, expected", [
    ("nav_box", "all", ["One", "Two", "Three"]),
    ("nav_box", "first", "One"),
    ("nav_box", "last", "Three"),
    ("nav_one", "all", []),
    ("nav_one", "first", None),
    ("nav_one", "last", None),
])
def test_get_children(WinElement, form, ident, search_type, expected):
    result = WinElement.GetChildren(form.widget_target(ident), search_type, **QUICK)
    if isinstance(expected, list):
        assert names(result) == expected
    elif expected is None:
        assert result is None
    else:
        assert result.Name == expected


@pytest.mark.parametrize("ident, position, expected", [
    ("nav_one", "next", "Two"),
    ("nav_two", "next", "Three"),
    ("nav_three", "next", None),
    ("nav_three", "previous", "Two"),
    ("nav_one", "previous", None),
])
def test_get_sibling(WinElement, form, ident, position, expected):
    result = WinElement.GetSibling(form.widget(ident), position, **QUICK)
    assert (result.Name if result is not None else None) == expected


def runtime_id_of(form, what):
    if what == "window":
        return form.window.GetRuntimeId()
    if what == "row":
        return form.widget("nav_box").GetRuntimeId()
    if what == "page":
        return form.widget("nav_box").GetParentControl().GetRuntimeId()
    return form.widget(what).GetRuntimeId()


@pytest.mark.parametrize("start, levels, expected", [
    ("nav_one", 1, "row"),
    ("nav_one", 2, "page"),
    ("nav_one", 0, "window"),
    ("nav_one", -3, "window"),
    ("nav_one", 100, "window"),
    ("window", 1, "window"),
    ("window", 0, "window"),
    ("window", -1, "window"),
])
def test_get_parent_never_goes_above_the_window(WinElement, form, start, levels, expected):
    target = form.window if start == "window" else form.widget(start)
    result = WinElement.GetParent(target, levels, **QUICK)
    assert result.GetRuntimeId() == runtime_id_of(form, expected)


def test_exists(WinElement, form):
    assert WinElement.Exists(form.widget_target("nav_one"), **QUICK) is True
    assert WinElement.Exists(form.widget("nav_one"), **QUICK) is True
    assert WinElement.Exists(form.widget_target("no_such_widget"), **QUICK) is False
    assert WinElement.Exists("ButtonControl(Name='Two')", anchorsElement=form.window, **QUICK) is True
    # A failure is no False: with continueOnError the answer is None.
    assert WinElement.Exists(5, continueOnError=True, **QUICK) is None


def test_exists_of_a_held_element_whose_window_closed(WinElement):
    from form_app_helpers import FormApp
    app = FormApp()
    button = app.widget("nav_one", "ButtonControl")
    app.close()
    assert WinElement.Exists(button, **QUICK) is False


def test_navigation_of_a_vanished_element_fails_or_gives_none(WinElement):
    from form_app_helpers import FormApp
    app = FormApp()
    button = app.widget("nav_one", "ButtonControl")
    app.close()
    with pytest.raises(LookupError):
        WinElement.GetSibling(button, **QUICK)
    assert WinElement.GetParent(button, continueOnError=True, **QUICK) is None
