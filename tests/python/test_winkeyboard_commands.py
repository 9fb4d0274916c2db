"""The WinKeyboard commands against the recording app: texts typed into its
entry (plain, braced keys, Unicode, CJK) and named keys pressed with and
without modifiers, in both modes; the checks of every argument."""
import pytest

from form_app_helpers import form, keys_down, recorder, wait_until, xview  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinKeyboard(qv):
    return qv.WinKeyboard


@pytest.fixture
def rec(recorder):
    recorder.window.SetActive(waitTime=0.3)
    recorder.entry.GetValuePattern().SetValue("", waitTime=0.05)
    recorder.clear()
    return recorder


def entry_text(rec):
    return rec.entry.GetValuePattern().Value


def key_presses(events):
    return [e for e in events if e["type"] == "key-press"]


@pytest.mark.parametrize("mode", ["message", "simulate"])
@pytest.mark.parametrize("content", ["plain text 123", "Ünïcödé ß €", "中文输入 テスト", "Shift+Sym !@#$%^&*()_+"])
def test_input_text_types_into_the_entry(WinKeyboard, rec, mode, content):
    result = WinKeyboard.InputText(rec.entry, content, inputInterval=0, simulateType=mode, **QUICK)
    assert result is rec.entry
    assert wait_until(lambda: entry_text(rec) == content), entry_text(rec)


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_old_text_is_cleared_or_kept(WinKeyboard, form, mode):
    # A text view (entries of the toolkits: test_winkeyboard_focus.py).
    notes = form.widget("notes_view", "EditControl")
    notes.GetValuePattern().SetValue("old ", waitTime=0.05)
    WinKeyboard.InputText(notes, "new", clearOldText=False, inputInterval=0, simulateType=mode, **QUICK)
    assert wait_until(lambda: notes.GetValuePattern().Value == "old new")
    WinKeyboard.InputText(notes, "fresh", inputInterval=0, simulateType=mode, validate=True, **QUICK)
    assert notes.GetValuePattern().Value == "fresh"
    # A match of a search for any type is read back as its own type.
    WinKeyboard.InputText(form.widget("notes_view"), "any", inputInterval=0, simulateType=mode, validate=True,
                          **QUICK)
    assert notes.GetValuePattern().Value == "any"
    WinKeyboard.InputText(notes, "", inputInterval=0, simulateType=mode, **QUICK)
    assert wait_until(lambda: notes.GetValuePattern().Value == "")


def test_braced_keys_inside_a_text_are_keys(WinKeyboard, rec):
    WinKeyboard.InputText(rec.entry, "ab{Left}{BACK}X", inputInterval=0, **QUICK)
    assert wait_until(lambda: entry_text(rec) == "Xb")
    names = [e["keyval"] for e in key_presses(rec.events())]
    assert "Left" in names and "BackSpace" in names


def test_validation_after_typing(WinKeyboard, rec, form):
    notes = form.widget("notes_view", "EditControl")
    notes.GetValuePattern().SetValue("kept", waitTime=0.05)
    with pytest.raises(ValueError) as raised:
        WinKeyboard.InputText(notes, "more", clearOldText=False, inputInterval=0, validate=True, **QUICK)
    assert str(raised.value) == "validate error,input text[keptmore],right text[more]"
    # Braced keys are keys: what the entry holds is not the text given.
    with pytest.raises(ValueError) as raised:
        WinKeyboard.InputText(rec.entry, "ab{BACK}", inputInterval=0, validate=True, **QUICK)
    assert str(raised.value) == "validate error,input text[a],right text[ab{BACK}]"
    with pytest.raises(OSError) as raised:
        WinKeyboard.InputText(rec.button, "x", validate=True, inputInterval=0, **QUICK)
    assert str(raised.value) == "sorry\uff01x cannot be verified"
    assert WinKeyboard.InputText(rec.button, "x", validate=True, inputInterval=0, continueOnError=True,
                                 **QUICK) is None


def test_a_password_stays_out_of_the_validation_errors(WinKeyboard, form):
    password = form.widget("password_entry", "EditControl")
    # The field shows bullets, never the text: the read-back can't match.
    with pytest.raises(ValueError) as raised:
        WinKeyboard.InputText(password, "s3cret-Pa55", inputInterval=0, validate=True, **QUICK)
    assert str(raised.value) == "validate error,input text[******],right text[******]"


def test_click_before_input_clicks_the_element(WinKeyboard, rec):
    WinKeyboard.InputText(rec.entry, "clicked", clickBeforeInput=True, simulateType="simulate", inputInterval=0,
                          **QUICK)
    events = rec.wait_for(lambda ev: any(e["type"] == "button-release" for e in ev))
    assert [e["widget"] for e in events if e["type"] == "button-press"] == ["entry"]
    assert wait_until(lambda: entry_text(rec) == "clicked")


@pytest.mark.parametrize("mode", ["message", "simulate"])
@pytest.mark.parametrize("button, modifiers, keyval, state", [
    ("Enter", None, "Return", set()),
    ("F5", [], "F5", set()),
    ("A", ["Ctrl"], "a", {"control"}),
    ("Z", ["Shift", "Alt"], "Z", {"shift", "alt"}),
    ("Numpad +", None, "KP_Add", set()),
    ("Space", None, "space", set()),
    (";", None, "semicolon", set()),
    ("Left Ctrl", None, "Control_L", set()),
])
def test_press_key_sends_the_named_key(WinKeyboard, rec, xview, mode, button, modifiers, keyval, state):
    result = WinKeyboard.PressKey(rec.pad, button, keyModifiers=modifiers, simulateType=mode, **QUICK)
    assert result is rec.pad
    events = rec.wait_for(lambda ev: any(e["keyval"] == keyval for e in key_presses(ev)))
    press = [e for e in key_presses(events) if e["keyval"] == keyval][0]
    assert state <= set(press["state"])
    assert press["widget"] == "pad"
    assert keys_down(xview) == set()


