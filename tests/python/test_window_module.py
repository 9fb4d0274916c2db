"""How the window module sets its classes up: order, tables, wrapping,
signatures and help texts."""
import inspect
import typing

import pytest

from conftest import run_python
from qvrpa import uiautomation as uia

WINDOW = ["Close", "GetActive", "SetActive", "Show", "Exists", "GetSize", "SetSize", "Move", "TopMost",
          "GetClass", "GetPath", "GetPID"]
WINMOUSE = ["_messageMoveTo", "_simulateMoveTo", "_dblclick", "_sureMouseRect", "_simulateClick",
            "_messageClick", "Action", "Hover", "Click", "Move", "GetPos", "Drag", "Wheel"]
WINKEYBOARD = ["InputText", "PressKey", "Input", "Press"]
WINELEMENT = ["FindElementByQv", "GetChildren", "GetParent", "GetSibling", "Exists", "GetCheck", "SetCheck",
              "GetSelect", "SetSelect", "GetValue", "SetValue", "GetRect", "ScreenCapture", "Wait"]
TABLES = {
    "Window": ["_paramDict"],
    "WinMouse": ["_paramDict", "_auxiliaryButtonDict"],
    "WinKeyboard": ["_paramDict", "_auxiliaryButtonDict", "_simulateButtonDict", "_messageButtonDict"],
    "WinElement": ["_paramDict"],
}
FUNCTIONS = {"Window": WINDOW, "WinMouse": WINMOUSE, "WinKeyboard": WINKEYBOARD, "WinElement": WINELEMENT}

# One name, one annotation, in every Window and WinElement command.
ANNOTATIONS = {
    "target": typing.Union[str, uia.Control], "qvTargetStr": str, "anchorsElement": uia.Control,
    "option": typing.Union[str, int], "rect": dict,
    **{name: int for name in ("searchDelay", "delayAfter", "delayBefore", "upLevels", "width", "height", "x", "y",
                              "cursorOffsetX", "cursorOffsetY")},
    **{name: bool for name in ("continueOnError", "setForeground", "isReturnHwnd", "isTopMost", "isCheck")},
    **{name: str for name in ("showStatus", "searchType", "position", "mode", "getMethod", "relativeType",
                              "waitType", "cursorPosition", "simulateType", "value", "filePath",
                              "checkResultMethod")},
}

TITLES = {
    "Window.Close": "关闭窗口", "Window.GetActive": "获取活动窗口", "Window.SetActive": "设置活动窗口",
    "Window.Show": "更改窗口显示状态", "Window.Exists": "判断窗口是否存在", "Window.GetSize": "获取窗口大小",
    "Window.SetSize": "改变窗口大小", "Window.Move": "移动窗口位置", "Window.TopMost": "窗口置顶",
    "Window.GetClass": "获取窗口类名", "Window.GetPath": "获取窗口程序的文件路径", "Window.GetPID": "获取进程PID",
    "WinElement.FindElementByQv": "依据qvrpa拾取器获取的元素特征码查找元素", "WinElement.GetChildren": "获取子元素",
    "WinElement.GetParent": "获取父元素", "WinElement.GetSibling": "获取相邻元素",
    "WinElement.Exists": "判断元素是否存在", "WinElement.GetCheck": "获取元素勾选",
    "WinElement.SetCheck": "设置元素勾选", "WinElement.GetSelect": "获取元素选择",
    "WinElement.SetSelect": "设置元素选择", "WinElement.GetValue": "获取元素文本",
    "WinElement.SetValue": "设置元素文本", "WinElement.GetRect": "获取元素区域",
    "WinElement.ScreenCapture": "元素截图", "WinElement.Wait": "等待元素（等待元素显示或消失）",
    "WinMouse.Action": "点击目标元素", "WinMouse.Hover": "移动到目标上", "WinMouse.Click": "模拟点击",
    "WinMouse.Move": "# 模拟移动", "WinMouse.GetPos": "获取鼠标位置", "WinMouse.Drag": "模拟拖动",
    "WinMouse.Wheel": "模拟滚轮", "WinKeyboard.InputText": "在目标中输入", "WinKeyboard.PressKey": "在目标中按键",
    "WinKeyboard.Input": "输入文本", "WinKeyboard.Press": "模拟按键",
}

