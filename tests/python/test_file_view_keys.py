"""Keys typed into Dolphin's view of files: a view of its own make, drawn by
the widget that holds the keyboard focus for it, and whose element names no
parent. The keys go where xdotool's go, and the file that Dolphin shows
selected says they arrived; while its location bar has the keys, they are
refused and the selection stays."""
import pytest

from test_winelement_states import DolphinList
from uia_helpers import wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture
def dolphin(tmp_path):
    files = DolphinList(tmp_path, "details")
    yield files
    files.close()


def test_dolphin_s_view_takes_the_keys_typed_into_it_and_refuses_them_while_its_location_bar_has_them(qv, dolphin):
    view = dolphin.files
    qv.WinMouse.Action(dolphin.cell("bericht.txt"), **QUICK)
    assert dolphin.shows_selected("bericht.txt")
    steps = [
        (lambda: qv.WinKeyboard.PressKey(view, "Down", **QUICK), "notes.md"),
        (lambda: qv.WinKeyboard.PressKey(view, "Down", simulateType="simulate", **QUICK), "scan-001.pdf"),
        (lambda: qv.WinKeyboard.PressKey(view, "End", **QUICK), "scan-044.pdf"),
        # Dolphin selects the file whose name begins with the letters typed.
        (lambda: qv.WinKeyboard.InputText(view, "scan-02", clearOldText=False, **QUICK), "scan-020.pdf"),
        # Esc ends the search, which the next letters would go on with.
        (lambda: qv.WinKeyboard.PressKey(view, "Esc", simulateType="simulate", **QUICK), None),
        (lambda: qv.WinKeyboard.InputText(view, "scan-03", clearOldText=False, simulateType="simulate",
                                          **QUICK), "scan-030.pdf"),
        (lambda: view.SendKeys("{Home}"), "alpha.txt"),
    ]
    for step, (call, selected) in enumerate(steps):
        call()
        assert selected is None or dolphin.shows_selected(selected), step
    qv.WinKeyboard.Press("L", keyModifiers=["Ctrl"], simulateType="simulate", **QUICK)
    # Its editable combo box, which hands its focus to its field.
    assert wait_until(lambda: isinstance(uia.GetFocusedControl(), uia.ComboBoxControl))
    for mode in ("message", "simulate"):
        with pytest.raises(TypeError) as raised:
            qv.WinKeyboard.PressKey(view, "Down", simulateType=mode, **QUICK)
        assert str(raised.value) == 'the element refused the keyboard focus: TableControl without a name in the ' \
            'window "%s"' % dolphin.folder.name
    assert dolphin.shows_selected("alpha.txt")
