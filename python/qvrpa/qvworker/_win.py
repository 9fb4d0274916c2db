from typing import Union, Optional, Tuple
from ._pb import *
from ._pb import _SECRET_MASK, _engine, _unread_why
from ._frame import (guard, sleep_ms, element_of, top_level_of, activate, on_element, replies_within, held_keys,
                     check_target, check_anchor, check_lookup, check_delays, check_modifiers, check_cursor,
                     check_pointer, check_rect)
from qvrpa import uiautomation as uia
import time


def _kept_elsewhere(window, asked):
    """The error of a move or resize that the window manager refused or changed
    (a tiling manager keeps a tiled window in its tile), with the rectangle it kept;
    without a window manager, its program kept it."""
    rect = window.BoundingRectangle
    keeper = "the window manager" if _engine.desktop.is_managed(window.Element) else "its program"
    return RuntimeError("%s kept the window at {\"height\": %d, \"width\": %d, \"x\": %d, \"y\": %d} instead of %s"
                        % (keeper, rect.height(), rect.width(), rect.left, rect.top, asked))


class Window:
    _paramDict = {
        "showStatus": ["show", "hide", "max", "min", "restore"],
    }

    @staticmethod
    @qvcore.hotkeyPause
    def Close(target: Union[str, uia.Control]) -> None:
        """
        关闭窗口

        Window.Close(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :return: None
        """
        check_target(target)
        control = top_level_of(target)
        if isinstance(control, uia.WindowControl):
            control.GetWindowPattern().Close()
            return None
        raise TypeError(type(control).__name__ + " is not WindowControl,only WindowControl can be closed")

    @staticmethod
    @qvcore.hotkeyPause
    def GetActive(isReturnHwnd: bool = True) -> Union[uia.Control, int]:
        """
        获取活动窗口

        Window.GetActive(isReturnHwnd=True)

        :param isReturnHwnd: [可选参数]是否返回窗口句柄，True时函数返回窗口句柄，False时返回窗口元素对象。默认True
        :return:窗口句柄或者窗口元素对象
        """
        CheckParamType(isReturnHwnd, bool)
        handle = uia.GetForegroundWindow()
        if isReturnHwnd:
            return handle
        return uia.ControlFromHandle(handle)

    @staticmethod
    @qvcore.hotkeyPause
    def SetActive(target: Union[str, uia.Control]) -> bool:
        """
        设置活动窗口

        Window.SetActive(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :return: bool。激活成功返回True，否则返回False
        """
        check_target(target)
        control = top_level_of(target)
        if hasattr(control, "SetActive"):
            return control.SetActive()
        raise AttributeError(type(control).__name__ + " don't supports SetActive")

    @staticmethod
    @qvcore.hotkeyPause
    def Show(target: Union[str, uia.Control], showStatus: str = "show") -> bool:
        """
        更改窗口显示状态

        Window.Show(target, showStatus="show")

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :param showStatus: [可选参数]"show":显示; "hide":隐藏; "max":最大化; "min":最小化; "restore":还原。默认"show"
        :return: bool。执行成功返回True，否则返回False
        """
        check_target(target)
        CheckStrParam("showStatus", showStatus, Window._paramDict)
        control = top_level_of(target)
        if showStatus == "show":
            result = control.Show()
        elif showStatus == "hide":
            result = control.Hide()
        elif showStatus == "max":
            if control.IsMaximize():
                return True
            result = control.Maximize()
        elif showStatus == "min":
            if control.IsMinimize():
                return True
            result = control.Minimize()
        else:
            result = control.Restore()
        if type(result).__name__ == "int":
            return True
        if isinstance(result, bool):
            return result
        raise TypeError("showStatus is \u201c" + showStatus + "\u201d and result is " + str(result)
                        + ",the result type is " + type(result).__name__)

    @staticmethod
    @qvcore.hotkeyPause
    def Exists(target: Union[str, uia.WindowControl]) -> bool:
        """
        判断窗口是否存在

        Window.Exists(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象
        :return: bool。窗口存在返回True,否则返回False
        """
        CheckParamType(target, (str, uia.WindowControl))
        if isinstance(target, str):
            return FindElement(target, searchDelay=0, continueOnError=True) is not None
        if not target.IsTopLevel():
            raise ValueError("目标元素不是顶级元素")
        return target.Exists(maxSearchSeconds=UIACONFIG["uiaMaxSearchSeconds"])

    @staticmethod
    @qvcore.hotkeyPause
    def GetSize(target: Union[str, uia.Control]) -> dict:
        """
        获取窗口大小

        Window.GetSize(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :return: {"height":int, "width":int, "x":int, "y":int}
        """
        check_target(target)
        rect = top_level_of(target).BoundingRectangle
        return {"height": rect.height(), "width": rect.width(), "x": rect.left, "y": rect.top}

    @staticmethod
    @qvcore.hotkeyPause
    def SetSize(target: Union[str, uia.Control], width: int, height: int) -> None:
        """
        改变窗口大小

        Window.SetSize(target, 800, 600)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :param width: [必选参数]窗口宽度
        :param height: [必选参数]窗口高度
        :return: None
        """
        check_target(target)
        CheckParamType(width, int)
        CheckParamType(height, int)
        width, height = FixZero(width), FixZero(height)
        control = top_level_of(target)
        if not control.GetTransformPattern().Resize(width, height, waitTime=0.01):
            raise _kept_elsewhere(control, "width %d, height %d" % (width, height))
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Move(target: Union[str, uia.Control], x: int, y: int) -> None:
        """
        移动窗口位置

        Window.Move(target, 0, 0)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :param x: [必选参数]移动到新位置的横坐标
        :param y: [必选参数]移动到新位置的纵坐标
        :return: None
        """
        check_target(target)
        CheckParamType(x, int)
        CheckParamType(y, int)
        x, y = FixZero(x), FixZero(y)
        control = top_level_of(target)
        if not control.GetTransformPattern().Move(x, y, waitTime=0.01):
            raise _kept_elsewhere(control, "x %d, y %d" % (x, y))
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def TopMost(target: Union[str, uia.Control], isTopMost: bool = True) -> bool:
        """
        窗口置顶

        Window.TopMost(target, isTopMost=True)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :param isTopMost: [可选参数]是否使窗口置顶，窗口置顶:true 窗口取消置顶:false。默认True
        :return: bool值，设置成功返回True，否则返回False
        """
        check_target(target)
        CheckParamType(isTopMost, bool)
        control = top_level_of(target)
        control.SetTopmost(isTopmost=not isTopMost, waitTime=0.01)
        return control.SetTopmost(isTopmost=isTopMost, waitTime=0.01)

    @staticmethod
    @qvcore.hotkeyPause
    def GetClass(target: Union[str, uia.Control]) -> str:
        """
        获取窗口类名

        Window.GetClass(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :return: 窗口的类名称
        """
        check_target(target)
        return top_level_of(target).ClassName

    @staticmethod
    @qvcore.hotkeyPause
    def GetPath(target: Union[str, uia.Control]) -> str:
        """
        获取窗口程序的文件路径

        Window.GetPath(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :return: 文件绝对路径
        """
        return _engine.system.executable_path(Window.GetPID(target))

    @staticmethod
    @qvcore.hotkeyPause
    def GetPID(target: Union[str, uia.Control]) -> int:
        """
        获取进程PID

        Window.GetPID(target)

        :param target: [必选参数]qvRPA拾取器获取的目标窗口元素特征字符串或uia目标窗口元素对象，也可选取窗口内始终存在的元素。
        :return: PID
        """
        check_target(target)
        return top_level_of(target).ProcessId