USAGE = {
    "Window.SetSize": "Window.SetSize(target, 800, 600)",
    "Window.Move": "Window.Move(target, 0, 0)",
    "Window.Show": 'Window.Show(target, showStatus="show")',
    "WinElement.FindElementByQv": 'WinElement.FindElementByQv("", searchDelay=10000, anchorsElement=None, '
                                  'continueOnError=False, delayAfter=100, delayBefore=100)',
    "WinElement.ScreenCapture": 'WinElement.ScreenCapture(target, "D:/1.png", rect=None, searchDelay=10000, '
                                'anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)',
}


@pytest.fixture(scope="module")
def win(qv):
    import qvrpa.qvworker._win as module
    return module


def plain(cls, name):
    """The function that hotkeyPause wrapped."""
    return inspect.unwrap(vars(cls)[name].__func__)


def test_classes_hold_their_tables_then_their_functions(win):
    assert [name for name in vars(win) if name in FUNCTIONS] == ["Window", "WinMouse", "WinKeyboard", "WinElement"]
    for class_name, functions in FUNCTIONS.items():
        cls = getattr(win, class_name)
        assert cls.__module__ == "qvrpa.qvworker._win"
        assert cls.__bases__ == (object,) and cls.__doc__ is None
        assert list(vars(cls))[0] == "__module__" and cls.__qualname__ == class_name
        own = [n for n in vars(cls) if not n.startswith("__")]
        assert own == TABLES[class_name] + functions
        for name in functions:
            assert isinstance(vars(cls)[name], staticmethod)
            function = plain(cls, name)
            assert function.__qualname__ == class_name + "." + name
            assert function.__module__ == "qvrpa.qvworker._win"


def test_every_function_goes_through_hotkey_pause_in_creation_order(tmp_path):
    code = (
        "import qvrpa.qvcore as core\n"
        "seen = []\n"
        "original = core.hotkeyPause\n"
        "def recording(function):\n"
        "    seen.append(function.__qualname__)\n"
        "    return original(function)\n"
        "core.hotkeyPause = recording\n"
        "import qvrpa.qvworker._win\n"
        "print(' '.join(n for n in seen if n.split('.')[0] in ('Window', 'WinMouse', 'WinKeyboard', 'WinElement')))\n"
    )
    result = run_python(code, tmp_path, tmp_path)
    assert result.returncode == 0, result.stderr
    expected = [c + "." + n for c, names in FUNCTIONS.items() for n in names]
    assert result.stdout.split() == expected


def test_a_command_called_through_an_instance_gets_no_instance(qv):
    assert qv.Window().GetActive() == qv.Window.GetActive()
    assert qv.WinElement().GetChildren(5, continueOnError=True) is None


def test_annotations_of_window_and_element_commands(win):
    for class_name in ("Window", "WinElement"):
        cls = getattr(win, class_name)
        for name in FUNCTIONS[class_name]:
            function = plain(cls, name)
            parameters = list(inspect.signature(function).parameters)
            annotations = dict(function.__annotations__)
            assert list(annotations) == parameters + ["return"], name
            for parameter in parameters:
                expected = ANNOTATIONS[parameter]
                if class_name == "Window" and name == "Exists" and parameter == "target":
                    expected = typing.Union[str, uia.WindowControl]
                assert annotations[parameter] == expected, (name, parameter)


def test_help_texts_have_one_layout(win):
    for class_name in ("Window", "WinElement", "WinMouse", "WinKeyboard"):
        cls = getattr(win, class_name)
        for name in FUNCTIONS[class_name]:
            if name.startswith("_"):
                continue
            qualified = class_name + "." + name
            lines = plain(cls, name).__doc__.split("\n")
            assert lines[0] == "" and lines[-1] == " " * 8, qualified
            assert lines[1] == " " * 8 + TITLES[qualified]
            assert lines[2] == "" and lines[4] == ""
            usage = lines[3][8:]
            assert usage.startswith(qualified + "("), qualified
            if qualified in USAGE:
                assert usage == USAGE[qualified]
            for line in lines[1:-1]:
                assert line == "" or (line.startswith(" " * 8) and not line.endswith(" ")), (qualified, line)
            params = [line[8:] for line in lines[5:-2]]
            names = list(inspect.signature(plain(cls, name)).parameters)
            assert [p.split(":")[1].split(" ")[1] for p in params] == names, qualified
            for p, parameter in zip(params, names):
                required = inspect.signature(plain(cls, name)).parameters[parameter].default is inspect._empty
                assert p.split(": ", 1)[1].startswith("[必选参数]" if required else "[可选参数]"), (qualified, p)
            assert lines[-2][8:].startswith(":return:"), qualified


