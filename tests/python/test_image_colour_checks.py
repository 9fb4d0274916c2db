"""Argument checks of the colour commands and of Image.CaptureScreen: every
text, raised without continueOnError and turned into the command's failure
value with it; the lookup's failure and missing components likewise."""
import importlib

import pytest

T = "WindowControl(searchDepth=1, Name='never looked up')"
MISSING = "WindowControl(searchDepth=1, Name='no colour window here')"
BEGIN = '"center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"'
ORDERS = ('"topLeft" or "leftTop" or "topRight" or "rightTop" or "bottomLeft" or "leftBottom" or "bottomRight"'
          ' or "rightBottom" or "all"')
RECT = 'rect should be {"x": int, "y": int, "width": int, "height": int}'
FAILURE = {"ComColor": False, "GetColor": None, "FindColor": None, "FindMultColor": None, "CaptureScreen": None}

CASES = [
    ("ComColor", (5, T), {}, TypeError, "5 type should be str"),
    ("ComColor", ("FF0000", None), {}, TypeError, "None type should be str or Control"),
    ("ComColor", ("FF0000", T), {"anchorsElement": "x"}, TypeError, "x type should be Control"),
    ("ComColor", ("FF0000", T), {"searchDelay": 1.5}, TypeError, "1.5 type should be int"),
    ("ComColor", ("FF0000", T), {"delayAfter": "1"}, TypeError, "1 type should be int"),
    ("ComColor", ("FF0000", T), {"delayBefore": None}, TypeError, "None type should be int"),
    ("ComColor", ("FF0000", T), {"setForeground": 1}, TypeError, "1 type should be bool"),
    ("ComColor", ("FF0000", T), {"beginPosition": "Center"}, ValueError,
     '"Center" is wrong,it can only be ' + BEGIN),
    ("ComColor", ("FF0000", T), {"positionOffsetX": 1.5}, TypeError, "1.5 type should be int"),
    ("ComColor", ("FF0000", T), {"positionOffsetY": "2"}, TypeError, "2 type should be int"),
    ("ComColor", ("FF0000", T), {"backgroundPic": 0}, TypeError, "0 type should be bool"),
    ("GetColor", (None,), {}, TypeError, "None type should be str or Control"),
    ("GetColor", (T,), {"beginPosition": 5}, TypeError, "5 type should be str"),
    ("GetColor", (T,), {"beginPosition": "middle"}, ValueError, '"middle" is wrong,it can only be ' + BEGIN),
    ("GetColor", (T,), {"positionOffsetX": 0.5}, TypeError, "0.5 type should be int"),
    ("FindColor", (5, T), {}, TypeError, "5 type should be str"),
    ("FindColor", ("FF0000", T), {"rect": []}, TypeError, "[] type should be dict"),
    ("FindColor", ("FF0000", T), {"rect": {"x": 0, "y": 0, "width": 1, "height": 1, "z": 0}}, KeyError, RECT),
    ("FindColor", ("FF0000", T), {"rect": {"x": 0, "y": 0, "width": 1, "h": 1}}, KeyError, RECT),
    ("FindColor", ("FF0000", T), {"backgroundPic": None}, TypeError, "None type should be bool"),
    ("FindColor", ("FF0000", T), {"searchOrder": 5}, TypeError, "5 type should be str or list"),
    ("FindColor", ("FF0000", T), {"searchOrder": "TopLeft"}, ValueError,
     '"TopLeft" is wrong,it can only be ' + ORDERS),
    ("FindColor", ("FF0000", T), {"searchOrder": ["topLeft", "nope"]}, ValueError,
     "nope is wrong,should be " + ORDERS),
    # the type of relativeType is checked before the value of searchOrder
    ("FindColor", ("FF0000", T), {"searchOrder": "TopLeft", "relativeType": 5}, TypeError, "5 type should be str"),
    ("FindColor", ("FF0000", T), {"relativeType": "Screen"}, ValueError,
     '"Screen" is wrong,it can only be "screen" or "image"'),
    ("FindMultColor", (["FF0000"], T), {}, TypeError, "['FF0000'] type should be str"),
    ("FindMultColor", ("FF0000", T), {"rect": {"x": 0}}, KeyError, RECT),
    ("FindMultColor", ("FF0000", T), {"accuracy": "1"}, TypeError, "1 type should be int or float"),
    ("FindMultColor", ("FF0000", T), {"accuracy": 0.49}, ValueError, "accuracy should be between 0.5~1"),
    ("FindMultColor", ("FF0000", T), {"accuracy": 1.01}, ValueError, "accuracy should be between 0.5~1"),
    ("FindMultColor", ("FF0000", T), {"accuracy": False}, ValueError, "accuracy should be between 0.5~1"),
    ("FindMultColor", ("FF0000", T), {"relativeType": "Screen"}, ValueError,
     '"Screen" is wrong,it can only be "screen" or "image"'),
    ("CaptureScreen", (5,), {}, TypeError, "5 type should be str"),
    ("CaptureScreen", ("x.png",), {"rect": {"x": 0, "y": 0, "width": 1}}, KeyError, RECT),
    ("CaptureScreen", ("x.png",), {"delayAfter": 1.5}, TypeError, "1.5 type should be int"),
    ("CaptureScreen", ("x.png",), {"delayBefore": "0"}, TypeError, "0 type should be int"),
    # the lookup gives up after one attempt with a searchDelay below 0
    ("ComColor", ("FF0000", "  " + MISSING + " "), {"searchDelay": -1}, LookupError, "No match found: " + MISSING),
    ("GetColor", (MISSING,), {"searchDelay": 0}, LookupError, "No match found: " + MISSING),
    ("FindColor", ("FF0000", MISSING), {"searchDelay": 0}, LookupError, "No match found: " + MISSING),
    ("FindMultColor", ("FF0000", MISSING), {"searchDelay": 0}, LookupError, "No match found: " + MISSING),
]


