"""Argument checks of the Web commands: every text, before anything is sent,
and continueOnError (its truth as passed) turning each into None."""
import pytest


@pytest.fixture(scope="module")
def Web(qv):
    return qv.Web


URL = 'url must start with "https://" or "http://"'
CASES = [
    ("RunJS", (5,), {}, TypeError, "5 type should be str"),
    ("RunJS", ("1",), {"isSync": 1}, TypeError, "1 type should be bool"),
    ("RunJS", ("1",), {"delayAfter": 1.5}, TypeError, "1.5 type should be int"),
    ("GoURL", (None,), {}, TypeError, "None type should be str"),
    ("GoURL", ("HTTP://x",), {}, ValueError, URL),
    ("GoURL", ("www.x.com",), {"waitPage": "no"}, ValueError, URL),
    ("GoURL", ("http://x",), {"waitPage": "no"}, TypeError, "no type should be bool"),
    ("GoBack", (), {"delayTime": "1"}, TypeError, "1 type should be int"),
    ("GoForward", (), {"waitPage": None}, TypeError, "None type should be bool"),
    ("Refresh", (), {"passCache": 0}, TypeError, "0 type should be bool"),
    ("CreateTab", ("",), {}, ValueError, URL),
    ("CreateTab", (), {"tabActive": "yes"}, TypeError, "yes type should be bool"),
    ("CloseTab", (), {"delayBefore": "1"}, TypeError, "1 type should be int"),
    ("GetTitle", (), {"delayAfter": None}, TypeError, "None type should be int"),
    ("GetURL", (), {"delayBefore": []}, TypeError, "[] type should be int"),
    ("GetHTML", (), {"delayAfter": "x"}, TypeError, "x type should be int"),
    ("GetScroll", (), {"delayBefore": 0.5}, TypeError, "0.5 type should be int"),
    ("SetScroll", ([],), {}, TypeError, "[] type should be dict"),
    ("SetScroll", ({},), {"smooth": 1}, TypeError, "1 type should be bool"),
    ("SetScroll", ({"ScrollLeft": 0},), {}, Exception, "scrollPostion参数必须包含ScrollLeft、ScrollTop两个键"),
    ("SetScroll", ({"ScrollLeft": -1, "ScrollTop": 0},), {}, Exception,
     "scrollPostion参数的ScrollLeft和ScrollTop必须大于等于0"),
    ("SetScroll", ({"ScrollLeft": 0, "ScrollTop": -0.5},), {}, Exception,
     "scrollPostion参数的ScrollLeft和ScrollTop必须大于等于0"),
    ("ScreenShot", (1, "a.png"), {}, TypeError, "1 type should be str"),
    ("ScreenShot", ("/tmp", "a.png"), {"rect": []}, TypeError, "[] type should be dict"),
    ("ScreenShot", ("/tmp", "a.png"), {"rect": {"x": 0, "y": 0, "width": 1}}, Exception,
     "rect参数必须包含x、y、width、height四个键"),
    ("ScreenShot", ("/tmp", "a.png"), {"rect": {"x": 0, "y": 0, "width": 0, "height": 1}}, Exception,
     "rect参数的width和height必须大于0"),
    ("ScreenShot", ("/tmp", "a.png"), {"rect": {"x": -1, "y": 0, "width": 1, "height": 1}}, Exception,
     "rect参数的x和y必须大于等于0"),
    ("SwitchTab", (5,), {}, TypeError, "5 type should be str"),
    ("SwitchTab", ("a", "URL"), {}, ValueError, '"URL" is wrong,it can only be "title" or "url"'),
    ("SetWindowState", ("Topmost",), {}, ValueError,
     '"Topmost" is wrong,it can only be "activate" or "topmost" or "untop"'),
    ("SetWindowState", ("unpin",), {}, ValueError,
     '"unpin" is wrong,it can only be "activate" or "topmost" or "untop"'),
    ("WaitPage", ("1",), {}, TypeError, "1 type should be int"),
    ("Stop", (), {"delayAfter": "1"}, TypeError, "1 type should be int"),
    ("Download", (1,), {}, TypeError, "1 type should be str"),
    ("Download", ("http://x",), {"fileName": 1}, TypeError, "1 type should be str"),
    ("Download", ("http://x",), {"filenameConflictAction": "Overwrite"}, ValueError,
     '"Overwrite" is wrong,it can only be "overwrite" or "uniquify"'),
    ("Download", ("http://x",), {"isSync": 1}, TypeError, "1 type should be bool"),
    ("Download", ("http://x",), {"clearHistory": None}, TypeError, "None type should be bool"),
    ("CloseBrowser", ("3",), {}, TypeError, "3 type should be int"),
    ("CloseBrowser", (), {"userData": 5}, TypeError, "5 type should be str"),
    ("CloseBrowser", (), {"clearSession": 1}, TypeError, "1 type should be bool"),
    ("IsRunning", (), {"delayBefore": "100"}, TypeError, "100 type should be int"),
    ("GetDownloadPath", (5,), {}, TypeError, "5 type should be str"),
    ("Exists", (5,), {}, TypeError, "5 type should be str or dict"),
    ("Exists", ({"selector": "p"},), {}, KeyError, """'if target type is dict, the key must be "selector" and "txt"'"""),
    ("Exists", ({"selector": "p", "txt": 3},), {}, TypeError,
     "if target type is dict, selector and txt value type must be str"),
    ("Exists", ("p",), {"onlyvis": 1}, TypeError, "1 type should be bool"),
    ("Exists", ("p",), {"index": "2"}, TypeError, "2 type should be int"),
    ("Exists", ("p",), {"fromElementQvid": 7}, TypeError, "7 type should be str"),
    ("Exists", ("p",), {"returnType": "Bool"}, ValueError, '"Bool" is wrong,it can only be "bool" or "id"'),
    ("GetQvElementId", ([],), {}, TypeError, "[] type should be str or dict"),
    ("WaitElement", ("p",), {"waitType": "visible"}, ValueError, '"visible" is wrong,it can only be "show" or "hide"'),
    ("WaitElement", ("p",), {"delayTime": 1.5}, TypeError, "1.5 type should be int"),
    ("GetParent", ("p",), {"upLevels": 2.5}, TypeError, "2.5 type should be int"),
    ("GetSibling", ("p",), {"position": "previous"}, ValueError, '"previous" is wrong,it can only be "next" or "prev"'),
    ("GetSibling", ("p",), {"position": "Next"}, ValueError, '"Next" is wrong,it can only be "next" or "prev"'),
    ("GetAllElements", ("a",), {"getMode": 1}, TypeError, "1 type should be str"),
    ("GetAllElements", ("a",), {"cssTargetFaster": "y"}, TypeError, "y type should be bool"),
    ("GetChildren", ({"selector": "p"},), {}, KeyError, """'if target type is dict, the key must be "selector" and "txt"'"""),
    ("GetElementByXY", (-1, 5), {}, ValueError, "x and y must be positive integers"),
    ("GetElementByXY", (10.5, 5), {}, TypeError, "10.5 type should be int"),
    ("GetActiveElement", (), {"delayAfter": "1"}, TypeError, "1 type should be int"),
    ("GetRect", ("p",), {"relative": "page"}, ValueError, '"page" is wrong,it can only be "screen" or "root" or "parent"'),
    ("GetAttribute", ("p",), {"attrname": 5}, TypeError, "5 type should be str or list"),
    ("GetAttribute", ("p",), {"isProperty": "no"}, TypeError, "no type should be bool"),
    ("SetAttribute", ("p", "title", 5), {}, TypeError, "5 type should be str"),
    ("SetAttribute", ("p", 5, "v"), {"onlyvis": 1}, TypeError, "5 type should be str"),
    ("GetValue", ("p",), {"getMode": "InnerText"}, ValueError,
     '"InnerText" is wrong,it can only be "auto" or "text" or "innerText" or "value"'),
    # What is typed or set may be a password: error texts do not show it.
    ("SetValue", ("p",), {"value": b"S3cr3t-PW"}, TypeError, "****** type should be str"),
    ("SetCheck", ("p",), {"isCheck": 1}, TypeError, "1 type should be bool"),
    ("GetSelect", ("p",), {"selectMode": "Text"}, ValueError, '"Text" is wrong,it can only be "text" or "value" or "index"'),
    ("SetSelect", ("p", 1.5), {"onlyvis": 1}, TypeError, "1.5 type should be str or list or int"),
    ("SetSelect", ("p", {"a": 1}), {}, TypeError, "{'a': 1} type should be str or list or int"),
    ("MoveElementToScreen", ("p",), {"moveMode": "center"}, ValueError,
     '"center" is wrong,it can only be "smoothCenter" or "ifNeed" or "fastCenter"'),
    ("MoveElementToScreen", ("p",), {"delayTime": "1"}, TypeError, "1 type should be int"),
    ("SetFocus", ("p",), {"focusMode": "Focus"}, ValueError, '"Focus" is wrong,it can only be "focus" or "blur"'),
    ("SetFocus", ("p",), {"checkElementShow": 0}, TypeError, "0 type should be bool"),
    ("Click", (5,), {}, TypeError, "5 type should be str or dict"),
    ("Click", ({"txt": "a"},), {}, KeyError, """'if target type is dict, the key must be "selector" and "txt"'"""),
    ("Click", ({"selector": 1, "txt": "a"},), {}, TypeError,
     "if target type is dict, selector and txt value type must be str"),
    ("Click", ("p",), {"onlyvis": None}, TypeError, "None type should be bool"),
    ("Click", ("p",), {"index": 1.0}, TypeError, "1.0 type should be int"),
    ("Click", ("p",), {"fromElementQvid": 1}, TypeError, "1 type should be str"),
    ("Click", ("p",), {"button": "Left"}, ValueError, '"Left" is wrong,it can only be "left" or "right" or "middle"'),
    ("Click", ("p",), {"button": 1}, TypeError, "1 type should be str"),
    ("Click", ("p",), {"clickType": "double"}, ValueError,
     '"double" is wrong,it can only be "click" or "dblclick" or "down" or "up"'),
    ("Click", ("p",), {"delayTime": "1"}, TypeError, "1 type should be int"),
    ("Click", ("p",), {"delayAfter": 0.5}, TypeError, "0.5 type should be int"),
    ("Click", ("p",), {"setForeground": 1}, TypeError, "1 type should be bool"),
    ("Click", ("p",), {"checkElementShow": "no"}, TypeError, "no type should be bool"),
    ("Click", ("p",), {"cursorPosition": "left"}, ValueError,
     '"left" is wrong,it can only be "center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"'),
    ("Click", ("p",), {"cursorOffsetX": 1.5}, TypeError, "1.5 type should be int"),
    ("Click", ("p",), {"cursorOffsetY": "2"}, TypeError, "2 type should be int"),
    ("Click", ("p",), {"keyModifiers": "Ctrl"}, TypeError, "Ctrl type should be list"),
    ("Click", ("p",), {"keyModifiers": ["Ctrl", "Super", "Super"]}, ValueError,
     'Super is wrong,should be "Alt" or "Ctrl" or "Shift" or "Win"'),
    ("Click", ("p",), {"simulateType": "message"}, ValueError, '"message" is wrong,it can only be "simulate" or "api"'),
    ("Click", ("p",), {"moveSmoothly": 1}, TypeError, "1 type should be bool"),
    ("Hover", ([],), {}, TypeError, "[] type should be str or dict"),
    ("Hover", ("p",), {"delayTime": None}, TypeError, "None type should be int"),
    ("Hover", ("p",), {"cursorPosition": "Center"}, ValueError,
     '"Center" is wrong,it can only be "center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"'),
    ("Hover", ("p",), {"keyModifiers": ["shift"]}, ValueError,
     'shift is wrong,should be "Alt" or "Ctrl" or "Shift" or "Win"'),
    ("Hover", ("p",), {"simulateType": "API"}, ValueError, '"API" is wrong,it can only be "simulate" or "api"'),
    ("Hover", ("p",), {"moveSmoothly": "yes"}, TypeError, "yes type should be bool"),
    ("InputText", (None,), {}, TypeError, "None type should be str or dict"),
    ("InputText", ("p",), {"content": b"S3cr3t-PW"}, TypeError, "****** type should be str"),
    ("InputText", ("p",), {"clearOldText": 0}, TypeError, "0 type should be bool"),
    ("InputText", ("p",), {"inputInterval": 0.5}, TypeError, "0.5 type should be int"),
    ("InputText", ("p",), {"validate": "y"}, TypeError, "y type should be bool"),
    ("InputText", ("p",), {"simulateType": "message"}, ValueError,
     '"message" is wrong,it can only be "simulate" or "api"'),
    ("InputText", ("p",), {"checkClickNum": "3"}, TypeError, "3 type should be int"),
    ("InputText", ("p",), {"moreLineActions": []}, TypeError, "[] type should be dict"),
    ("InputText", ("p",), {"moreLineActions": {"flag": "\n", "button": "Enter"}}, KeyError,
     """'moreLineActions must have "flag", "button" and "keyModifiers"'"""),
    ("InputText", ("p",), {"moreLineActions": {"flag": "\n", "button": "Enter", "keyModifiers": None}}, TypeError,
     'moreLineActions "flag", "button" value type must be str and "keyModifiers" value type must be list'),
    ("InputText", ("p",), {"moreLineActions": {"flag": 1, "button": "Enter", "keyModifiers": []}}, TypeError,
     'moreLineActions "flag", "button" value type must be str and "keyModifiers" value type must be list'),
    ("InputText", ("p",), {"endToDo": "tab"}, ValueError, '"tab" is wrong,it can only be "enter" or "blur"'),
    ("CreateBrowser", (5,), {}, TypeError, "5 type should be str"),
    ("CreateBrowser", ("--remote-debugging-port=1",), {}, ValueError, 'url must not begin with "-"'),
    ("CreateBrowser", (), {"browserExePath": "/no/such/browser"}, OSError, "/no/such/browser is not exists"),
    ("CreateBrowser", (), {"browserExePath": "/bin/sh", "supportMode": "UIA"}, ValueError,
     '"UIA" is wrong,it can only be "uia" or "web" or "all"'),
    ("CreateBrowser", (), {"browserExePath": "/bin/sh", "otherStartupParam": "x"}, TypeError,
     "x type should be list"),
    ("CreateBrowser", (), {"browserExePath": "/bin/sh", "otherStartupParam": [1]}, TypeError,
     "1 type should be str"),
    ("CreateBrowser", (), {"browserExePath": "/bin/sh", "debugPort": "9222"}, TypeError,
     "9222 type should be int"),
    ("CreateBrowser", (), {"browserExePath": "/bin/sh", "debugPort": 70000}, ValueError,
     "debugPort must be a port number from 1 to 65535"),
    ("CreateBrowser", (), {"browserExePath": "/bin/sh", "clearBrowser": 1}, TypeError, "1 type should be bool"),
]