def test_private_mouse_functions_carry_their_own_help(win):
    docs = {name: plain(win.WinMouse, name).__doc__ for name in WINMOUSE[:6]}
    assert docs["_messageMoveTo"] == docs["_simulateMoveTo"] == "内部函数，模拟鼠标移动到元素内的相对位置"
    assert docs["_dblclick"] == "内部函数，鼠标双击"
    assert docs["_sureMouseRect"] is None
    assert plain(win.WinMouse, "_sureMouseRect").__annotations__ == {}
    assert docs["_simulateClick"] == "内部函数，模拟模式鼠标点击元素"
    assert docs["_messageClick"] == "内部函数，消息模式鼠标点击元素"


def test_allowed_values_tables(win):
    assert win.Window._paramDict == {"showStatus": ["show", "hide", "max", "min", "restore"]}
    assert list(win.WinElement._paramDict.items()) == [
        ("searchType", ["all", "first", "last"]), ("mode", ["text", "index", "value"]),
        ("getMethod", ["auto", "name", "value", "text"]), ("relativeType", ["parent", "root", "screen"]),
        ("waitType", ["show", "hide"]), ("position", ["next", "previous"]),
        ("cursorPosition", ["center", "topLeft", "topRight", "bottomLeft", "bottomRight"]),
        ("simulateType", ["simulate", "message"])]
    assert list(win.WinMouse._paramDict.items()) == [
        ("button", ["left", "right", "middle"]), ("clickType", ["click", "dblclick", "down", "up"]),
        ("cursorPosition", ["center", "topLeft", "topRight", "bottomLeft", "bottomRight"]),
        ("simulateType", ["simulate", "message"]), ("keyModifiers", ["Alt", "Ctrl", "Shift", "Win"]),
        ("scrollDirection", ["down", "up"])]
    # Two tables of one content are still two tables.
    assert win.WinElement._paramDict["cursorPosition"] is not win.WinMouse._paramDict["cursorPosition"]


def test_key_tables(win):
    keyboard = win.WinKeyboard
    names = keyboard._paramDict["button"]
    assert list(keyboard._paramDict) == ["simulateType", "keyModifiers", "pressType", "button"]
    assert len(names) == len(set(names)) == 101
    assert names[:5] == ["Left Alt", "Left Ctrl", "Left Shift", "Capslock", "Left Win"]
    assert names[names.index("Numpad 9") + 1] == "Numpad 0"
    assert names[-11:] == ["`", "-", "=", "[", "]", ";", "'", "\\", ",", ".", "/"]
    assert set(keyboard._simulateButtonDict) == set(names)
    assert list(keyboard._simulateButtonDict)[:3] == ["Backspace", "Tab", "Enter"]
    assert len(keyboard._messageButtonDict) == 42
    assert set(keyboard._messageButtonDict) < set(names)
    for name, vk, word in [("PrintScreen", 0x2A, "PRINT"), ("Left Alt", 0xA4, "LALT"), ("Space", 0x20, " "),
                           ("Numpad 0", 0x60, "NUMPAD0"), ("Capslock", 0x14, "CAPITAL"), ("F5", 0x74, None),
                           ("A", 0x41, None), (";", 0xBA, None), ("`", 0xC0, None), ("\\", 0xDC, None)]:
        assert keyboard._simulateButtonDict[name] == vk, name
        assert keyboard._messageButtonDict.get(name) == word, name
    assert win.WinMouse._auxiliaryButtonDict == keyboard._auxiliaryButtonDict == {
        "Alt": 0x12, "Ctrl": 0x11, "Shift": 0x10, "Win": 0x5B}
    assert win.WinMouse._auxiliaryButtonDict is not keyboard._auxiliaryButtonDict


def test_set_select_checks_against_its_own_table(qv):
    qv.WinMouse._paramDict["cursorPosition"].append("side")
    try:
        with pytest.raises(ValueError) as raised:
            qv.WinElement.SetSelect("x", "Red", cursorPosition="side", delayBefore=0, delayAfter=0)
    finally:
        qv.WinMouse._paramDict["cursorPosition"].remove("side")
    assert str(raised.value) == \
        '"side" is wrong,it can only be "center" or "topLeft" or "topRight" or "bottomLeft" or "bottomRight"'
