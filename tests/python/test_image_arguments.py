"""Argument checks of the template commands, their order, and the failure
envelope with and without continueOnError."""
import pytest

from qvrpa import uiautomation as uia

RECT_TEXT = 'rect should be {"x": int, "y": int, "width": int, "height": int}'
POSITIONS = '"center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"'
MODIFIERS = '"Alt" or "Ctrl" or "Shift" or "Win"'
TARGET = "WindowControl(searchDepth=1, Name='no such window for image checks')"

# (commands, arguments, error kind, text) for checks every command runs.
COMMON = [
    ({"imagePath": 5}, TypeError, "5 type should be str"),
    ({"target": 5}, TypeError, "5 type should be str or Control"),
    ({"anchorsElement": "x"}, TypeError, "x type should be Control"),
    ({"rect": []}, TypeError, "[] type should be dict"),
    ({"rect": {"x": 0, "y": 0, "width": 1}}, KeyError, RECT_TEXT),
    ({"rect": {"x": 0, "y": 0, "w": 1, "height": 1}}, KeyError, RECT_TEXT),
    ({"rect": {"x": 0, "y": 0, "width": 1, "height": 1, "z": 0}}, KeyError, RECT_TEXT),
    ({"accuracy": 0.49}, ValueError, "accuracy should be between 0.5~1"),
    ({"accuracy": 1.01}, ValueError, "accuracy should be between 0.5~1"),
    ({"accuracy": False}, ValueError, "accuracy should be between 0.5~1"),
    ({"searchDelay": "1"}, TypeError, "1 type should be int"),
    ({"delayAfter": 1.5}, TypeError, "1.5 type should be int"),
    ({"delayBefore": None}, TypeError, "None type should be int"),
    ({"setForeground": 1}, TypeError, "1 type should be bool"),
    ({"matchType": 1}, TypeError, "1 type should be str"),
    ({"matchType": "grayMatch"}, ValueError, '"grayMatch" is wrong,it can only be "GrayMatch" or "ColorMatch"'),
    ({"backgroundPic": "no"}, TypeError, "no type should be bool"),
]

OWN = {
    "Exists": [
        ({"accuracy": "0.9"}, TypeError, "0.9 type should be int or float"),
    ],
    "FindPic": [
        ({"accuracy": "0.9"}, TypeError, "0.9 type should be float or int"),
        ({"iSerialNo": "1"}, TypeError, "1 type should be int"),
        ({"returnPosition": "middle"}, ValueError, '"middle" is wrong,it can only be ' + POSITIONS),
    ],
    "Click": [
        ({"accuracy": "0.9"}, TypeError, "0.9 type should be int or float"),
        ({"button": "up"}, ValueError, '"up" is wrong,it can only be "left" or "right" or "middle"'),
        ({"clickType": "dbclick"}, ValueError,
         '"dbclick" is wrong,it can only be "click" or "dblclick" or "down" or "up"'),
        ({"cursorPosition": "middle"}, ValueError, '"middle" is wrong,it can only be ' + POSITIONS),
        ({"cursorOffsetX": 1.5}, TypeError, "1.5 type should be int"),
        ({"cursorOffsetY": "2"}, TypeError, "2 type should be int"),
        ({"keyModifiers": "Ctrl"}, TypeError, "Ctrl type should be list"),
        ({"keyModifiers": ["ctrl"]}, ValueError, "ctrl is wrong,should be " + MODIFIERS),
        ({"simulateType": "post"}, ValueError, '"post" is wrong,it can only be "simulate" or "message"'),
        ({"moveSmoothly": 0}, TypeError, "0 type should be bool"),
        ({"iSerialNo": None}, TypeError, "None type should be int"),
    ],
    "Hover": [
        ({"accuracy": "0.9"}, TypeError, "0.9 type should be int or float"),
        ({"cursorPosition": "Center"}, ValueError, '"Center" is wrong,it can only be ' + POSITIONS),
        ({"cursorOffsetX": None}, TypeError, "None type should be int"),
        ({"keyModifiers": ["Control"]}, ValueError, "Control is wrong,should be " + MODIFIERS),
        ({"moveSmoothly": "yes"}, TypeError, "yes type should be bool"),
        ({"iSerialNo": 1.0}, TypeError, "1.0 type should be int"),
    ],
    "Wait": [
        ({"accuracy": "0.9"}, TypeError, "0.9 type should be int or float"),
        ({"waitType": "Show"}, ValueError, '"Show" is wrong,it can only be "show" or "hide"'),
        ({"waitType": 1}, TypeError, "1 type should be str"),
    ],
}
FAILURE_VALUE = {"Exists": False, "FindPic": None, "Click": None, "Hover": None, "Wait": None}