def test_focus_input_and_press(WinKeyboard, rec, xview):
    rec.entry.SetFocus() if hasattr(rec.entry, "SetFocus") else rec.entry.Click(simulateMove=False, waitTime=0.1)
    rec.clear()
    WinKeyboard.Input("x{Enter}y", inputInterval=0, **QUICK)
    assert wait_until(lambda: entry_text(rec) == "xy")
    assert "Return" in [e["keyval"] for e in key_presses(rec.events())]
    rec.clear()
    WinKeyboard.Press("Left Shift", "down", simulateType="simulate", **QUICK)
    assert "Shift_L" in keys_down(xview)
    WinKeyboard.Input("q", simulateType="simulate", **QUICK)
    WinKeyboard.Press("Left Shift", "up", simulateType="simulate", **QUICK)
    assert keys_down(xview) == set()
    assert wait_until(lambda: entry_text(rec).endswith("Q"))
    WinKeyboard.Press("Home", keyModifiers=["Shift"], simulateType="simulate", **QUICK)
    WinKeyboard.Press("Delete", **QUICK)
    assert wait_until(lambda: entry_text(rec) == "")
    assert keys_down(xview) == set()


def test_print_screen_is_the_print_key(WinKeyboard, xview):
    # The test desktop's window manager takes Print for itself, so no window
    # sees it: the X server's own key state shows the key going down and up.
    from Xlib import XK
    code = xview.display.keysym_to_keycode(XK.string_to_keysym("Print"))
    held = lambda: bool(xview.display.query_keymap()[code // 8] & (1 << (code % 8)))  # noqa: E731
    WinKeyboard.Press("PrintScreen", "down", simulateType="simulate", **QUICK)
    try:
        assert held()
    finally:
        WinKeyboard.Press("PrintScreen", "up", simulateType="simulate", **QUICK)
    assert not held()


KEY_NAMES = '" or "'.join(["Left Alt", "Left Ctrl", "Left Shift", "Capslock", "Left Win"])
MODIFIERS_TEXT = '"Alt" or "Ctrl" or "Shift" or "Win"'


@pytest.mark.parametrize("call, kind, text", [
    (lambda K: K.InputText(3, "x"), TypeError, "3 type should be str or Control"),
    # What is typed may be a password: error texts name no part of it.
    (lambda K: K.InputText("t", b"S3cr3t-PW"), TypeError, "****** type should be str"),
    (lambda K: K.InputText("t", "x", clearOldText=1), TypeError, "1 type should be bool"),
    (lambda K: K.InputText("t", "x", inputInterval="50"), TypeError, "50 type should be int"),
    (lambda K: K.InputText("t", "x", anchorsElement=1), TypeError, "1 type should be Control"),
    (lambda K: K.InputText("t", "x", simulateType="api"), ValueError,
     '"api" is wrong,it can only be "simulate" or "message"'),
    (lambda K: K.InputText("t", "x", validate="yes"), TypeError, "yes type should be bool"),
    (lambda K: K.InputText("t", "x", clickBeforeInput=None), TypeError, "None type should be bool"),
    (lambda K: K.PressKey("t", 13), TypeError, "13 type should be str"),
    (lambda K: K.PressKey("t", "A", keyModifiers="Ctrl"), TypeError, "Ctrl type should be list"),
    (lambda K: K.PressKey("t", "A", keyModifiers=["Control"]), ValueError,
     "Control is wrong,should be " + MODIFIERS_TEXT),
    (lambda K: K.Input(b"S3cr3t-PW"), TypeError, "****** type should be str"),
    (lambda K: K.Input("Pa{ss}w0rd"), ValueError, "unknown key name in key text at character 2"),
    (lambda K: K.Input("x", delayAfter=1.0), TypeError, "1.0 type should be int"),
    (lambda K: K.Input("x", inputInterval="fast"), TypeError, "'<' not supported between instances of 'str' and 'int'"),
    (lambda K: K.Press("a", "x"), ValueError, None),
    (lambda K: K.Press("A", "hold"), ValueError, '"hold" is wrong,it can only be "press" or "down" or "up"'),
    (lambda K: K.Press("A", keyModifiers=("Alt",)), TypeError, "('Alt',) type should be list"),
    (lambda K: K.Press("A", simulateType="Message"), ValueError,
     '"Message" is wrong,it can only be "simulate" or "message"'),
])
def test_bad_arguments(WinKeyboard, call, kind, text):
    with pytest.raises(kind) as raised:
        call(WinKeyboard)
    if text is not None:
        assert str(raised.value) == text


def test_a_wrong_key_name_lists_every_name_in_table_order(WinKeyboard):
    with pytest.raises(ValueError) as raised:
        WinKeyboard.PressKey("t", "a")
    text = str(raised.value)
    assert text.startswith('"a" is wrong,it can only be "' + KEY_NAMES + '"')
    assert '"Numpad 9" or "Numpad 0" or "Right Shift"' in text
    assert text.endswith('"," or "." or "/"')


@pytest.mark.parametrize("command, args, kwargs", [
    ("InputText", ("t", "x"), {"inputInterval": "5"}),
    ("InputText", ("t", "x"), {"continueOnError": 1}),
    ("PressKey", ("t", "a"), {}),
    ("PressKey", ("t", "A"), {"keyModifiers": ["ctrl"]}),
])
def test_continue_on_error_covers_bad_arguments(WinKeyboard, command, args, kwargs):
    options = dict({"continueOnError": True}, **kwargs)
    assert getattr(WinKeyboard, command)(*args, **options) is None