@pytest.mark.parametrize("name, args, kwargs, kind, text", CASES, ids=[c[0] + "-" + c[4][:30] for c in CASES])
def test_bad_arguments(Web, name, args, kwargs, kind, text):
    command = getattr(Web, name)
    kwargs = dict(kwargs)
    if name not in ("GetDownloadPath", "ChangeBrowser"):
        kwargs.setdefault("delayBefore", 0)
    with pytest.raises(kind) as caught:
        command(*args, **kwargs)
    assert str(caught.value) == text
    assert command(*args, **dict(kwargs, continueOnError=True)) is None
    # A continueOnError that fails its own check still counts by its truth.
    if "continueOnError" not in kwargs:
        assert command(*args, **dict(kwargs, continueOnError="yes")) is None


def test_browser_choice_is_checked_before_anything_changes(Web):
    before = Web._BROWSER_INFO_KEY
    with pytest.raises(ValueError) as caught:
        Web.ChangeBrowser("Chrome")
    assert str(caught.value) == '"Chrome" is wrong,it can only be "chrome" or "chromium" or "edge" or "360"'
    with pytest.raises(TypeError):
        Web.ChangeBrowser("edge", 5)
    assert Web._BROWSER_INFO_KEY == before


def test_a_browser_that_is_not_installed(Web, qv):
    import qvrpa.qvworker._web as web
    old = Web._BROWSER_INFO_KEY
    Web._BROWSER_INFO_KEY = "360"
    try:
        with pytest.raises(OSError) as caught:
            Web.CreateBrowser(delayBefore=0)
        assert str(caught.value) == "360se not found! please set exe path."
    finally:
        Web._BROWSER_INFO_KEY = old


def test_support_mode_is_recorded_before_the_later_checks(Web):
    Web.CreateBrowser(browserExePath="/bin/sh", supportMode="all", userData=5, continueOnError=True)
    assert Web._SUPPORT_MODE == "all"


def test_profile_locations(qv, monkeypatch):
    import qvrpa.qvworker._web as web
    monkeypatch.setenv("XDG_CONFIG_HOME", "/cfg")
    cases = [("chrome", None, "/cfg/google-chrome/Default"), ("chromium", None, "/cfg/chromium/Default"),
             ("edge", None, "/cfg/microsoft-edge/Default"), ("360", None, "/cfg/360se6/Default"),
             # An empty userData makes a bare switch: the browser runs on its standard folder.
             ("edge", "/u", "/u/Default"), ("chromium", "", "/cfg/chromium/Default")]
    for key, user_data, folder in cases:
        monkeypatch.setattr(web.Web, "_BROWSER_INFO_KEY", key)
        assert web._GetDefaultPath(user_data) == folder