class WinMouse:
    _paramDict = {
        "button": ["left", "right", "middle"],
        "clickType": ["click", "dblclick", "down", "up"],
        "cursorPosition": ["center", "topLeft", "topRight", "bottomLeft", "bottomRight"],
        "simulateType": ["simulate", "message"],
        "keyModifiers": ["Alt", "Ctrl", "Shift", "Win"],
        "scrollDirection": ["down", "up"],
    }
    _auxiliaryButtonDict = {
        "Alt": uia.Keys.VK_MENU,
        "Ctrl": uia.Keys.VK_CONTROL,
        "Shift": uia.Keys.VK_SHIFT,
        "Win": uia.Keys.VK_LWIN,
    }

    @staticmethod
    @qvcore.hotkeyPause
    def _messageMoveTo(targetElement: uia.Control, clickX: int, clickY: int, keyModifiers: list,
                       waitTime: float = 0.01) -> Tuple[int, int]:
        """内部函数，模拟鼠标移动到元素内的相对位置"""
        with held_keys(WinMouse, keyModifiers, waitTime):
            handleElement, _hwnd = Gnh(targetElement, 3, 4)
            # A motion and a hover event for the window; without a window the
            # engine raises rather than send them nowhere.
            _engine.input.message_move(_hwnd or 0, clickX, clickY)
        return clickX, clickY

    @staticmethod
    @qvcore.hotkeyPause
    def _simulateMoveTo(targetElement: uia.Control, clickX: int, clickY: int, keyModifiers: list,
                        moveSmoothly: bool, waitTime: float = 0.01) -> Tuple[int, int]:
        """内部函数，模拟鼠标移动到元素内的相对位置"""
        with held_keys(WinMouse, keyModifiers, waitTime):
            pointX, pointY = targetElement.MoveCursorToInnerPos(clickX, clickY, simulateMove=moveSmoothly)
        return pointX, pointY

    @staticmethod
    @qvcore.hotkeyPause
    def _dblclick(button: str, pointX: int, pointY: int, waitTime: float = 0.01) -> None:
        """内部函数，鼠标双击"""
        # 0.05 s from each press to its release, half the double-click time
        # between the clicks; the button comes up however the call ends.
        _engine.input.double_click_at(_engine.input.button_number(button), pointX, pointY, 0.05,
                                      uia.GetDoubleClickTime() / 2000)
        time.sleep(waitTime)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _sureMouseRect(_simulateType, _cursorPosition, _rect, _cursorOffsetX, _cursorOffsetY):
        X = _cursorOffsetX
        Y = _cursorOffsetY
        if _simulateType == "simulate":
            # Relative to the element; a negative value counts from the right or bottom edge.
            if _cursorPosition == "center":
                X += _rect.xcenter() - _rect.left
                Y += _rect.ycenter() - _rect.top
            elif _cursorPosition == "topRight":
                X += _rect.width()
            elif _cursorPosition == "bottomLeft":
                Y += _rect.height()
            elif _cursorPosition == "bottomRight":
                X += _rect.width()
                Y += _rect.height()
            if X < 0:
                X -= _rect.width()
            if Y < 0:
                Y -= _rect.height()
        elif _simulateType == "message":
            if _cursorPosition == "center":
                X += _rect.xcenter()
                Y += _rect.ycenter()
            elif _cursorPosition == "topLeft":
                X += _rect.left
                Y += _rect.top
            elif _cursorPosition == "topRight":
                X += _rect.right
                Y += _rect.top
            elif _cursorPosition == "bottomLeft":
                X += _rect.left
                Y += _rect.bottom
            elif _cursorPosition == "bottomRight":
                X += _rect.right
                Y += _rect.bottom
        return X, Y

    @staticmethod
    @qvcore.hotkeyPause
    def _simulateClick(targetElement: uia.Control, button: str, clickType: str, clickX: int, clickY: int,
                       keyModifiers: list, moveSmoothly: bool, waitTime: float = 0.01, aimed=None,
                       mark=None) -> None:
        """内部函数，模拟模式鼠标点击元素"""
        with held_keys(WinMouse, keyModifiers, waitTime):
            if aimed is not None and clickType in ("click", "dblclick"):
                # Where the aim before the held keys found: not aimed again.
                double = clickType == "dblclick"
                _engine.input.click_aimed(targetElement.Element, aimed, _engine.input.button_number(button),
                                          2 if double else 1, moveSmoothly, hold=0.05 if double else 0.0,
                                          gap=uia.GetDoubleClickTime() / 2000 if double else 0.0,
                                          **(mark or {}))
                time.sleep(waitTime)
            elif clickType == "click":
                if button == "left":
                    targetElement.Click(clickX, clickY, simulateMove=moveSmoothly, waitTime=waitTime)
                elif button == "right":
                    targetElement.RightClick(clickX, clickY, simulateMove=moveSmoothly, waitTime=waitTime)
                else:
                    targetElement.MiddleClick(clickX, clickY, simulateMove=moveSmoothly, waitTime=waitTime)
            elif clickType == "dblclick":
                # 0.05 s from each press to its release, half the double-click time between the clicks; the button
                # comes up however the call ends.
                _engine.input.click_element(targetElement.Element, _engine.input.button_number(button), 2, clickX,
                                            clickY, 0.5, 0.5, moveSmoothly, hold=0.05,
                                            gap=uia.GetDoubleClickTime() / 2000)
                time.sleep(waitTime)
            elif clickType in ("down", "up"):
                _press_button(button, clickType, waitTime)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _messageClick(targetElement: uia.Control, button: str, clickType: str, clickX: int, clickY: int,
                      keyModifiers: list, moveSmoothly: bool, waitTime: float = 0.01) -> None:
        """内部函数，消息模式鼠标点击元素"""
        with held_keys(WinMouse, keyModifiers, waitTime):
            handleElement, _hwnd = Gnh(targetElement, 2, 6)
            gap = uia.GetDoubleClickTime() / 2000 if clickType == "dblclick" else 0.0
            # Button events for the window, the point converted once, 0.05 s from
            # each press to its release; a toolkit that ignores sent events gets
            # the element's own action instead. Without a window, or with nothing
            # that would take the click, the engine raises rather than report it done.
            _engine.input.message_click(targetElement.Element, _hwnd or 0, button, clickType, clickX, clickY,
                                        moveSmoothly, 0.05, gap)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Action(target: Union[str, uia.Control], button: str = "left", clickType: str = "click",
               searchDelay: int = 10000, anchorsElement: uia.Control = None, continueOnError: bool = False,
               delayAfter: int = 100, delayBefore: int = 100, setForeground: bool = True,
               cursorPosition: str = "center", cursorOffsetX: int = 0, cursorOffsetY: int = 0,
               keyModifiers: list = None, simulateType: str = "simulate",
               moveSmoothly: bool = False) -> uia.Control:
        """
        点击目标元素

        WinMouse.Action(target, button="left", clickType="click", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100, setForeground=True, cursorPosition="center", cursorOffsetX=0, cursorOffsetY=0, keyModifiers=None, simulateType="simulate", moveSmoothly=False)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param button: [可选参数]鼠标按键 "left":左键; "right":右键; "middle":中键。默认"left"
        :param clickType: [可选参数]点击类型 "click":单击; "dblclick":双击; "down":按下; "up":弹起。默认"click"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param cursorPosition: [可选参数]光标位置 "center":中心; "topLeft":左上角; "topRight":右上角; "bottomLeft":左下角; "bottomRight":右下角。默认"center"
        :param cursorOffsetX: [可选参数]横坐标偏移(像素)。默认0
        :param cursorOffsetY: [可选参数]纵坐标偏移(像素)。默认0
        :param keyModifiers: [可选参数]点击时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param simulateType: [可选参数]操作类型 "simulate":模拟操作; "message":消息操作。默认"simulate"
        :param moveSmoothly: [可选参数]是否平滑移动鼠标。默认False
        :return: 目标元素对象
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("button", button, WinMouse._paramDict)
            CheckStrParam("clickType", clickType, WinMouse._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            CheckParamType(setForeground, bool)
            keyModifiers = check_pointer(WinMouse, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers,
                                         simulateType, WinMouse._paramDict, moveSmoothly)
            sleep_ms(delayBefore)
            started = time.monotonic()
            control = FindElement(target, anchorsElement, searchDelay) if isinstance(target, str) else target
            while True:
                element = element_of(control)
                try:
                    _click(element, button, clickType, searchDelay, setForeground, cursorPosition, cursorOffsetX,
                           cursorOffsetY, keyModifiers, simulateType, moveSmoothly,
                           mark=_found_by_name(control, element))
                    break
                except _engine.input.ItemMovedError:
                    # Looked for again where it lies now; one that has gone fails as its lookup does.
                    left = searchDelay - (time.monotonic() - started) * 1000
                    if left <= 0:
                        raise
                    if isinstance(target, str):
                        control = FindElement(target, anchorsElement, left)
                    else:
                        control.Refind(left / 1000, 0.1)
            sleep_ms(delayAfter)
            return element

    @staticmethod
    @qvcore.hotkeyPause
    def Hover(target: Union[str, uia.Control], searchDelay: int = 10000, anchorsElement: uia.Control = None,
              continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100,
              setForeground: bool = True, cursorPosition: str = "center", cursorOffsetX: int = 0,
              cursorOffsetY: int = 0, keyModifiers: list = None, simulateType: str = "simulate",
              moveSmoothly: bool = True) -> uia.Control:
        """
        移动到目标上

        WinMouse.Hover(target, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100, setForeground=True, cursorPosition="center", cursorOffsetX=0, cursorOffsetY=0, keyModifiers=None, simulateType="simulate", moveSmoothly=True)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param cursorPosition: [可选参数]光标位置 "center":中心; "topLeft":左上角; "topRight":右上角; "bottomLeft":左下角; "bottomRight":右下角。默认"center"
        :param cursorOffsetX: [可选参数]横坐标偏移(像素)。默认0
        :param cursorOffsetY: [可选参数]纵坐标偏移(像素)。默认0
        :param keyModifiers: [可选参数]移动时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param simulateType: [可选参数]操作类型 "simulate":模拟操作; "message":消息操作。默认"simulate"
        :param moveSmoothly: [可选参数]是否平滑移动鼠标。默认True
        :return: 目标元素对象
        """
        with guard(continueOnError):
            check_target(target)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            CheckParamType(setForeground, bool)
            keyModifiers = check_pointer(WinMouse, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers,
                                         simulateType, WinMouse._paramDict, moveSmoothly)
            sleep_ms(delayBefore)
            element = element_of(target, anchorsElement, searchDelay)
            with replies_within(searchDelay):
                x, y, _ = _aim(element, setForeground, simulateType, cursorPosition, cursorOffsetX,
                               cursorOffsetY, simulateType == "simulate")
                if simulateType == "simulate":
                    WinMouse._simulateMoveTo(element, x, y, keyModifiers, moveSmoothly, waitTime=0.01)
                else:
                    WinMouse._messageMoveTo(element, x, y, keyModifiers, waitTime=0.01)
            sleep_ms(delayAfter)
            return element

    @staticmethod
    @qvcore.hotkeyPause
    def Click(button: str = "left", clickType: str = "click", keyModifiers: list = None, delayAfter: int = 100,
              delayBefore: int = 100) -> None:
        """
        模拟点击

        WinMouse.Click(button="left", clickType="click", keyModifiers=None, delayAfter=100, delayBefore=100)

        :param button: [可选参数]鼠标按键 "left":左键; "right":右键; "middle":中键。默认"left"
        :param clickType: [可选参数]点击类型 "click":单击; "dblclick":双击; "down":按下; "up":弹起。默认"click"
        :param keyModifiers: [可选参数]点击时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        CheckStrParam("button", button, WinMouse._paramDict)
        CheckStrParam("clickType", clickType, WinMouse._paramDict)
        keyModifiers = check_modifiers(keyModifiers, WinMouse)
        CheckParamType(delayAfter, int)
        CheckParamType(delayBefore, int)
        sleep_ms(delayBefore)
        with held_keys(WinMouse, keyModifiers):
            px, py = WinMouse.GetPos()
            if clickType == "click":
                if button == "left":
                    uia.Click(px, py, waitTime=0.01)
                elif button == "right":
                    uia.RightClick(px, py, waitTime=0.01)
                else:
                    uia.MiddleClick(px, py, waitTime=0.01)
            elif clickType == "dblclick":
                WinMouse._dblclick(button, px, py, waitTime=0.01)
            else:
                _press_button(button, clickType, 0.01)
        sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Move(x: int, y: int, isRelativeMove: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> None:
        """
        # 模拟移动

        WinMouse.Move(x, y, isRelativeMove=False, delayAfter=100, delayBefore=100)

        :param x: [必选参数]横坐标
        :param y: [必选参数]纵坐标
        :param isRelativeMove: [可选参数]是否相对当前鼠标位置移动。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        CheckParamType(x, int)
        CheckParamType(y, int)
        CheckParamType(isRelativeMove, bool)
        CheckParamType(delayAfter, int)
        CheckParamType(delayBefore, int)
        sleep_ms(delayBefore)
        if isRelativeMove:
            cx, cy = WinMouse.GetPos()
            uia.MoveTo(cx + x, cy + y, waitTime=0.01)
        else:
            uia.MoveTo(x, y, waitTime=0.01)
        sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetPos() -> Tuple[int, int]:
        """
        获取鼠标位置

        WinMouse.GetPos()

        :return: 鼠标位置(x, y)
        """
        return uia.GetCursorPos()

    @staticmethod
    @qvcore.hotkeyPause
    def Drag(x1: int, y1: int, x2: int, y2: int, button: str = "left", keyModifiers: list = None,
             delayAfter: int = 100, delayBefore: int = 100) -> None:
        """
        模拟拖动

        WinMouse.Drag(x1, y1, x2, y2, button="left", keyModifiers=None, delayAfter=100, delayBefore=100)

        :param x1: [必选参数]起点横坐标
        :param y1: [必选参数]起点纵坐标
        :param x2: [必选参数]终点横坐标
        :param y2: [必选参数]终点纵坐标
        :param button: [可选参数]鼠标按键 "left":左键; "right":右键; "middle":中键。默认"left"
        :param keyModifiers: [可选参数]拖动时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        CheckParamType(x1, int)
        CheckParamType(y1, int)
        CheckParamType(x2, int)
        CheckParamType(y2, int)
        CheckStrParam("button", button, WinMouse._paramDict)
        keyModifiers = check_modifiers(keyModifiers, WinMouse)
        CheckParamType(delayAfter, int)
        CheckParamType(delayBefore, int)
        sleep_ms(delayBefore)
        with held_keys(WinMouse, keyModifiers):
            if button == "left":
                uia.DragDrop(x1, y1, x2, y2, waitTime=0.01)
            elif button == "right":
                uia.RightDragDrop(x1, y1, x2, y2, waitTime=0.01)
            else:
                uia.MiddleDragDrop(x1, y1, x2, y2, waitTime=0.01)
        sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Wheel(scrollNum: int, scrollDirection: str = "down", keyModifiers: list = None, delayAfter: int = 100,
              delayBefore: int = 100) -> None:
        """
        模拟滚轮

        WinMouse.Wheel(scrollNum, scrollDirection="down", keyModifiers=None, delayAfter=100, delayBefore=100)

        :param scrollNum: [必选参数]滚动次数
        :param scrollDirection: [可选参数]滚动方向 "down":向下; "up":向上。默认"down"
        :param keyModifiers: [可选参数]滚动时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        CheckParamType(scrollNum, int)
        CheckStrParam("scrollDirection", scrollDirection, WinMouse._paramDict)
        keyModifiers = check_modifiers(keyModifiers, WinMouse)
        CheckParamType(delayAfter, int)
        CheckParamType(delayBefore, int)
        scrollNum = FixZero(scrollNum)
        sleep_ms(delayBefore)
        with held_keys(WinMouse, keyModifiers):
            if scrollDirection == "down":
                uia.WheelDown(scrollNum, waitTime=0.01)
            else:
                uia.WheelUp(scrollNum, waitTime=0.01)
        sleep_ms(delayAfter)
        return None


def _press_button(button, clickType, waitTime):
    # The button's own virtual key: a real press or release where the pointer is.
    key = {"left": uia.Keys.VK_LBUTTON, "right": uia.Keys.VK_RBUTTON, "middle": uia.Keys.VK_MBUTTON}[button]
    if clickType == "down":
        uia.PressKey(key, waitTime=waitTime)
    else:
        uia.ReleaseKey(key, waitTime=waitTime)


def _click(element, button, clickType, searchDelay, setForeground, cursorPosition, cursorOffsetX, cursorOffsetY,
           keyModifiers, simulateType, moveSmoothly, onAimed=None, mark=None):
    """WinMouse.Action's click of the element it found. `onAimed` runs once the click is aimed and checked, before
    anything is pressed: a click that cannot go out raises before it, and what it would change stays as it was.
    `mark` ({"name": ...} or {"value": ...}), what an item was chosen by, is read again right before the press,
    which raises ItemMovedError where the element no longer reads so."""
    # "down" and "up" press where the pointer is: the element's point is not where they land, and an "up" refused
    # would leave the button down.
    moves = simulateType == "simulate" and clickType in ("click", "dblclick")
    with replies_within(searchDelay):
        x, y, aimed = _aim(element, setForeground, simulateType, cursorPosition, cursorOffsetX, cursorOffsetY,
                           moves)
        if onAimed is not None:
            onAimed()
            # What it did can move the element: a GTK 3 combo box's menu scrolls back to the choice just made.
            if aimed is not None and _engine.desktop.bounding_rectangle(element.Element) != aimed.rect:
                x, y, aimed = _aim(element, False, simulateType, cursorPosition, cursorOffsetX, cursorOffsetY,
                                   moves)
        if simulateType == "simulate":
            WinMouse._simulateClick(element, button, clickType, x, y, keyModifiers, moveSmoothly, waitTime=0.01,
                                    aimed=aimed, mark=mark)
        else:
            if mark is not None:
                _require_marked(element, mark)
            WinMouse._messageClick(element, button, clickType, x, y, keyModifiers, moveSmoothly, waitTime=0.01)


# Items of a view of rows, which a program may tie to their place in it rather than to what they show there.
_VIEW_ITEMS = (uia.DataItemControl, uia.ListItemControl, uia.TreeItemControl)


def _found_by_name(control, element):
    """What a click on `element`, the item of a view that `control` found by its name, confirms right before its
    press (see _click): that name; None for anything else, which no row that comes or goes takes the place of."""
    name = control.searchProperties.get("Name") if isinstance(element, _VIEW_ITEMS) else None
    return None if name is None else {"name": name}


def _aim(element, setForeground, simulateType, cursorPosition, cursorOffsetX, cursorOffsetY, pointerGoes):
    """The element's window brought forward when asked, then the point in the element that a pointer command aims
    at, and where the pointer goes there by real input, the engine's aim, which a click there takes as it is
    (None otherwise): the element is brought into view first when it lies scrolled out of it, and a point that a
    press would not reach (beside the part of the element that shows, under another window) is refused before the
    command holds any key."""
    if setForeground:
        activate(element)
    if simulateType == "simulate" and cursorPosition == "center" and cursorOffsetX == 0 and cursorOffsetY == 0:
        # The middle is the engine's: the middle of the part that shows of an element that its window or view
        # cuts off. The rectangle is not read for it.
        x = y = None
    else:
        x, y = WinMouse._sureMouseRect(simulateType, cursorPosition, element.BoundingRectangle, cursorOffsetX,
                                       cursorOffsetY)
        if simulateType == "simulate" and cursorPosition == "center":
            x = None if cursorOffsetX == 0 else x
            y = None if cursorOffsetY == 0 else y
    aimed = None
    if pointerGoes:
        # The offsets count from the element's edges, which a scroll into view moves but does not resize.
        aimed = _engine.input.aim_at(element.Element, x, y, 0.5, 0.5)
    return x, y, aimed


class WinKeyboard:
    _paramDict = {
        "simulateType": ["simulate", "message"],
        "keyModifiers": ["Alt", "Ctrl", "Shift", "Win"],
        "pressType": ["press", "down", "up"],
        "button": [
            "Left Alt", "Left Ctrl", "Left Shift", "Capslock", "Left Win",
            "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
            "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
            "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
            "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
            "Backspace", "Tab", "Enter", "Esc", "Space", "PageUp", "PageDown", "End", "Home",
            "Left", "Up", "Right", "Down", "PrintScreen", "ScrollLock", "Insert", "Delete", "NumLock",
            "Numpad +", "Numpad -", "Numpad .", "Numpad /", "Numpad *",
            "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 4", "Numpad 5", "Numpad 6", "Numpad 7",
            "Numpad 8", "Numpad 9", "Numpad 0",
            "Right Shift", "Right Alt", "Right Ctrl", "Right Win",
            "`", "-", "=", "[", "]", ";", "'", "\\", ",", ".", "/",
        ],
    }
    _auxiliaryButtonDict = {
        "Alt": uia.Keys.VK_MENU,
        "Ctrl": uia.Keys.VK_CONTROL,
        "Shift": uia.Keys.VK_SHIFT,
        "Win": uia.Keys.VK_LWIN,
    }
    _simulateButtonDict = {
        "Backspace": uia.Keys.VK_BACK,
        "Tab": uia.Keys.VK_TAB,
        "Enter": uia.Keys.VK_RETURN,
        "Esc": uia.Keys.VK_ESCAPE,
        "PageUp": uia.Keys.VK_PRIOR,
        "PageDown": uia.Keys.VK_NEXT,
        "End": uia.Keys.VK_END,
        "Home": uia.Keys.VK_HOME,
        "Left": uia.Keys.VK_LEFT,
        "Up": uia.Keys.VK_UP,
        "Right": uia.Keys.VK_RIGHT,
        "Down": uia.Keys.VK_DOWN,
        "PrintScreen": uia.Keys.VK_PRINT,
        "Delete": uia.Keys.VK_DELETE,
        "Insert": uia.Keys.VK_INSERT,
        "ScrollLock": uia.Keys.VK_SCROLL,
        "NumLock": uia.Keys.VK_NUMLOCK,
        "Numpad +": uia.Keys.VK_ADD,
        "Numpad -": uia.Keys.VK_SUBTRACT,
        "Numpad .": uia.Keys.VK_DECIMAL,
        "Numpad /": uia.Keys.VK_DIVIDE,
        "Numpad *": uia.Keys.VK_MULTIPLY,
        "Numpad 0": uia.Keys.VK_NUMPAD0,
        "Numpad 1": uia.Keys.VK_NUMPAD1,
        "Numpad 2": uia.Keys.VK_NUMPAD2,
        "Numpad 3": uia.Keys.VK_NUMPAD3,
        "Numpad 4": uia.Keys.VK_NUMPAD4,
        "Numpad 5": uia.Keys.VK_NUMPAD5,
        "Numpad 6": uia.Keys.VK_NUMPAD6,
        "Numpad 7": uia.Keys.VK_NUMPAD7,
        "Numpad 8": uia.Keys.VK_NUMPAD8,
        "Numpad 9": uia.Keys.VK_NUMPAD9,
        "Left Alt": uia.Keys.VK_LMENU,
        "Right Alt": uia.Keys.VK_RMENU,
        "Left Ctrl": uia.Keys.VK_LCONTROL,
        "Right Ctrl": uia.Keys.VK_RCONTROL,
        "Left Shift": uia.Keys.VK_LSHIFT,
        "Right Shift": uia.Keys.VK_RSHIFT,
        "Capslock": uia.Keys.VK_CAPITAL,
        "Left Win": uia.Keys.VK_LWIN,
        "Right Win": uia.Keys.VK_RWIN,
        "F1": uia.Keys.VK_F1,
        "F2": uia.Keys.VK_F2,
        "F3": uia.Keys.VK_F3,
        "F4": uia.Keys.VK_F4,
        "F5": uia.Keys.VK_F5,
        "F6": uia.Keys.VK_F6,
        "F7": uia.Keys.VK_F7,
        "F8": uia.Keys.VK_F8,
        "F9": uia.Keys.VK_F9,
        "F10": uia.Keys.VK_F10,
        "F11": uia.Keys.VK_F11,
        "F12": uia.Keys.VK_F12,
        "0": uia.Keys.VK_0,
        "1": uia.Keys.VK_1,
        "2": uia.Keys.VK_2,
        "3": uia.Keys.VK_3,
        "4": uia.Keys.VK_4,
        "5": uia.Keys.VK_5,
        "6": uia.Keys.VK_6,
        "7": uia.Keys.VK_7,
        "8": uia.Keys.VK_8,
        "9": uia.Keys.VK_9,
        "A": uia.Keys.VK_A,
        "B": uia.Keys.VK_B,
        "C": uia.Keys.VK_C,
        "D": uia.Keys.VK_D,
        "E": uia.Keys.VK_E,
        "F": uia.Keys.VK_F,
        "G": uia.Keys.VK_G,
        "H": uia.Keys.VK_H,
        "I": uia.Keys.VK_I,
        "J": uia.Keys.VK_J,
        "K": uia.Keys.VK_K,
        "L": uia.Keys.VK_L,
        "M": uia.Keys.VK_M,
        "N": uia.Keys.VK_N,
        "O": uia.Keys.VK_O,
        "P": uia.Keys.VK_P,
        "Q": uia.Keys.VK_Q,
        "R": uia.Keys.VK_R,
        "S": uia.Keys.VK_S,
        "T": uia.Keys.VK_T,
        "U": uia.Keys.VK_U,
        "V": uia.Keys.VK_V,
        "W": uia.Keys.VK_W,
        "X": uia.Keys.VK_X,
        "Y": uia.Keys.VK_Y,
        "Z": uia.Keys.VK_Z,
        "Space": uia.Keys.VK_SPACE,
        "`": uia.Keys.VK_OEM_3,
        "-": uia.Keys.VK_OEM_MINUS,
        "=": uia.Keys.VK_OEM_PLUS,
        "[": uia.Keys.VK_OEM_4,
        "]": uia.Keys.VK_OEM_6,
        "\\": uia.Keys.VK_OEM_5,
        ";": uia.Keys.VK_OEM_1,
        "'": uia.Keys.VK_OEM_7,
        ",": uia.Keys.VK_OEM_COMMA,
        ".": uia.Keys.VK_OEM_PERIOD,
        "/": uia.Keys.VK_OEM_2,
    }
    _messageButtonDict = {
        "Backspace": "BACK",
        "Tab": "TAB",
        "Enter": "ENTER",
        "Esc": "ESC",
        "PageUp": "PAGEUP",
        "PageDown": "PAGEDOWN",
        "End": "END",
        "Home": "HOME",
        "Left": "LEFT",
        "Up": "UP",
        "Right": "RIGHT",
        "Down": "DOWN",
        "PrintScreen": "PRINT",
        "Delete": "DELETE",
        "Insert": "INSERT",
        "ScrollLock": "SCROLL",
        "NumLock": "NUMLOCK",
        "Numpad +": "ADD",
        "Numpad -": "SUBTRACT",
        "Numpad .": "DECIMAL",
        "Numpad /": "DIVIDE",
        "Numpad *": "MULTIPLY",
        "Numpad 0": "NUMPAD0",
        "Numpad 1": "NUMPAD1",
        "Numpad 2": "NUMPAD2",
        "Numpad 3": "NUMPAD3",
        "Numpad 4": "NUMPAD4",
        "Numpad 5": "NUMPAD5",
        "Numpad 6": "NUMPAD6",
        "Numpad 7": "NUMPAD7",
        "Numpad 8": "NUMPAD8",
        "Numpad 9": "NUMPAD9",
        "Left Alt": "LALT",
        "Right Alt": "RALT",
        "Left Ctrl": "LCTRL",
        "Right Ctrl": "RCTRL",
        "Left Shift": "LSHIFT",
        "Right Shift": "RSHIFT",
        "Capslock": "CAPITAL",
        "Left Win": "LWIN",
        "Right Win": "RWIN",
        "Space": " ",
    }

    @staticmethod
    @qvcore.hotkeyPause
    def InputText(target: Union[str, uia.Control], content: str, clearOldText: bool = True,
                  inputInterval: int = 50, searchDelay: int = 10000, anchorsElement: uia.Control = None,
                  continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100,
                  setForeground: bool = True, simulateType: str = "message", validate: bool = False,
                  clickBeforeInput: bool = False) -> uia.Control:
        """
        在目标中输入

        WinKeyboard.InputText(target, content, clearOldText=True, inputInterval=50, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100, setForeground=True, simulateType="message", validate=False, clickBeforeInput=False)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param content: [必选参数]输入的文本
        :param clearOldText: [可选参数]输入前是否清空原有文本。默认True
        :param inputInterval: [可选参数]按键间隔(毫秒)。默认50
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param simulateType: [可选参数]输入方式 "simulate":模拟输入; "message":消息输入。默认"message"
        :param validate: [可选参数]输入后是否校验元素的值。默认False
        :param clickBeforeInput: [可选参数]输入前是否先点击目标。默认False
        :return: 目标元素对象
        """
        with guard(continueOnError):
            check_target(target)
            CheckSecretType(content, str)
            CheckParamType(clearOldText, bool)
            CheckParamType(inputInterval, int)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            CheckParamType(setForeground, bool)
            CheckStrParam("simulateType", simulateType, WinKeyboard._paramDict)
            CheckParamType(validate, bool)
            CheckParamType(clickBeforeInput, bool)
            if inputInterval < 10:
                inputInterval = 10
            sleep_ms(delayBefore)
            targetElement = _key_target(target, anchorsElement, searchDelay, setForeground, clickBeforeInput,
                                        simulateType)
            checked = validate and hasattr(targetElement, "GetValuePattern")
            before = targetElement.GetValuePattern().Value if checked else None
            # Old text that stays is added to, where none of it is selected: a selection made in the focused
            # element is typed over. In character (message) mode an editable element whose toolkit refuses the
            # focus takes the characters through its editable text.
            try:
                _engine.input.type_into(targetElement.Element, content, inputInterval / 1000,
                                        after_text=not clearOldText, insert_when_refused=simulateType != "simulate",
                                        clear_text=clearOldText)
            except _engine.input.KeptTextError:
                # The check below reports a text that the element kept, in its own words.
                if not validate:
                    raise
            time.sleep(0.01)
            if validate:
                _validate_input(targetElement, content, before)
            sleep_ms(delayAfter)
            return targetElement

    @staticmethod
    @qvcore.hotkeyPause
    def PressKey(target: Union[str, uia.Control], button: str, searchDelay: int = 10000,
                 anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100, setForeground: bool = True, keyModifiers: list = None,
                 simulateType: str = "message", clickBeforeInput: bool = False) -> uia.Control:
        """
        在目标中按键

        WinKeyboard.PressKey(target, button, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100, setForeground=True, keyModifiers=None, simulateType="message", clickBeforeInput=False)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param button: [必选参数]按键名称，如"Enter"、"A"、"F5"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param keyModifiers: [可选参数]按键时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param simulateType: [可选参数]按键方式 "simulate":模拟按键; "message":消息按键。默认"message"
        :param clickBeforeInput: [可选参数]按键前是否先点击目标。默认False
        :return: 目标元素对象
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("button", button, WinKeyboard._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            CheckParamType(setForeground, bool)
            keyModifiers = check_modifiers(keyModifiers, WinKeyboard)
            CheckStrParam("simulateType", simulateType, WinKeyboard._paramDict)
            CheckParamType(clickBeforeInput, bool)
            sleep_ms(delayBefore)
            targetElement = _key_target(target, anchorsElement, searchDelay, setForeground, clickBeforeInput,
                                        simulateType)
            if simulateType == "simulate":
                with held_keys(WinKeyboard, keyModifiers):
                    targetElement.SendKey(WinKeyboard._simulateButtonDict[button], waitTime=0.01)
            else:
                targetElement.SendKeys(_message_keys(button, keyModifiers), waitTime=0.01)
            sleep_ms(delayAfter)
            return targetElement

    @staticmethod
    @qvcore.hotkeyPause
    def Input(content: str, inputInterval: int = 50, delayAfter: int = 100, delayBefore: int = 100,
              simulateType: str = "message") -> None:
        """
        输入文本

        WinKeyboard.Input(content, inputInterval=50, delayAfter=100, delayBefore=100, simulateType="message")

        :param content: [必选参数]输入的文本
        :param inputInterval: [可选参数]按键间隔(毫秒)。默认50
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param simulateType: [可选参数]输入方式 "simulate":模拟输入; "message":消息输入。默认"message"
        :return: None
        """
        CheckSecretType(content, str)
        CheckParamType(delayAfter, int)
        CheckParamType(delayBefore, int)
        CheckStrParam("simulateType", simulateType, WinKeyboard._paramDict)
        if inputInterval < 10:
            inputInterval = 10
        sleep_ms(delayBefore)
        charMode = simulateType != "simulate"
        uia.SendKeys(content, inputInterval / 1000, waitTime=0.01, charMode=charMode)
        sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Press(button: str, pressType: str = "press", keyModifiers: list = None, delayAfter: int = 100,
              delayBefore: int = 100, simulateType: str = "message") -> None:
        """
        模拟按键

        WinKeyboard.Press(button, pressType="press", keyModifiers=None, delayAfter=100, delayBefore=100, simulateType="message")

        :param button: [必选参数]按键名称，如"Enter"、"A"、"F5"
        :param pressType: [可选参数]按键类型 "press":按下并弹起; "down":按下; "up":弹起。默认"press"
        :param keyModifiers: [可选参数]按键时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param simulateType: [可选参数]按键方式 "simulate":模拟按键; "message":消息按键。默认"message"
        :return: None
        """
        CheckStrParam("button", button, WinKeyboard._paramDict)
        CheckStrParam("pressType", pressType, WinKeyboard._paramDict)
        keyModifiers = check_modifiers(keyModifiers, WinKeyboard)
        CheckParamType(delayAfter, int)
        CheckParamType(delayBefore, int)
        CheckStrParam("simulateType", simulateType, WinKeyboard._paramDict)
        sleep_ms(delayBefore)
        if simulateType == "simulate":
            key = WinKeyboard._simulateButtonDict[button]
            with held_keys(WinKeyboard, keyModifiers):
                if pressType == "press":
                    uia.SendKey(key, waitTime=0.01)
                elif pressType == "down":
                    uia.PressKey(key, waitTime=0.01)
                else:
                    uia.ReleaseKey(key, waitTime=0.01)
        else:
            uia.SendKeys(_message_keys(button, keyModifiers), waitTime=0.01)
        sleep_ms(delayAfter)
        return None


def _key_target(target, anchorsElement, searchDelay, setForeground, clickBeforeInput, simulateType):
    """The element that a key command types into: found, its window brought forward and the element clicked
    first, each when asked."""
    targetElement = element_of(target, anchorsElement, searchDelay)
    if setForeground:
        activate(targetElement)
    if clickBeforeInput:
        WinMouse.Action(targetElement, setForeground=False, simulateType=simulateType)
    return targetElement


def _message_keys(button, keyModifiers):
    """A key with its held keys as the key text of a message-mode command."""
    messageText = ""
    for name in keyModifiers:
        messageText += "{" + name + "}"
    return messageText + "{" + WinKeyboard._messageButtonDict.get(button, button) + "}"


def _validate_input(targetElement, content, before):
    # What goes into a password field, and what it shows, stays out of error
    # texts and so out of the run log.
    if hasattr(targetElement, "GetValuePattern"):
        # A browser's page takes the keys later than the call that typed them returns.
        _content = _engine.input.await_value(targetElement.Element, content, before)
        if _content != content:
            if targetElement.IsPassword:
                _content = content = _SECRET_MASK
            raise ValueError("validate error,input text[" + _content + "],right text[" + content + "]")
    else:
        shown = _SECRET_MASK if targetElement.IsPassword else content
        raise OSError("sorry\uff01" + shown + " cannot be verified")


def _selected_from(control):
    """The control whose choice the selection commands read and set for `control`: the combo box whose list a button
    pops up stands for it (LibreOffice shows that button as the box's visible part, a picker gives it), any other
    control for itself."""
    box = control.GetComboBox() if hasattr(control, "GetComboBox") else None
    return box or control


def _listItems(control):
    """The items that the selection commands pick from when `control` is a list: a list control's children, or the
    rows of a table whose rows are selectable items (a GTK list or tree view); None for any other control."""
    if isinstance(control, uia.ListControl):
        return control.GetChildren()
    if hasattr(control, "GetRowItems"):
        return control.GetRowItems()
    return None


def _is_list(control):
    """Whether `control` is a list to the selection commands (see _listItems), without reading its items."""
    if isinstance(control, uia.ListControl):
        return True
    return hasattr(control, "IsRowTable") and control.IsRowTable()


def _item_index(control, item):
    """Where `item` stands among _listItems(control), None when it is not there."""
    if isinstance(control, uia.ListControl):
        itemId = item.GetRuntimeId()
        for index, child in enumerate(control.GetChildren()):
            if child.GetRuntimeId() == itemId:
                return index
        return None
    return control.GetRowItemIndex(item)


def _children(element, searchType):
    if searchType == "all":
        return element.GetChildren()
    if searchType == "first":
        return element.GetFirstChildControl()
    return element.GetLastChildControl()


def _parent(element, upLevels):
    """The element `upLevels` up, never above its top-level window; 0 is that window."""
    if element.IsTopLevel():
        return element
    if upLevels == 0:
        return element.GetTopLevelControl()
    topRuntimeId = element.GetTopLevelControl().GetRuntimeId()
    result = element
    for _ in range(upLevels):
        result = result.GetParentControl()
        if result.GetRuntimeId() == topRuntimeId:
            break
    return result


def _sibling(element, position):
    if position == "next":
        return element.GetNextSiblingControl()
    return element.GetPreviousSiblingControl()


def _is_checked(element):
    if hasattr(element, "GetTogglePattern"):
        pattern = element.GetTogglePattern()
        if pattern:
            return pattern.ToggleState == 1
    elif hasattr(element, "GetSelectionItemPattern"):
        pattern = element.GetSelectionItemPattern()
        if pattern and hasattr(pattern, "IsSelected"):
            return pattern.IsSelected
    return False


def _set_checked(element, isCheck):
    if hasattr(element, "GetTogglePattern"):
        pattern = element.GetTogglePattern()
        if pattern:
            # Each way in is tried only while the state still differs:
            # the toggle action, a click posted to the window, a real click.
            if (pattern.ToggleState == 1) != isCheck:
                pattern.Toggle()
            if (pattern.ToggleState == 1) != isCheck:
                WinMouse.Action(element, setForeground=False, simulateType="message")
            if (pattern.ToggleState == 1) != isCheck:
                element.Click(simulateMove=False, waitTime=0.01)
            if (pattern.ToggleState == 1) != isCheck:
                raise ValueError(type(element).__name__ + " is not " + str(isCheck))
    elif hasattr(element, "GetSelectionItemPattern"):
        pattern = element.GetSelectionItemPattern()
        if pattern and hasattr(pattern, "IsSelected"):
            if not pattern.IsSelected and isCheck:
                pattern.Select()


def _selection(element, mode):
    """The selected item of a list by `mode`, None without one; any other element's value."""
    element = _selected_from(element)
    if not _is_list(element):
        # The name that GetValue's chain falls back on is no choice: a box that tells its choice only in its list
        # is read there.
        choice = element.GetChoiceFromList() if hasattr(element, "GetChoiceFromList") else None
        if choice is not None:
            return choice
        # What the box shows is read once, by its Value. Only an empty one asks whether the box is GTK 4's combo box
        # that tells no text, and goes on to what GetValue's "auto" chain reads next: the name, then the description.
        shown = WinElement.GetValue(element, "value", 10000, None, False, 0, 0)
        if shown:
            return shown
        if hasattr(element, "TellsNoChoiceText") and element.TellsNoChoiceText():
            raise TypeError("the choice of this combo box cannot be read: its toolkit exports no text of the cells "
                            "that show it (GTK 4's combo box)")
        return WinElement.GetValue(element, "name", 10000, None, False, 0, 0) or \
            WinElement.GetValue(element, "text", 10000, None, False, 0, 0)
    pattern = element.GetSelectionPattern() if hasattr(element, "GetSelectionPattern") else None
    if not pattern:
        return None
    selected = pattern.GetSelection()
    if len(selected) > 1:
        raise ValueError("selection is more than one")
    if len(selected) == 0:
        return None
    item = selected[0]
    if mode == "text":
        return item.Name
    if mode == "index":
        return _item_index(element, item)
    if hasattr(item, "GetValuePattern"):
        valuePattern = item.GetValuePattern()
        if valuePattern:
            return valuePattern.Value
    return None


def _click_item(element, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType, onAimed=None, mark=None,
                settle=True):
    """A left click on the element as WinMouse.Action makes it; `onAimed` and `mark` as _click takes them. The
    program is given a moment after the click, unless the caller waits for its answer (`settle` False)."""
    sleep_ms(100)
    _click(element, "left", "click", 10000, False, cursorPosition, cursorOffsetX, cursorOffsetY, [], simulateType,
           False, onAimed, mark)
    if settle:
        sleep_ms(100)


def _select(element, option, mode, setForeground, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType,
            searchDelay):
    """Selects the item that `option` names by `mode`: in a list at once, elsewhere in the list that opening the
    element shows."""
    element = _selected_from(element)
    if setForeground:
        activate(element)
    items = _listItems(element)
    # A list that shows its items in place may change them while the call runs: a file comes or goes in a file
    # manager's folder.
    relist = None if items is None else (lambda: _listItems(element))
    opened = None
    popups = None
    # The choice that a click in the list it opens makes is read back: events sent to a program are its to take or
    # leave, and a press lands where the list shows, which only the program knows for sure. The choice shown before
    # is read for sent events alone, which the program may leave untaken.
    before = _shown_choice(element) if items is None and simulateType == "message" else None
    if items is None:
        popover = None
        if hasattr(element, "GetExpandCollapsePattern") and element.GetExpandCollapsePattern():
            opened = element.GetExpandCollapsePattern()
            # A list that the control's own action cannot close again (GTK 2's option menu) is closed as one that
            # a click opened.
            popups = _engine.input.program_popups(element.Element)
            try:
                opened.Expand()
            except TypeError:
                # libadwaita's combo row has neither an action nor a button that opens it: a press on it does, as
                # a person's, and its choices show in a popover, past the list that shows its choice in place. A
                # sent click runs an action where its toolkit takes no sent events, and there is none to run.
                if simulateType == "message":
                    raise TypeError("this combo box opens its list only to a real press: it has no action that a "
                                    "sent click could run; use real input (simulate)")
                opened = None
                _click_item(element, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType)
                popover = element.GetPopoverList()
        elif not isinstance(element, (uia.TableControl, uia.TreeControl, uia.DataGridControl)):
            # A view of rows opens nothing: a click in its middle would select whatever row lies there.
            popups = _engine.input.program_popups(element.Element)
            _click_item(element, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType)
        _unfiltered(element)
        listControl = popover or element.ListControl()
        if listControl.Exists(0, 0):
            items = listControl.GetChildren()
        # LibreOffice leaves the list of the combo box it hides empty, and shows its own in a window of its own.
        if not items and opened is not None and hasattr(element, "GetShownChoices"):
            items = element.GetShownChoices() or items
    clicked = False
    wanted = None
    if items and relist is None:
        wanted = option if mode == "text" else next(
            (c.Name for index, c in enumerate(items) if _matches(c, index, option, mode)), None)
    try:
        clicked = items is not None and _click_match(items, option, mode, cursorPosition, cursorOffsetX,
                                                     cursorOffsetY, simulateType, relist, searchDelay,
                                                     settle=not wanted or before == wanted)
    finally:
        # A list this call opened, by the control's action or by a click, and no click on its item closed (no such
        # item, a failed click) does not stay open over the window, where it would take the script's next keys
        # and clicks: the control is left as it was found.
        if opened is not None and not clicked:
            try:
                opened.Collapse(waitTime=0.05)
            except TypeError:
                _engine.input.close_popups_beyond(element.Element, popups)
        elif popups is not None and not clicked:
            _engine.input.close_popups_beyond(element.Element, popups)
    if clicked and wanted and before != wanted:
        _require_choice(element, wanted, before, items, min(searchDelay, 3000))
    if not clicked and mode != "index" and hasattr(element, "TellsNoChoiceText") and element.TellsNoChoiceText():
        # No choice matched where none could: the list opened, and was closed again, in vain.
        raise TypeError("the choices of this combo box cannot be told by %s: its toolkit exports no text of the "
                        "cells that show them (GTK 4's combo box); choose one by index" % mode)
    return None


def _unfiltered(element):
    """Empties the search entry above the list that the element shows open, where text left in it hides the choices
    that do not match it, as a person does before looking for one among them all."""
    _engine.input.empty_list_search(element.Element)


def _shown_choice(element):
    """The choice that a combo box's value shows, None where it shows none there (LibreOffice's list box tells it
    only in its list, which would have to open for it)."""
    pattern = element.GetValuePattern() if hasattr(element, "GetValuePattern") else None
    return (pattern.Value or None) if pattern else None


# How long a person's eye rests on a choice that shows after a click before taking it as made: a program that checks
# a choice once its handling of the click is over (from an idle callback, a zero-time timer) has put its old one back
# by then.
_CHOICE_HOLD_MS = 100


def _require_choice(element, wanted, before, items, waitMs):
    """Waits until the box shows the item `wanted` after the click on it, which the call takes for the program's
    answer to the click, and looks once more when a person's eye would have rested on it: a program may put another
    choice back once it has handled the click. Raises where the box does not show it within `waitMs`: where it still
    shows the choice `before` (the program took none of the events; None where it was not read), or shows another
    of its `items` (the press landed on that one); and where it shows anything else at the look after. A choice
    shown otherwise than any item is named is the program's own way to show it."""
    clicked = time.monotonic()
    deadline = clicked + waitMs / 1000
    others = None

    def settled(since=clicked, ms=100):
        # What is left of the moment that a click gives its program, or of a look's rest since `since`.
        sleep_ms(max(0, ms - int((time.monotonic() - since) * 1000)))

    while True:
        shown = _shown_choice(element)
        if shown == wanted:
            # The program may still put another choice back, and at the first look it may be the box's choice from
            # before (not read for a real press), which tells nothing of the click: the look after comes no sooner
            # than the click's moment would end.
            settled(time.monotonic(), _CHOICE_HOLD_MS)
            shown = _shown_choice(element)
            # Swing's combo box empties its Value once its list has gone and goes on showing its choice by its
            # name, where GetSelect reads it then.
            if shown == wanted or (shown is None and element.Name == wanted):
                return
            if shown is None:
                raise ValueError('the click sent for "%s" selected nothing: %s shows no choice a moment later'
                                 % (wanted, type(element).__name__))
            raise ValueError('the click sent for "%s" selected "%s" instead' % (wanted, shown))
        # Where the choice shown before was not read, a box whose Value is empty tells nothing (LibreOffice's list
        # box shows its choice only in its list); a choice shown otherwise than any item is named is the program's
        # own way to show it. Neither is the program's answer: it is given the moment that a click gives it.
        told = not (shown is None is before)
        if told and shown != before:
            if others is None:
                others = _item_names(items, wanted)
            told = shown in others
        if not told:
            settled()
            return
        if time.monotonic() >= deadline:
            break
        sleep_ms(20)
    if shown == before:
        raise ValueError('the click sent for "%s" selected nothing: %s still shows "%s"'
                         % (wanted, type(element).__name__, before))
    raise ValueError('the click sent for "%s" selected "%s" instead' % (wanted, shown))


def _item_names(items, wanted):
    """The names of `items` but `wanted`; an item gone with the list that held it names nothing."""
    names = set()
    for item in items:
        try:
            names.add(item.Name)
        except LookupError:
            pass
    names.discard(wanted)
    return names


def _matches(child, index, option, mode):
    """Whether the item `child`, at `index` among its list's items, is the one that `option` names by `mode`."""
    if mode == "index":
        return index == option
    return _marked(child, {"name": option} if mode == "text" else {"value": option})


def _marked(element, mark):
    """Whether the element reads what `mark` holds (see _click); False where it has gone: a list may still name
    the place of an item that went a moment ago."""
    try:
        if "name" in mark:
            return element.Name == mark["name"]
        valuePattern = element.GetValuePattern() if hasattr(element, "GetValuePattern") else None
        return bool(valuePattern) and valuePattern.Value == mark["value"]
    except LookupError:
        return False


def _require_marked(element, mark):
    if not _marked(element, mark):
        raise _engine.input.ItemMovedError('the item "%s" left its place before the press'
                                           % next(iter(mark.values())))


def _click_match(items, option, mode, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType, relist=None,
                 searchDelay=10000, settle=True):
    """Selects and clicks the first of `items` that `option` names by `mode`; whether it clicked one.

    A program may tie an item's element to its place in the list, not to what it shows there (Dolphin's view of
    files): where a row comes or goes meanwhile, the place that was read holds another item. So an item chosen by
    its name or value is read again where it is aimed at, before it is selected and right before the press, and
    once more after the press; where it has left its place, it is looked for again among what `relist` reads (the
    same `items` without it) and aimed at where it lies now, for up to `searchDelay` ms. An item that is no longer
    there, or that could not be pinned down in that time, raises: the click must not go to another item."""
    mark = None if mode == "index" else ({"name": option} if mode == "text" else {"value": option})
    started = time.monotonic()
    again = False
    while True:
        child = next((c for index, c in enumerate(items) if _matches(c, index, option, mode)), None)
        if child is None:
            if again:
                raise LookupError('the item "%s" left the list before its click could select it' % option)
            return False

        def select():
            if mark is not None:
                # What it selects goes by place: the item is confirmed there before the selection changes.
                _require_marked(child, mark)
            selectionItem = child.GetSelectionItemPattern() if hasattr(child, "GetSelectionItemPattern") else None
            if selectionItem:
                try:
                    selectionItem.Select(waitTime=0.01)
                except TypeError:
                    # A cell of a grid of items (a file manager's icons) that nothing but a click selects: its
                    # table selects rows, which hold other items.
                    pass

        # Selected only once its click is known to go out: an item that no click reaches (one its program hides,
        # which it places nowhere) raises with the control's selection as it was. Swing lists a combo box's
        # choices as labels, which take the click as a person's.
        try:
            _click_item(child, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType, onAimed=select,
                        mark=mark, settle=settle)
            # The place still holds the item after the press, as it did right before it: the press was its. A
            # list that opened for the call closes with the click, and takes its items along.
            if mark is None or relist is None or _marked(child, mark) or _selected_anew(relist(), option, mode):
                return True
        except _engine.input.ItemMovedError:
            if (time.monotonic() - started) * 1000 >= searchDelay:
                raise
        if (time.monotonic() - started) * 1000 >= searchDelay:
            raise LookupError('the item "%s" kept moving in its list: the click could not be sure to select it '
                              'within %d ms' % (option, searchDelay))
        again = True
        items = relist() if relist is not None else items


def _selected_anew(items, option, mode):
    """Whether the item that `option` names among `items`, read anew, is selected."""
    child = next((c for index, c in enumerate(items) if _matches(c, index, option, mode)), None)
    selectionItem = None
    if child is not None and hasattr(child, "GetSelectionItemPattern"):
        selectionItem = child.GetSelectionItemPattern()
    return bool(selectionItem) and selectionItem.IsSelected


def _text_of(element, getMethod):
    result = ""
    if getMethod in ("auto", "value"):
        if hasattr(element, "GetValuePattern"):
            pattern = element.GetValuePattern()
            if pattern:
                result = pattern.Value
        if result == "" and hasattr(element, "GetLegacyIAccessiblePattern"):
            pattern = element.GetLegacyIAccessiblePattern()
            if pattern:
                result = pattern.Value
    if getMethod == "auto":
        if result == "":
            result = element.Name
        if result == "":
            result = element.GetPropertyValue(uia.PropertyId.FullDescriptionProperty)
    elif getMethod == "name":
        result = element.Name
    elif getMethod == "text":
        result = element.GetPropertyValue(uia.PropertyId.FullDescriptionProperty)
    return result


def _set_text(element, value, checkResultMethod):
    # What the element offers decides, whatever its control type: a Writer paragraph is a TextControl with
    # editable text. Text that cannot be set (a label's) raises rather than return as if it had been set.
    if _engine.desktop.pattern_support(element.Element).get("value"):
        try:
            _engine.input.set_value(element.Element, value)
        except _engine.input.KeptTextError:
            # An element that kept its text is what the read-back reports, in its own words.
            if checkResultMethod is None:
                raise
    if checkResultMethod is not None:
        current = WinElement.GetValue(element, getMethod=checkResultMethod)
        if current != value:
            # A password must not end up in an error text, a log or a report.
            if element.IsPassword:
                raise Exception("failed to set value of the password field")
            raise Exception("failed to set value, current value is <" + current + ">, it should be <" + value + ">")
    return None


def _rect_of(element, relativeType):
    result = {}
    rect = element.BoundingRectangle
    if relativeType == "parent":
        if element.GetRuntimeId() == element.GetTopLevelControl().GetRuntimeId():
            result["x"] = 0
            result["y"] = 0
        else:
            parentRect = element.GetParentControl().BoundingRectangle
            result["x"] = rect.left - parentRect.left
            result["y"] = rect.top - parentRect.top
    elif relativeType == "root":
        topRect = element.GetTopLevelControl().BoundingRectangle
        result["x"] = rect.left - topRect.left
        result["y"] = rect.top - topRect.top
    else:
        result["x"] = rect.left
        result["y"] = rect.top
    result["height"] = rect.height()
    result["width"] = rect.width()
    return result


def _capture(element, filePath, rect):
    element.GetTopLevelControl().SetActive(waitTime=0.01)
    return element.CaptureToImage(filePath, x=rect["x"], y=rect["y"], width=rect["width"], height=rect["height"])


def _wait_shown(target, anchorsElement, searchDelay):
    if isinstance(target, str):
        if FindElement(target, anchorsElement, searchDelay, continueOnError=True) is None:
            raise LookupError("<" + target + "> is not show" + _unread_why())
    else:
        _engine.desktop.forget_unread_search()
        if not target.Exists(maxSearchSeconds=searchDelay / 1000, searchIntervalSeconds=0.1):
            raise LookupError(type(target).__name__ + " is not show" + _unread_why())


def _gone(target, anchorsElement):
    """One lookup attempt that finds nothing, and could read what it searched: a program that did not answer may
    still show the element."""
    return (FindElement(target, anchorsElement, searchDelay=0, continueOnError=True) is None
            and not _engine.desktop.search_unanswered())


def _wait_hidden(target, anchorsElement, searchDelay):
    if isinstance(target, str):
        # The limit runs on the monotonic clock, so a clock change can't stretch or cut it.
        started = time.monotonic()
        while not _gone(target, anchorsElement):
            if (time.monotonic() - started) * 1000 >= searchDelay:
                raise LookupError("<" + target + "> is not hide" + _unread_why())
            time.sleep(0.1)
    elif not target.Disappears(maxSearchSeconds=searchDelay / 1000, searchIntervalSeconds=0.1):
        raise LookupError(type(target).__name__ + " is not hide")


class WinElement:
    _paramDict = {
        "searchType": ["all", "first", "last"],
        "mode": ["text", "index", "value"],
        "getMethod": ["auto", "name", "value", "text"],
        "relativeType": ["parent", "root", "screen"],
        "waitType": ["show", "hide"],
        "position": ["next", "previous"],
        "cursorPosition": ["center", "topLeft", "topRight", "bottomLeft", "bottomRight"],
        "simulateType": ["simulate", "message"],
    }

    @staticmethod
    @qvcore.hotkeyPause
    def FindElementByQv(qvTargetStr: str, searchDelay: int = 10000, anchorsElement: uia.Control = None,
                        continueOnError: bool = False, delayAfter: int = 100,
                        delayBefore: int = 100) -> Optional[uia.Control]:
        """
        依据qvrpa拾取器获取的元素特征码查找元素

        WinElement.FindElementByQv("", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param qvTargetStr: [必选参数]qvRPA拾取器获取的目标元素特征字符串
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: 找到的uia元素对象，未找到且continueOnError为True时返回None
        """
        with guard(continueOnError):
            CheckParamType(qvTargetStr, str)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            element = FindElement(qvTargetStr, anchorsElement, searchDelay=searchDelay, continueOnError=continueOnError)
            sleep_ms(delayAfter)
            return element

    @staticmethod
    @qvcore.hotkeyPause
    def GetChildren(target: Union[str, uia.Control], searchType: str = "all", searchDelay: int = 10000,
                    anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                    delayBefore: int = 100) -> Union[list, uia.Control]:
        """
        获取子元素

        WinElement.GetChildren(target, searchType="all", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param searchType: [可选参数]"all":所有子元素; "first":第一个子元素; "last":最后一个子元素。默认"all"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: "all"时返回子元素列表，"first"或"last"时返回一个子元素，没有子元素时返回None
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("searchType", searchType, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _children, searchType)

    @staticmethod
    @qvcore.hotkeyPause
    def GetParent(target: Union[str, uia.Control], upLevels: int = 1, searchDelay: int = 10000,
                  anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                  delayBefore: int = 100) -> uia.Control:
        """
        获取父元素

        WinElement.GetParent(target, upLevels=1, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param upLevels: [可选参数]向上的层数，1为父元素，2为祖父元素，0返回所在的顶级窗口，最多到顶级窗口为止。默认1
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: 父元素对象
        """
        with guard(continueOnError):
            check_target(target)
            CheckParamType(upLevels, int)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _parent, FixZero(upLevels))

    @staticmethod
    @qvcore.hotkeyPause
    def GetSibling(target: Union[str, uia.Control], position: str = "next", searchDelay: int = 10000,
                   anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                   delayBefore: int = 100) -> Optional[uia.Control]:
        """
        获取相邻元素

        WinElement.GetSibling(target, position="next", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param position: [可选参数]"next":下一个相邻元素; "previous":上一个相邻元素。默认"next"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: 相邻元素对象，没有时返回None
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("position", position, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _sibling, position)

    @staticmethod
    @qvcore.hotkeyPause
    def Exists(target: Union[str, uia.Control], anchorsElement: uia.Control = None, continueOnError: bool = False,
               delayAfter: int = 100, delayBefore: int = 100) -> bool:
        """
        判断元素是否存在

        WinElement.Exists(target, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: bool。元素存在返回True，否则返回False；元素所在程序未应答（如被暂停）时，查找时间用尽后同样返回False，不报错
        """
        with guard(continueOnError):
            check_target(target)
            check_anchor(anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            if isinstance(target, str):
                result = FindElement(qvTargetStr=target, anchorsElement=anchorsElement, searchDelay=1000,
                                     continueOnError=True) is not None
            else:
                result = target.Exists(maxSearchSeconds=UIACONFIG["uiaMaxSearchSeconds"])
            sleep_ms(delayAfter)
            return result

    @staticmethod
    @qvcore.hotkeyPause
    def GetCheck(target: Union[str, uia.Control], searchDelay: int = 10000, anchorsElement: uia.Control = None,
                 continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> bool:
        """
        获取元素勾选

        WinElement.GetCheck(target, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: bool。已勾选返回True，否则返回False
        """
        with guard(continueOnError):
            check_target(target)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _is_checked)

    @staticmethod
    @qvcore.hotkeyPause
    def SetCheck(target: Union[str, uia.Control], isCheck: bool = True, searchDelay: int = 10000,
                 anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> bool:
        """
        设置元素勾选

        WinElement.SetCheck(target, isCheck=True, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param isCheck: [可选参数]True勾选，False取消勾选。默认True
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: bool。设置后的勾选状态与isCheck一致返回True，否则返回False
        """
        with guard(continueOnError):
            check_target(target)
            CheckParamType(isCheck, bool)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            element = element_of(target, anchorsElement, searchDelay)
            _set_checked(element, isCheck)
            return isCheck == WinElement.GetCheck(element, 10000, None, continueOnError, FixZero(delayAfter), 100)

    @staticmethod
    @qvcore.hotkeyPause
    def GetSelect(target: Union[str, uia.Control], mode: str = "text", searchDelay: int = 10000,
                  anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                  delayBefore: int = 100) -> Union[str, int]:
        """
        获取元素选择

        WinElement.GetSelect(target, mode="text", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param mode: [可选参数]"text":选中项的文本; "index":选中项的序号(从0开始); "value":选中项的值。默认"text"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: 选中项的文本、序号或值，没有选中项时返回None
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("mode", mode, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _selection, mode)

    @staticmethod
    @qvcore.hotkeyPause
    def SetSelect(target: Union[str, uia.Control], option: Union[str, int], mode: str = "text",
                  searchDelay: int = 10000, anchorsElement: uia.Control = None, setForeground: bool = True,
                  cursorPosition: str = "center", cursorOffsetX: int = 0, cursorOffsetY: int = 0,
                  simulateType: str = "simulate", continueOnError: bool = False, delayAfter: int = 100,
                  delayBefore: int = 100) -> None:
        """
        设置元素选择

        WinElement.SetSelect(target, "", mode="text", searchDelay=10000, anchorsElement=None, setForeground=True, cursorPosition="center", cursorOffsetX=0, cursorOffsetY=0, simulateType="simulate", continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param option: [必选参数]要选择的选项：mode为"text"时为选项文本，"index"时为选项序号(从0开始)，"value"时为选项的值
        :param mode: [可选参数]"text":按文本选择; "index":按序号选择; "value":按值选择。默认"text"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param cursorPosition: [可选参数]点击选项时的光标位置 "center":中心; "topLeft":左上角; "topRight":右上角; "bottomLeft":左下角; "bottomRight":右下角。默认"center"
        :param cursorOffsetX: [可选参数]横坐标偏移(像素)。默认0
        :param cursorOffsetY: [可选参数]纵坐标偏移(像素)。默认0
        :param simulateType: [可选参数]点击方式 "simulate":模拟操作; "message":消息操作。默认"simulate"
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        with guard(continueOnError):
            check_target(target)
            CheckParamType(option, (str, int))
            CheckStrParam("mode", mode, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            CheckParamType(setForeground, bool)
            check_cursor(WinElement._paramDict, cursorPosition, cursorOffsetX, cursorOffsetY)
            CheckStrParam("simulateType", simulateType, WinElement._paramDict)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _select, option, mode,
                              setForeground, cursorPosition, cursorOffsetX, cursorOffsetY, simulateType, searchDelay)

    @staticmethod
    @qvcore.hotkeyPause
    def GetValue(target: Union[str, uia.Control], getMethod: str = "auto", searchDelay: int = 10000,
                 anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> str:
        """
        获取元素文本

        WinElement.GetValue(target, getMethod="auto", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param getMethod: [可选参数]"auto":依次取值、名称和描述中第一个不为空的; "name":元素名称; "value":元素的值; "text":元素的描述。默认"auto"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: 元素的文本
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("getMethod", getMethod, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _text_of, getMethod)

    @staticmethod
    @qvcore.hotkeyPause
    def SetValue(target: Union[str, uia.Control], value: str, searchDelay: int = 10000,
                 anchorsElement: uia.Control = None, checkResultMethod: str = None, continueOnError: bool = False,
                 delayAfter: int = 100, delayBefore: int = 100) -> None:
        """
        设置元素文本

        WinElement.SetValue(target, "", searchDelay=10000, anchorsElement=None, checkResultMethod=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param value: [必选参数]要写入的文本
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param checkResultMethod: [可选参数]写入后读回文本校验的方式，取值同getMethod："auto"、"name"、"value"、"text"，None时不校验。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        with guard(continueOnError):
            check_target(target)
            CheckSecretType(value, str)
            check_lookup(searchDelay, anchorsElement)
            if checkResultMethod is not None:
                CheckStrParam("getMethod", checkResultMethod, WinElement._paramDict)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _set_text, value,
                              checkResultMethod)

    @staticmethod
    @qvcore.hotkeyPause
    def GetRect(target: Union[str, uia.Control], relativeType: str = "parent", searchDelay: int = 10000,
                anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                delayBefore: int = 100) -> dict:
        """
        获取元素区域

        WinElement.GetRect(target, relativeType="parent", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param relativeType: [可选参数]坐标的参照 "parent":相对父元素; "root":相对顶级窗口; "screen":相对屏幕。默认"parent"
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: {"x": int, "y": int, "height": int, "width": int}
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("relativeType", relativeType, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _rect_of, relativeType)

    @staticmethod
    @qvcore.hotkeyPause
    def ScreenCapture(target: Union[str, uia.Control], filePath: str, rect: dict = None, searchDelay: int = 10000,
                      anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
                      delayBefore: int = 100) -> bool:
        """
        元素截图

        WinElement.ScreenCapture(target, "D:/1.png", rect=None, searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param filePath: [必选参数]图片保存路径，支持bmp、jpg、jpeg、png、gif、tif、tiff格式
        :param rect: [可选参数]元素内要截取的区域{"x": int, "y": int, "width": int, "height": int}，x、y为相对元素左上角的偏移，None时截取整个元素。默认None
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: bool。截图保存成功返回True，否则返回False
        """
        with guard(continueOnError):
            check_target(target)
            CheckParamType(filePath, str)
            if rect is None:
                rect = {"x": 0, "y": 0, "width": 0, "height": 0}
            check_rect(rect)
            for number in rect.values():
                CheckParamType(number, int)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            return on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, _capture, filePath, rect)

    @staticmethod
    @qvcore.hotkeyPause
    def Wait(target: Union[str, uia.Control], waitType: str = "show", searchDelay: int = 10000,
             anchorsElement: uia.Control = None, continueOnError: bool = False, delayAfter: int = 100,
             delayBefore: int = 100) -> None:
        """
        等待元素（等待元素显示或消失）

        WinElement.Wait(target, waitType="show", searchDelay=10000, anchorsElement=None, continueOnError=False, delayAfter=100, delayBefore=100)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param waitType: [可选参数]"show":等待元素出现; "hide":等待元素消失（未应答的程序不在桌面查找之列：元素不在任何有应答的程序中即为消失；目标所指窗口的程序未应答时，等待超时后报错并说明该程序未应答）。默认"show"
        :param searchDelay: [可选参数]等待超时时间(毫秒)。默认10000
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找（有值可提高查找速度）。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: None
        """
        with guard(continueOnError):
            check_target(target)
            CheckStrParam("waitType", waitType, WinElement._paramDict)
            check_lookup(searchDelay, anchorsElement)
            check_delays(continueOnError, delayAfter, delayBefore)
            searchDelay = FixZero(searchDelay)
            sleep_ms(delayBefore)
            if waitType == "show":
                _wait_shown(target, anchorsElement, searchDelay)
            else:
                _wait_hidden(target, anchorsElement, searchDelay)
            sleep_ms(delayAfter)
            return None