@pytest.fixture(scope="module")
def Image(qv):
    return qv.Image


def case_id(case):
    return "%s-%s" % (case[0], case[4][:40])


@pytest.mark.parametrize("command, args, kwargs, kind, text", CASES, ids=[case_id(c) for c in CASES])
def test_every_check_raises_its_text_or_gives_the_failure_value(Image, tmp_path, command, args, kwargs,
                                                                 kind, text):
    call = getattr(Image, command)
    kwargs = dict(kwargs, delayBefore=kwargs.get("delayBefore", 0))
    with pytest.raises(kind) as error:
        call(*args, **kwargs)
    assert type(error.value) is kind and error.value.args[0] == text
    assert call(*args, continueOnError=True, **kwargs) is FAILURE[command]


def test_continue_on_error_follows_the_value_as_passed(Image):
    # 1 fails its own check but is true: the failure value; "" is false: the error.
    assert Image.GetColor(T, continueOnError=1, delayBefore=0) is None
    assert Image.ComColor("FF0000", T, continueOnError=1, delayBefore=0) is False
    with pytest.raises(TypeError, match="^ type should be bool$"):
        Image.FindColor("FF0000", T, continueOnError="", delayBefore=0)


def test_missing_components_are_failures_except_before_the_pattern_search_opens(Image, monkeypatch):
    loader = importlib.import_module("qvrpa.qvworker._other")._LazyImport
    real = loader.get

    def without_numpy(path):
        if path == "numpy":
            raise RuntimeError('Failed to import "numpy": No module named \'numpy\'')
        return real(path)

    monkeypatch.setattr(loader, "get", staticmethod(without_numpy))
    assert Image.FindColor("FF0000", T, continueOnError=True) is None
    with pytest.raises(RuntimeError, match="numpy"):
        Image.FindColor("FF0000", T)
    with pytest.raises(RuntimeError, match="numpy"):
        Image.FindMultColor("FF0000", T, continueOnError=True)
