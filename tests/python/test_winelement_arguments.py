"""Every argument check of the WinElement commands, with and without
continueOnError. The checks come before any lookup, so the targets here are
never looked for."""
import pytest

from qvrpa import uiautomation as uia

TARGET = "WindowControl(Name='never looked for')"
QUICK = {"delayBefore": 0, "delayAfter": 0}
POSITIONS = ('"center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"')

# (command, positional arguments, keyword arguments, error kind, error text)
CASES = [
    ("FindElementByQv", (5,), {}, TypeError, "5 type should be str"),
    ("FindElementByQv", (uia.ButtonControl(Name="x"),), {}, TypeError, None),
    ("FindElementByQv", (TARGET, "10"), {}, TypeError, "10 type should be int"),
    ("FindElementByQv", (TARGET,), {"anchorsElement": "win"}, TypeError, "win type should be Control"),
    ("FindElementByQv", (TARGET,), {"delayAfter": 1.5}, TypeError, "1.5 type should be int"),
    ("GetChildren", (None,), {}, TypeError, "None type should be str or Control"),
    ("GetChildren", (TARGET, "All"), {}, ValueError, '"All" is wrong,it can only be "all" or "first" or "last"'),
    ("GetChildren", (TARGET, 1), {}, TypeError, "1 type should be str"),
    ("GetChildren", (TARGET,), {"searchDelay": 2.0}, TypeError, "2.0 type should be int"),
    ("GetParent", (TARGET, 1.0), {}, TypeError, "1.0 type should be int"),
    ("GetParent", (TARGET,), {"anchorsElement": 3}, TypeError, "3 type should be Control"),
    ("GetSibling", (TARGET, "Next"), {}, ValueError, '"Next" is wrong,it can only be "next" or "previous"'),
    ("GetSibling", (TARGET,), {"delayBefore": "0"}, TypeError, "0 type should be int"),
    ("Exists", (4,), {}, TypeError, "4 type should be str or Control"),
    ("Exists", (TARGET,), {"anchorsElement": []}, TypeError, "[] type should be Control"),
    ("GetCheck", (TARGET, None), {}, TypeError, "None type should be int"),
    ("SetCheck", (TARGET, 1), {}, TypeError, "1 type should be bool"),
    ("SetCheck", (TARGET, True, "x"), {}, TypeError, "x type should be int"),
    ("GetSelect", (TARGET, "Index"), {}, ValueError, '"Index" is wrong,it can only be "text" or "index" or "value"'),
    ("SetSelect", (TARGET, 1.5), {}, TypeError, "1.5 type should be str or int"),
    ("SetSelect", (TARGET, "Red", "name"), {}, ValueError,
     '"name" is wrong,it can only be "text" or "index" or "value"'),
    ("SetSelect", (TARGET, "Red"), {"setForeground": 1}, TypeError, "1 type should be bool"),
    ("SetSelect", (TARGET, "Red"), {"cursorPosition": "middle"}, ValueError,
     '"middle" is wrong,it can only be ' + POSITIONS),
    ("SetSelect", (TARGET, "Red"), {"cursorOffsetX": 0.5}, TypeError, "0.5 type should be int"),
    ("SetSelect", (TARGET, "Red"), {"cursorOffsetY": "2"}, TypeError, "2 type should be int"),
    ("SetSelect", (TARGET, "Red"), {"simulateType": "api"}, ValueError,
     '"api" is wrong,it can only be "simulate" or "message"'),
    ("GetValue", (TARGET, "Name"), {}, ValueError, '"Name" is wrong,it can only be "auto" or "name" or "value" or "text"'),
    # A value may be a password: the text does not show it.
    ("SetValue", (TARGET, b"S3cr3t-PW"), {}, TypeError, "****** type should be str"),
    ("SetValue", (TARGET, "v"), {"checkResultMethod": "Value"}, ValueError,
     '"Value" is wrong,it can only be "auto" or "name" or "value" or "text"'),
    ("SetValue", (TARGET, "v"), {"checkResultMethod": 0}, TypeError, "0 type should be str"),
    ("GetRect", (TARGET, "Parent"), {}, ValueError, '"Parent" is wrong,it can only be "parent" or "root" or "screen"'),
    ("ScreenCapture", (TARGET, None), {}, TypeError, "None type should be str"),
    ("ScreenCapture", (TARGET, "a.png", (0, 0, 1, 1)), {}, TypeError, "(0, 0, 1, 1) type should be dict"),
    ("Wait", (TARGET, "gone"), {}, ValueError, '"gone" is wrong,it can only be "show" or "hide"'),
    ("Wait", (TARGET, "hide", -1.0), {}, TypeError, "-1.0 type should be int"),
]


@pytest.fixture(scope="module")
def WinElement(qv):
    return qv.WinElement


@pytest.mark.parametrize("command, args, kwargs, kind, text", CASES,
                         ids=["%s-%d" % (c[0], i) for i, c in enumerate(CASES)])
def test_a_bad_argument_raises_or_gives_none(WinElement, command, args, kwargs, kind, text):
    function = getattr(WinElement, command)
    with pytest.raises(kind) as raised:
        function(*args, **dict(QUICK, **kwargs))
    assert type(raised.value) is kind
    if text is not None:
        assert str(raised.value) == text
    assert function(*args, **dict(QUICK, continueOnError=True, **kwargs)) is None


@pytest.mark.parametrize("command, args", [
    ("FindElementByQv", (TARGET,)), ("GetChildren", (TARGET,)), ("GetParent", (TARGET,)),
    ("GetSibling", (TARGET,)), ("Exists", (TARGET,)), ("GetCheck", (TARGET,)), ("SetCheck", (TARGET,)),
    ("GetSelect", (TARGET,)), ("SetSelect", (TARGET, "Red")), ("GetValue", (TARGET,)),
    ("SetValue", (TARGET, "v")), ("GetRect", (TARGET,)), ("ScreenCapture", (TARGET, "a.png")),
    ("Wait", (TARGET,)),
])
def test_continue_on_error_is_taken_by_its_truth(WinElement, command, args):
    function = getattr(WinElement, command)
    # Its own check fails; a true value still turns the failure into None.
    assert function(*args, continueOnError=1, **QUICK) is None
    with pytest.raises(TypeError) as raised:
        function(*args, continueOnError=0, **QUICK)
    assert str(raised.value) == "0 type should be bool"