CASES = [(name, *case) for name in OWN for case in COMMON + OWN[name]]


def call(qv, name, arguments, **extra):
    values = {"imagePath": "no-such-template.png", "target": TARGET, "searchDelay": 0, "delayBefore": 0}
    values.update(arguments)
    values.update(extra)
    return getattr(qv.Image, name)(**values)


@pytest.mark.parametrize("name,arguments,kind,text", CASES)
def test_every_check_raises_its_error_or_gives_the_failure_value(qv, name, arguments, kind, text):
    with pytest.raises(kind) as caught:
        call(qv, name, arguments)
    assert caught.value.args[0] == text
    if "continueOnError" not in arguments:
        assert call(qv, name, arguments, continueOnError=True) is FAILURE_VALUE[name]


@pytest.mark.parametrize("name", list(OWN))
def test_continue_on_error_follows_the_value_as_passed(qv, name):
    assert call(qv, name, {}, continueOnError="yes") is FAILURE_VALUE[name]
    with pytest.raises(TypeError) as caught:
        call(qv, name, {}, continueOnError=0)
    assert caught.value.args[0] == "0 type should be bool"


@pytest.mark.parametrize("name,arguments,text", [
    ("Click", {"button": "x", "searchDelay": "1"}, '"x" is wrong,it can only be "left" or "right" or "middle"'),
    ("Click", {"setForeground": 1, "cursorPosition": "x"}, "1 type should be bool"),
    ("Click", {"cursorPosition": "x", "cursorOffsetX": "1"}, '"x" is wrong,it can only be ' + POSITIONS),
    ("Click", {"backgroundPic": 1, "iSerialNo": "1"}, "1 type should be bool"),
    ("FindPic", {"iSerialNo": "1", "returnPosition": "x"}, "1 type should be int"),
    ("Wait", {"waitType": "x", "searchDelay": "1"}, '"x" is wrong,it can only be "show" or "hide"'),
    ("Hover", {"moveSmoothly": 1, "matchType": "x"}, "1 type should be bool"),
])
def test_the_first_failing_check_is_reported(qv, name, arguments, text):
    with pytest.raises(Exception) as caught:
        call(qv, name, arguments)
    assert caught.value.args[0] == text


@pytest.mark.parametrize("name", list(OWN))
def test_a_target_not_found_is_a_lookup_error(qv, name):
    if name == "Wait":
        pytest.skip("Wait looks up under the lookup's own 10 s limit")
    with pytest.raises(LookupError) as caught:
        call(qv, name, {"target": "  " + TARGET + " "})
    assert caught.value.args[0] == "No match found: " + TARGET
    assert call(qv, name, {}, continueOnError=True) is FAILURE_VALUE[name]


def test_template_files_that_are_missing_or_no_picture(qv, tmp_path, sample_app):
    app = sample_app()
    window = uia.WindowControl(searchDepth=1, Name=app.title)
    assert window.Exists(10)
    with pytest.raises(FileNotFoundError):
        qv.Image.FindPic(str(tmp_path / "missing.png"), window, delayBefore=0)
    broken = tmp_path / "broken.png"
    broken.write_bytes(b"no picture")
    for name in OWN:
        with pytest.raises(ValueError) as caught:
            getattr(qv.Image, name)(str(broken), window, delayBefore=0, setForeground=False)
        assert caught.value.args[0] == "the template file is not a picture that can be decoded: " + str(broken)
        assert getattr(qv.Image, name)(str(broken), window, delayBefore=0, continueOnError=True) \
            is FAILURE_VALUE[name]
