"""The element commands that click: SetCheck when the toggle action does not
do it, and SetSelect on lists and on the combo box."""
import pytest

from form_app_helpers import fresh_form, wait_until  # noqa: F401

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
