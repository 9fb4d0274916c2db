from typing import Union, Optional
from ._other import App, INI, File
from ._pb import *
from ._pb import _engine
from ._frame import guard, sleep_ms, check_delays, check_pointer
from ._win import WinMouse, WinKeyboard, WinElement
from . import _qvrpa_screen_zoom_ratio
import os
import subprocess
import time
from qvrpa import uiautomation as uia

# The channel's transport error: a failure of the socket library (its text is
# the error number) or a reply that reports a channel error (its text).
ZMQError = _engine.web.ZMQError

_QV_CHROME_INI_PATH = _engine.web.settings_path()

# Our extension and its native host: the extension's id is fixed by the key
# in its manifest, so the host's manifest can name it wherever it lies.
_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_EXTENSION_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(_PACKAGE_DIR))), "browser")
_HOST_PATH = os.path.join(os.path.dirname(_engine.__file__), "qvchrome")  # built beside the engine
_HOST_IMAGE = "qvchrome"
_EXTENSION_ID = "njakkookbbegehlbabnofhbejdkanlap"
_PAGE_SCRIPT = []


class TabStateError(Exception):
    def __init__(self, message):
        super().__init__(message)
        self.message = message


def _rzto():
    try:
        _engine.web.check_private_file(_QV_CHROME_INI_PATH)
        value = INI.Read(_QV_CHROME_INI_PATH, "config", "zmqTimeOut", 60, "UTF8")
        if isinstance(value, bool) or not isinstance(value, (str, int)):
            return 60000
        text = str(value).strip()
        digits = text[1:] if text.startswith(("+", "-")) else text
        if not (digits.isascii() and digits.isdigit()):
            return 60000
        seconds = int(text)
        return seconds * 1000 if seconds >= 0 else -1
    except Exception:
        return 60000


def _activate_window2(hwnd):
    automation_id = Web._BROWSER_INFO[Web._BROWSER_INFO_KEY]["menu_bar_automationid"]
    if Web._TASKBAR_TARGET is not None:
        target = Web._TASKBAR_TARGET
    else:
        target = ("[  { 'wnd' : [ ('App' , 'explorer.exe') ] } ,  { 'ctrl' : [ ('AutomationId' , '"
                  + automation_id + "', 'fuzz') ] }]")
    for attempt in range(1, 6):
        try:
            pointX, pointY = WinMouse.GetPos()
            if not WinElement.Exists(target):
                raise Exception(str(target) + " not found")
            WinMouse.Action(target, clickType="click", delayAfter=300)
            uia.SetCursorPos(pointX, pointY)
            time.sleep(0.1)
            if _engine.web.activate_browser_window(hwnd):
                return None
            raise Exception("click taskbar five times, but doesn't activate browser")
        except Exception as e:
            if attempt == 5:
                raise Exception("Failed to activate window: " + (str(e.args[0]) if e.args else str(e)))
            time.sleep(0.2)


def _activate_window(hwnd):
    if not _engine.web.activate_browser_window(hwnd):
        _activate_window2(hwnd)


def _set_topmost(hwnd, topmost=True):
    _engine.web.set_browser_topmost(hwnd, bool(topmost))


def _getHwndByClassAndTitleFlag(win_class, pattern, match_type="endswith"):
    try:
        return _engine.web.find_browser_window(win_class, pattern, match_type == "endswith")
    except Exception:
        return 0


def _browser_hwnd():
    """The X window of the browser the link drives, found by its class and title; 0 when none is."""
    key = Web._BROWSER_INFO_KEY
    row = Web._BROWSER_INFO[key]
    return _getHwndByClassAndTitleFlag(row["win_class"], row["win_title"],
                                       match_type="in" if key == "360" else "endswith")


def _shadow_keys():
    # A browser that draws its own title bar under a compositing window manager counts its shadow in the outer
    # size its page sees, unevenly (GNOME's: 16, 16, 10, 32): the page takes it off to find where it shows.
    hwnd = _browser_hwnd()
    shadow = _engine.web.browser_window_shadow(hwnd) if hwnd else (0, 0, 0, 0)
    return [("shadow", list(shadow))] if any(shadow) else []


def _SCW(action="activate"):
    if action == "close" and Web._PLUGIN_SOCKET is None:
        return None
    key = Web._BROWSER_INFO_KEY
    hwnd = _browser_hwnd()
    if action == "close":
        if hwnd > 0:
            _engine.web.close_browser_window(hwnd)
            time.sleep(0.1)
        return None
    if hwnd == 0:
        raise Exception(key + " window not found")
    _engine.web.restore_browser_window(hwnd, key)
    if action == "activate":
        _activate_window(hwnd)
    elif action == "topmost":
        _set_topmost(hwnd, topmost=True)
        _activate_window(hwnd)
    elif action == "unpin":
        _set_topmost(hwnd, topmost=False)
    return None


def _is_wait_state(e):
    return bool(e.args) and isinstance(e.args[0], str) and e.args[0] in Web._PLUGIN_WAIT_ERROR


def _detail(e):
    return str(e.args[0]) if e.args else str(e)


def _page_script():
    if not _PAGE_SCRIPT:
        _PAGE_SCRIPT.append(_engine.web.read_text_file(os.path.join(_EXTENSION_DIR, "page_script.js")))
    return _PAGE_SCRIPT[0]


def _CheckCS(delayTime=60000):
    beginTime = Msec()
    while True:
        try:
            if _S({"cmd": "CheckQvworkerIsScrolling"}) != False:
                return None
            _S({"CS": _page_script()})
            if _S({"cmd": "CheckQvworkerIsScrolling"}) == False:
                raise Exception("Web command init error")
            return None
        except Exception as e:
            _poll_failure(e, beginTime, delayTime)
        time.sleep(0.2)


def _poll_failure(e, startTime, limit, waitError=lambda error: TabStateError(error.args[0])):
    # A failure while polling the extension: a transport failure resets the
    # channel and is waited out for the channel's own time, a wait state of
    # the tab until `limit` (then waitError of it is raised); anything else
    # ends the polling at once.
    if isinstance(e, ZMQError):
        _PluginInit()
        if Msec() - startTime >= Web._ZMQ_TIMEOUT + 3000:
            raise Exception("plugin error:" + _detail(e) + ", reset now")
    elif _is_wait_state(e):
        if Msec() - startTime >= limit:
            raise waitError(e)
    else:
        raise e


def _GetDefaultPath(userData=None):
    return _engine.web.profile_folder(Web._BROWSER_INFO_KEY, userData)


def _ReadPreferencesFileTextToJson(preferences_path):
    return _engine.web.read_json_file(preferences_path)


def _RestoreBrowser(clearSession, userData=None):
    try:
        _engine.web.restore_profile(_GetDefaultPath(userData=userData), Web._BROWSER_INFO_KEY, bool(clearSession))
    except Exception:
        pass
    return None


def _user_data_folder(userData=None):
    # The user-data folder of the browser that the link starts with userData,
    # as that browser settles it.
    return _engine.web.link_user_data(Web._BROWSER_INFO_KEY, userData)


def _RemoveInstanceLock(userData=None):
    # What the ended browser's single-instance lock left behind, in the
    # profile's user-data folder and the temporary folder. Like the profile
    # repair, it never fails the close.
    try:
        _engine.web.remove_instance_lock(_user_data_folder(userData))
    except Exception:
        pass


def _RegGetBrowserExePath():
    key = Web._BROWSER_INFO_KEY
    exe_name = Web._BROWSER_INFO[key]["exe_name"]
    path = _engine.web.browser_executable(key)
    if path is None:
        raise OSError(exe_name + " not found! please set exe path.")
    return path


def _PluginInit():
    if Web._PLUGIN_CONTEXT is not None:
        Web._PLUGIN_SOCKET.close()
        Web._PLUGIN_CONTEXT.close()
        Web._PLUGIN_SOCKET = None
        Web._PLUGIN_CONTEXT = None
    _engine.web.check_private_file(_QV_CHROME_INI_PATH)
    port = INI.Read(_QV_CHROME_INI_PATH, "config", "port", "49368", "UTF8")
    ip = INI.Read(_QV_CHROME_INI_PATH, "config", "ip", "127.0.0.1", "UTF8")
    channel = _engine.web.Channel(str(ip), str(port), Web._ZMQ_TIMEOUT)
    Web._PLUGIN_CONTEXT = channel
    Web._PLUGIN_SOCKET = channel


def _IsQvrpaStr(code):
    if not isinstance(code, str):
        return False
    return code.replace(" ", "").startswith("[{")


def _S2(command, fromElementUid=None):
    if Web._PLUGIN_CONTEXT is None:
        _PluginInit()
    reply = Web._PLUGIN_SOCKET.request(
        {"cmd": "findElement", "argv": {"selectorString": command, "fromElementUid": fromElementUid, "isForJS": True}})
    text = reply if isinstance(reply, str) else str(reply)
    # The reply goes into the script as a string literal, never as script text.
    script = "qvrpa_qvChrome_findElement(" + _engine.web.encode_request(text) + ", false)"
    result = Web.RunJS(script, isSync=True, continueOnError=False, delayBefore=10, delayAfter=10)
    first = result[0]
    if first is None:
        return None
    return first["elementUid"]


def _S(command):
    if Web._PLUGIN_CONTEXT is None:
        _PluginInit()
    result = Web._PLUGIN_SOCKET.request(command)
    if result["code"] == 0:
        if "data" in result:
            return result["data"]
        raise Exception("key data not in result")
    elif result["code"] == -1:
        raise ZMQError(_text(result["data"]))
    raise Exception(_masked(_text(result["data"]), command))


def _masked(text, command):
    # The browser quotes an address it refuses ('Invalid url: "..."') with
    # its password in the clear.
    url = command.get("url")
    if isinstance(url, str) and url and url in text:
        return text.replace(url, _engine.net.url_for_text(url))
    return text


def _text(value):
    return value if isinstance(value, str) else str(value)


class FieldCriteria:
    _paramDict = {
        "supportMode": ["uia", "web", "all"],
        "matchTabType": ["title", "url"],
        "moveMode": ["smoothCenter", "ifNeed", "fastCenter"],
        "getMode": ["auto", "text", "innerText", "value"],
        "waitType": ["show", "hide"],
        "returnType": ["bool", "id"],
        "relative": ["screen", "root", "parent"],
        "selectMode": ["text", "value", "index"],
        "position": ["next", "prev"],
        "focusMode": ["focus", "blur"],
        "simulateType": ["simulate", "api"],
        "endToDo": ["enter", "blur"],
        "browserWinState": ["activate", "topmost", "untop"],
        "browserType": ["chrome", "chromium", "edge", "360"],
        "filenameConflictAction": ["overwrite", "uniquify"],
    }


def _InnerError(e):
    if isinstance(e, ZMQError):
        _PluginInit()
        raise Exception("plugin error:" + _detail(e) + ", reset now")
    if _is_wait_state(e):
        raise TabStateError(e.args[0])
    raise e


def _check_url(url):
    CheckParamType(url, str)
    if not (url.startswith("https://") or url.startswith("http://")):
        raise ValueError('url must start with "https://" or "http://"')


def _wait_loop(command, delayTime, halfwayTime, stop_mode):
    # The polling of WaitPage and Stop: True once the extension says done,
    # False at the time limit; wait states and transport failures are waited
    # out within their own limits.
    while True:
        try:
            if _S(dict(command)):
                return True
            if not stop_mode and Msec() - halfwayTime >= delayTime:
                return False
        except Exception as e:
            _poll_failure(e, halfwayTime, delayTime)
        if stop_mode and Msec() - halfwayTime >= delayTime:
            return False
        time.sleep(0.2)


# How long a program that was asked to end may take before it is killed, and
# how long what was killed may take to go.
_END_GRACE_MS = 3000
_END_WAIT_MS = 5000


def _link(userData=None):
    # The browser that the commands act on, as the engine tells its processes
    # from everybody else's: the browser we started and the current user's
    # processes on the link's user-data folder, never another user's or
    # another profile's.
    key = Web._BROWSER_INFO_KEY
    try:
        user_data = _user_data_folder(userData)
    except Exception:
        user_data = ""  # no folder: only the browser we started
    started = Web._BROWSERPROCESS
    # Until it is reaped, the started browser's pid cannot pass to another
    # process; poll() reaps it once it has ended.
    started_pid = started.pid if started is not None and started.poll() is None else 0
    return {"image_name": Web._BROWSER_INFO[key]["exe_name"], "user_data": user_data,
            "started_pid": started_pid, "host_image": _HOST_IMAGE,
            "browser_images": [row["exe_name"] for row in Web._BROWSER_INFO.values()]}


def _reap_started(ended):
    # The ended browser we started is not left a zombie until the script ends.
    # A many-threaded program shows as ended while its last threads still go,
    # and only then can it be reaped: wait for that, as long as for the end.
    started = Web._BROWSERPROCESS
    if started is None:
        return
    if ended:
        try:
            started.wait(_END_WAIT_MS / 1000)
        except subprocess.TimeoutExpired:
            pass
    else:
        started.poll()


def _end_program(part, link):
    # Asked first, so that the program can save its data and clean up after
    # itself; killed only if it is still there.
    done = _engine.web.end_link_processes(part, link, _END_GRACE_MS, _END_WAIT_MS)
    _reap_started(done and part == "browser")
    return done


def _end_processes(part, name, link, tryClose):
    for _ in range(tryClose):
        try:
            if _end_program(part, link):
                return
        except Exception:
            pass
    raise OSError("结束" + name + "进程失败")


def _check_selector(target):
    CheckParamType(target, (str, dict))
    if isinstance(target, dict):
        if "selector" not in target or "txt" not in target:
            raise KeyError('if target type is dict, the key must be "selector" and "txt"')
        if not isinstance(target["selector"], str) or not isinstance(target["txt"], str):
            raise TypeError("if target type is dict, selector and txt value type must be str")


def _check_place(onlyvis, index, fromElementQvid):
    # Which of the matching elements, and from where; gives the index after FixZero.
    CheckParamType(onlyvis, bool)
    if index is not None:
        CheckParamType(index, int)
        index = FixZero(index)
    if fromElementQvid is not None:
        CheckParamType(fromElementQvid, str)
    return index


def _check_target(target, onlyvis, index, fromElementQvid):
    # The checks every element command starts with; gives the index after FixZero.
    _check_selector(target)
    return _check_place(onlyvis, index, fromElementQvid)


def _element_request(cmd, target, onlyvis, index, fromElementQvid, keys=(), first=(), must_find=True):
    # One element request after the handshake. A picker selector is first
    # resolved in the page; one that matches nothing fails, or with
    # must_find False gives None and sends nothing. `first` and `keys` are the
    # command's own (key, value) pairs, before and after the element's.
    _CheckCS()
    params = target
    if _IsQvrpaStr(target):
        params = _S2(target, fromElementQvid)
        if params is None:
            if must_find:
                raise Exception("element not found")
            return None
    request = {"cmd": cmd}
    request.update(first)
    request.update({"params": params, "onlyvis": onlyvis, "index": index})
    request.update(keys)
    return _S(request)


def _element_step(cmd, target, onlyvis, index, fromElementQvid, continueOnError, delayAfter, delayBefore, keys=(),
                  first=(), must_find=True):
    # The rest of an element command whose own checks are made: the checks of
    # its last three parameters, the delay before, the one element request and
    # the delay after; gives the reply's data.
    check_delays(continueOnError, delayAfter, delayBefore)
    sleep_ms(delayBefore)
    data = _element_request(cmd, target, onlyvis, index, fromElementQvid, keys, first, must_find)
    sleep_ms(delayAfter)
    return data


def _page_element(command, null_text):
    # A request for an element that the page picks itself; a null reply is a failure.
    _CheckCS()
    data = _S(command)
    if data is None:
        raise Exception(null_text)
    return data


def _check_reach(delayTime, continueOnError, delayAfter, delayBefore, setForeground, checkElementShow):
    CheckParamType(delayTime, int)
    check_delays(continueOnError, delayAfter, delayBefore)
    CheckParamType(setForeground, bool)
    CheckParamType(checkElementShow, bool)


def _reach(target, onlyvis, index, fromElementQvid, delayTime, setForeground, checkElementShow, settle=0):
    # The first half of every pointer command: wait for the element, bring the
    # browser forward and scroll the element into view, all within one budget
    # (the scroll gets what the wait and the activation left of it).
    halfwayTime = Msec()
    uid = Web.WaitElement(target, onlyvis, index, fromElementQvid, waitType="show", delayTime=delayTime,
                          delayAfter=0, delayBefore=0)
    if setForeground:
        _SCW("activate")
    if checkElementShow:
        Web.MoveElementToScreen(uid, moveMode="fastCenter", delayTime=delayTime - (Msec() - halfwayTime),
                                delayAfter=settle, delayBefore=0)
    else:
        Web.MoveElementToScreen(uid, moveMode="fastCenterNoCheck", delayAfter=50, delayBefore=0)
    return uid


def _point_on_screen(uid, cursorPosition, cursorOffsetX, cursorOffsetY):
    rect = Web.GetRect(uid, relative="screen", delayAfter=0, delayBefore=0)
    return Web._sureMouseRect(cursorPosition, rect, cursorOffsetX, cursorOffsetY)


def _require_landing(x, y):
    """Real input at a screen point of the page goes to the window X shows there: a window above the browser's
    (one kept above) would take it, so the point is refused with ValueError before the pointer moves. What the
    browser opened for the field that has the focus (its list of the field's earlier entries, a select's list)
    closes first, as the field's blur closes it: a press there would pick one of its entries."""
    hwnd = _browser_hwnd()
    if _engine.input.own_popup_over(hwnd, x, y):
        active = _S({"cmd": "GetActiveElement"})
        if active is not None:
            _S({"cmd": "Focus", "params": active, "onlyvis": False, "index": None, "focusMode": "blur"})
            _engine.input.own_popup_over(hwnd, x, y, 1.0)
    _engine.input.require_window_landing(hwnd, x, y)


def _modifier_flags(keyModifiers):
    flags = {}
    for keyName in keyModifiers:
        flags[keyName.lower()] = True
    return flags


# The mouse_event flags of each button: (press, release).
_BUTTON_FLAGS = {
    "left": (uia.MouseEventFlag.LeftDown, uia.MouseEventFlag.LeftUp),
    "right": (uia.MouseEventFlag.RightDown, uia.MouseEventFlag.RightUp),
    "middle": (uia.MouseEventFlag.MiddleDown, uia.MouseEventFlag.MiddleUp),
}
_API_CLICKS = {"click": "MouseClick", "dblclick": "MouseDblClick", "down": "MouseDown", "up": "MouseUp"}


def _check_line_actions(moreLineActions):
    CheckParamType(moreLineActions, dict)
    if not all(key in moreLineActions for key in ("flag", "button", "keyModifiers")):
        raise KeyError('moreLineActions must have "flag", "button" and "keyModifiers"')
    if not (isinstance(moreLineActions["flag"], str) and isinstance(moreLineActions["button"], str)
            and isinstance(moreLineActions["keyModifiers"], list)):
        raise TypeError('moreLineActions "flag", "button" value type must be str and "keyModifiers" value type '
                        'must be list')



class Web:
    _BROWSER_INFO_KEY = "chrome"
    _BROWSER_INFO = {
        "chrome": {"win_class": "Google-chrome", "win_title": " - Google Chrome", "menu_bar_automationid": "*Chrome*",
                   "exe_name": "chrome"},
        "chromium": {"win_class": "Chromium", "win_title": " - Chromium", "menu_bar_automationid": "*Chromium*",
                     "exe_name": "chromium"},
        "edge": {"win_class": "Microsoft-edge", "win_title": "Edge", "menu_bar_automationid": "*MSEdge*",
                 "exe_name": "msedge"},
        "360": {"win_class": "360se6_Frame", "win_title": " - 360安全浏览器", "menu_bar_automationid": "*360se*",
                "exe_name": "360se"},
    }
    _PLUGIN_CONTEXT = None
    _PLUGIN_SOCKET = None
    _PLUGIN_WAIT_ERROR = ["page null", "page loading", "DOM not load", "key data not in result", "no tab"]
    _ZMQ_TIMEOUT = _rzto()
    _SUPPORT_MODE = None
    _BROWSERPROCESS = None
    _TASKBAR_TARGET = None

    @staticmethod
    @qvcore.hotkeyPause
    def ChangeBrowser(browserType: str, taskbarTarget: Optional[Union[str, uia.Control]] = None) -> None:
        """切换浏览器类型。用法: Web.ChangeBrowser("chromium")"""
        CheckStrParam("browserType", browserType, FieldCriteria._paramDict)
        if taskbarTarget is not None:
            CheckParamType(taskbarTarget, (str, uia.Control))
            Web._TASKBAR_TARGET = taskbarTarget
        Web._BROWSER_INFO_KEY = browserType
        link = _link()
        if _engine.web.link_processes_run("host", link):
            if _engine.web.link_processes_run("browser", link):
                try:
                    _S({"cmd": "ClearStorage"})
                except Exception:
                    _end_program("browser", link)
                    _end_program("host", link)
        elif _engine.web.link_processes_run("browser", link):
            _end_program("browser", link)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Click(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
              button: str = "left", clickType: str = "click", delayTime: int = 10000, continueOnError: bool = False,
              delayAfter: int = 100, delayBefore: int = 100, setForeground: bool = True,
              checkElementShow: bool = True, cursorPosition: str = "center", cursorOffsetX: int = 0,
              cursorOffsetY: int = 0, keyModifiers: list = None, simulateType: str = "simulate",
              moveSmoothly: bool = False) -> Optional[str]:
        """点击元素。用法: Web.Click("#submit", button="left", clickType="click")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("button", button, WinMouse._paramDict)
            CheckStrParam("clickType", clickType, WinMouse._paramDict)
            _check_reach(delayTime, continueOnError, delayAfter, delayBefore, setForeground, checkElementShow)
            modifiers = check_pointer(WinMouse, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers,
                                      simulateType, FieldCriteria._paramDict, moveSmoothly)
            sleep_ms(delayBefore)
            uid = _reach(target, onlyvis, index, fromElementQvid, FixZero(delayTime), setForeground, checkElementShow)
            if simulateType == "simulate":
                click_x, click_y = _point_on_screen(uid, cursorPosition, cursorOffsetX, cursorOffsetY)
                # A release goes to the window that took the press, wherever the pointer is.
                if clickType != "up":
                    _require_landing(click_x, click_y)
                Web._simulateClick(button, clickType, click_x, click_y, modifiers, moveSmoothly)
            else:
                Web._apiClick(uid, button, clickType, cursorPosition, cursorOffsetX, cursorOffsetY, modifiers)
            sleep_ms(delayAfter)
            return uid
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def CloseBrowser(tryClose: int = 3, userData: str = None, continueOnError: bool = False, delayAfter: int = 100,
                     delayBefore: int = 100, clearSession=False) -> None:
        """关闭浏览器及插件进程并修复配置。用法: Web.CloseBrowser()"""
        with guard(continueOnError, _InnerError):
            CheckParamType(tryClose, int)
            if userData is not None:
                CheckParamType(userData, str)
            check_delays(continueOnError, delayAfter, delayBefore)
            CheckParamType(clearSession, bool)
            sleep_ms(delayBefore)
            if Web._PLUGIN_SOCKET is not None:
                Web._PLUGIN_SOCKET.close()
                Web._PLUGIN_SOCKET = None
            if Web._PLUGIN_CONTEXT is not None:
                Web._PLUGIN_CONTEXT.close()
                Web._PLUGIN_CONTEXT = None
            attempts = max(tryClose, 1)
            link = _link(userData)
            _end_processes("browser", Web._BROWSER_INFO[Web._BROWSER_INFO_KEY]["exe_name"], link, attempts)
            _end_processes("host", _HOST_IMAGE, link, attempts)
            _RemoveInstanceLock(userData)
            _RestoreBrowser(clearSession, userData=userData)
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def CloseTab(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[bool]:
        """关闭当前标签页。用法: Web.CloseTab()"""
        with guard(continueOnError, _InnerError):
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            closeRs = _S({"cmd": "CloseTab"})
            sleep_ms(delayAfter)
            return closeRs
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def CreateBrowser(url: str = None, browserExePath: str = None, isMaximize: bool = True, supportMode: str = "web",
                      userData: str = None, otherStartupParam: list = None, waitPage: bool = True,
                      delayTime: int = 60000, continueOnError: bool = False, delayAfter: int = 100,
                      delayBefore: int = 100, debugPort: int = None, clearSession=False,
                      clearBrowser: bool = True) -> None:
        """启动浏览器并连接插件。用法: Web.CreateBrowser("https://example.com")"""
        with guard(continueOnError, _InnerError):
            if url is not None:
                CheckParamType(url, str)
                # A url that begins with "-" would be read as a switch.
                if url.startswith("-"):
                    raise ValueError('url must not begin with "-"')
            if browserExePath is None:
                browserExePath = _RegGetBrowserExePath()
            else:
                CheckParamType(browserExePath, str)
            if not os.path.exists(browserExePath):
                raise OSError(browserExePath + " is not exists")
            CheckParamType(isMaximize, bool)
            CheckStrParam("supportMode", supportMode, FieldCriteria._paramDict)
            Web._SUPPORT_MODE = supportMode
            if userData is not None:
                CheckParamType(userData, str)
            if otherStartupParam is not None:
                CheckParamType(otherStartupParam, list)
                for item in otherStartupParam:
                    CheckParamType(item, str)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            if debugPort is not None:
                CheckParamType(debugPort, int)
                if isinstance(debugPort, bool) or not 0 < debugPort < 65536:
                    raise ValueError("debugPort must be a port number from 1 to 65535")
            CheckParamType(clearBrowser, bool)
            CheckParamType(clearSession, bool)
            runParam = _browser_command(browserExePath, url, isMaximize, supportMode, userData, otherStartupParam,
                                        debugPort)
            sleep_ms(delayBefore)
            # The profile the browser will run on: its last user-data switch
            # counts, also one among otherStartupParam.
            _start_browser(runParam, _engine.web.user_data_switch(runParam), clearSession, waitPage,
                           FixZero(delayTime), url)
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def CreateTab(url: str = None, tabActive: bool = True, waitPage: bool = True, delayTime: int = 60000,
                  continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[bool]:
        """新建标签页。用法: Web.CreateTab("https://example.com")"""
        with guard(continueOnError, _InnerError):
            if url is not None:
                _check_url(url)
            CheckParamType(tabActive, bool)
            CheckParamType(waitPage, bool)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            newUrl = _navigate({"cmd": "CreateTab", "url": url, "active": tabActive}, waitPage, FixZero(delayTime),
                               "create tab wait for load timeout")
            sleep_ms(delayAfter)
            if url is None:
                return None
            return url in newUrl
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetDownloadPath(userData: str = None, continueOnError: bool = False) -> Optional[str]:
        """读取浏览器的默认下载目录。用法: Web.GetDownloadPath()"""
        with guard(continueOnError):
            if userData is not None:
                CheckParamType(userData, str)
            CheckParamType(continueOnError, bool)
            preferences = _ReadPreferencesFileTextToJson(_GetDefaultPath(userData) + "/Preferences")
            return preferences["download"]["default_directory"]
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Download(url: str, fileName: str = None, filenameConflictAction="overwrite", isSync: bool = True,
                 delayTime: int = 300000, clearHistory=True, checkDownloadResult=False, continueOnError: bool = False,
                 delayAfter: int = 100, delayBefore: int = 100) -> Optional[str]:
        """下载文件，返回保存路径。用法: Web.Download("https://example.com/a.zip", "a.zip")"""
        with guard(continueOnError, _InnerError):
            CheckParamType(url, str)
            if fileName is not None:
                CheckParamType(fileName, str)
            CheckStrParam("filenameConflictAction", filenameConflictAction, FieldCriteria._paramDict)
            CheckParamType(isSync, bool)
            CheckParamType(delayTime, int)
            CheckParamType(clearHistory, bool)
            CheckParamType(checkDownloadResult, bool)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            data = _S({"cmd": "Download", "url": url, "filename": fileName,
                       "filenameConflictAction": filenameConflictAction})
            if not isinstance(data, int) or isinstance(data, bool):
                raise ValueError("Download command failed, return value is not int: " + str(data))
            try:
                path = _download_path(data, fileName, isSync, delayTime, checkDownloadResult)
                if clearHistory and isSync:
                    _S({"cmd": "EraseDownloadHistory", "id": data})
                sleep_ms(delayAfter)
                return path
            except Exception:
                # Best effort: the history entry goes, and the failure that
                # brought us here is the one reported.
                try:
                    _S({"cmd": "EraseDownloadHistory", "id": data})
                except Exception:
                    pass
                raise
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Exists(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
               returnType: str = "id", continueOnError: bool = False, delayAfter: int = 100,
               delayBefore: int = 100) -> Union[bool, str, None]:
        """元素是否存在。用法: Web.Exists("#login", returnType="bool")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("returnType", returnType, FieldCriteria._paramDict)
            data = _element_step("Exists", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, must_find=False)
            return (data is not None) if returnType == "bool" else data
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetAllElements(target: Union[str, dict], onlyvis: bool = True, getMode: str = None,
                       cssTargetFaster: bool = False, continueOnError: bool = False, delayAfter: int = 100,
                       delayBefore: int = 100) -> Optional[list]:
        """获取指定特征所有元素（qvrpa_element_id列表或指定模式的值列表）。用法: Web.GetAllElements("a", getMode="href")"""
        with guard(continueOnError, _InnerError):
            _check_target(target, onlyvis, None, None)
            if getMode is not None:
                CheckParamType(getMode, str)
            CheckParamType(cssTargetFaster, bool)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            _CheckCS()
            data = _S({"cmd": "GetAllElements", "params": target, "onlyvis": onlyvis, "getMode": getMode,
                       "cssTargetFaster": cssTargetFaster})
            sleep_ms(delayAfter)
            return data
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetAttribute(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                     attrname: Union[str, list, None] = "class", isProperty: bool = False,
                     continueOnError: bool = False, delayAfter: int = 100,
                     delayBefore: int = 100) -> Union[str, None, dict]:
        """获取元素属性。用法: Web.GetAttribute("#link", attrname="href")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            if attrname is not None:
                CheckParamType(attrname, (str, list))
            CheckParamType(isProperty, bool)
            return _element_step("GetAttribute", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("attrname", attrname), ("isProperty", isProperty)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetCheck(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                 continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[bool]:
        """获取元素勾选状态(radio或checkbox)。用法: Web.GetCheck("#agree")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            return _element_step("GetCheck", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetChildren(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                    continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[list]:
        """获取子元素。用法: Web.GetChildren("#list")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            return _element_step("GetChildren", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetHTML(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[str]:
        """读取当前页面的源码。用法: Web.GetHTML()"""
        with guard(continueOnError, _InnerError):
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            loadingDelayTime = 30000
            halfwayTime = Msec()
            command = {"cmd": "GetPageSource"}
            while True:
                try:
                    _CheckCS()
                    data = _S(command)
                    sleep_ms(delayAfter)
                    return data
                except Exception as e:
                    _poll_failure(e, halfwayTime, loadingDelayTime,
                                  lambda error: TabError("GetHTML timeout [ " + error.args[0] + " ]"))
                if Msec() - halfwayTime >= loadingDelayTime:
                    return None
                time.sleep(0.2)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetParent(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                  upLevels: int = 1, continueOnError: bool = False, delayAfter: int = 100,
                  delayBefore: int = 100) -> Optional[list]:
        """获取父元素。用法: Web.GetParent("#item", upLevels=2)"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckParamType(upLevels, int)
            return _element_step("GetParent", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("uplevels", 1 if upLevels < 1 else upLevels)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetRect(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                relative="screen", continueOnError: bool = False, delayAfter: int = 100,
                delayBefore: int = 100) -> Optional[dict]:
        """获取元素位置大小。用法: Web.GetRect("#box", relative="root")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("relative", relative, FieldCriteria._paramDict)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            keys = [("relative", relative)] + (_shadow_keys() if relative == "screen" else [])
            rect = _element_request("GetRect", target, onlyvis, index, fromElementQvid, keys)
            if _qvrpa_screen_zoom_ratio != 1:
                for key in ("x", "y", "width", "height"):
                    rect[key] = int(rect[key] * _qvrpa_screen_zoom_ratio)
            sleep_ms(delayAfter)
            return rect
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetScroll(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[dict]:
        """读取当前页面的滚动位置。用法: Web.GetScroll()"""
        with guard(continueOnError, _InnerError):
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            data = _S({"cmd": "GetScrollPosition"})
            sleep_ms(delayAfter)
            if isinstance(data, list) and data and data[0]:
                return data[0]
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetSelect(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                  selectMode: str = "text", continueOnError: bool = False, delayAfter: int = 100,
                  delayBefore: int = 100) -> Optional[list]:
        """获取元素选中项(select)。用法: Web.GetSelect("#city", selectMode="value")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("selectMode", selectMode, FieldCriteria._paramDict)
            return _element_step("GetSelect", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("mode", selectMode)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetSibling(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                   position: str = "next", continueOnError: bool = False, delayAfter: int = 100,
                   delayBefore: int = 100) -> Optional[str]:
        """获取兄弟元素。用法: Web.GetSibling("#item", position="prev")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("position", position, FieldCriteria._paramDict)
            return _element_step("GetSibling", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("position", position)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetQvElementId(target: Union[str, dict], onlyvis: bool = True, index: int = None,
                       fromElementQvid: str = None, continueOnError: bool = False, delayAfter: int = 100,
                       delayBefore: int = 100) -> Optional[str]:
        """获取元素qvrpa_element_id。用法: Web.GetQvElementId("#login")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            return _element_step("GetQvElementId", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetActiveElement(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[str]:
        """获取焦点元素。用法: Web.GetActiveElement()"""
        with guard(continueOnError, _InnerError):
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            data = _page_element({"cmd": "GetActiveElement"}, "Unable to get focus element, there may be an iframe")
            sleep_ms(delayAfter)
            return data
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetElementByXY(x: int, y: int, continueOnError: bool = False, delayAfter: int = 100,
                       delayBefore: int = 100) -> Optional[str]:
        """根据坐标获取元素。用法: Web.GetElementByXY(100, 200)"""
        with guard(continueOnError, _InnerError):
            CheckParamType(x, int)
            CheckParamType(y, int)
            if x < 0 or y < 0:
                raise ValueError("x and y must be positive integers")
            check_delays(continueOnError, delayAfter, delayBefore)
            px, py = x, y
            if _qvrpa_screen_zoom_ratio != 1:
                px, py = int(x / _qvrpa_screen_zoom_ratio), int(y / _qvrpa_screen_zoom_ratio)
            sleep_ms(delayBefore)
            data = _page_element({"cmd": "GetElementByXY", "params": [px, py]},
                                 "Unable to get target element, there may be an iframe")
            sleep_ms(delayAfter)
            return data
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GetTitle(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[str]:
        """读取当前标签页的标题。用法: Web.GetTitle()"""
        return _simple_request({"cmd": "GetTitle"}, continueOnError, delayAfter, delayBefore)

    @staticmethod
    @qvcore.hotkeyPause
    def GetURL(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[str]:
        """读取当前标签页的地址。用法: Web.GetURL()"""
        return _simple_request({"cmd": "GetURL"}, continueOnError, delayAfter, delayBefore)

    @staticmethod
    @qvcore.hotkeyPause
    def GetValue(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                 getMode: str = "auto", continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> Optional[str]:
        """获取元素文本。用法: Web.GetValue("#name", getMode="value")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("getMode", getMode, FieldCriteria._paramDict)
            return _element_step("GetValue", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("method", getMode)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def GoBack(waitPage: bool = True, delayTime: int = 60000, continueOnError: bool = False, delayAfter: int = 100,
               delayBefore: int = 100) -> None:
        """后退。用法: Web.GoBack()"""
        return _history_step("GoBack", waitPage, delayTime, continueOnError, delayAfter, delayBefore)

    @staticmethod
    @qvcore.hotkeyPause
    def GoForward(waitPage: bool = True, delayTime: int = 60000, continueOnError: bool = False, delayAfter: int = 100,
                  delayBefore: int = 100) -> None:
        """前进。用法: Web.GoForward()"""
        return _history_step("GoForward", waitPage, delayTime, continueOnError, delayAfter, delayBefore)

    @staticmethod
    @qvcore.hotkeyPause
    def GoURL(url: str, waitPage: bool = True, delayTime: int = 60000, continueOnError: bool = False,
              delayAfter: int = 100, delayBefore: int = 100) -> Optional[bool]:
        """在当前标签页打开网址。用法: Web.GoURL("https://example.com")"""
        with guard(continueOnError, _InnerError):
            _check_url(url)
            CheckParamType(waitPage, bool)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            newUrl = _navigate({"cmd": "GoUrl", "url": url}, waitPage, FixZero(delayTime),
                               "GoURL wait for load timeout")
            sleep_ms(delayAfter)
            return url in newUrl
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Hover(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
              delayTime: int = 10000, continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100,
              setForeground: bool = True, checkElementShow: bool = True, cursorPosition: str = "center",
              cursorOffsetX: int = 0, cursorOffsetY: int = 0, keyModifiers: list = None,
              simulateType: str = "simulate", moveSmoothly: bool = False) -> Optional[str]:
        """鼠标悬停在元素上。用法: Web.Hover("#menu")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            _check_reach(delayTime, continueOnError, delayAfter, delayBefore, setForeground, checkElementShow)
            modifiers = check_pointer(WinMouse, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers,
                                      simulateType, FieldCriteria._paramDict, moveSmoothly)
            sleep_ms(delayBefore)
            uid = _reach(target, onlyvis, index, fromElementQvid, FixZero(delayTime), setForeground, checkElementShow)
            if simulateType == "simulate":
                click_x, click_y = _point_on_screen(uid, cursorPosition, cursorOffsetX, cursorOffsetY)
                _require_landing(click_x, click_y)
                Web._simulateHover(click_x, click_y, modifiers, moveSmoothly)
            else:
                Web._apiHover(uid, cursorPosition, cursorOffsetX, cursorOffsetY, modifiers)
            sleep_ms(delayAfter)
            return uid
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def InputText(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                  content: str = "", clearOldText: bool = True, inputInterval: int = 50, delayTime: int = 10000,
                  continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100,
                  setForeground: bool = True, validate: bool = False, simulateType: str = "simulate",
                  checkClickNum: int = 3, checkElementShow: bool = True, moreLineActions: dict = None,
                  endToDo: str = None) -> Optional[str]:
        """在元素中输入文本。用法: Web.InputText("#name", content="张三", endToDo="enter")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckSecretType(content, str)
            CheckParamType(clearOldText, bool)
            CheckParamType(inputInterval, int)
            interval = max(inputInterval, 10)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            CheckParamType(setForeground, bool)
            CheckParamType(validate, bool)
            CheckStrParam("simulateType", simulateType, FieldCriteria._paramDict)
            CheckParamType(checkClickNum, int)
            CheckParamType(checkElementShow, bool)
            if moreLineActions is not None:
                _check_line_actions(moreLineActions)
            if endToDo is not None:
                CheckStrParam("endToDo", endToDo, FieldCriteria._paramDict)
            sleep_ms(delayBefore)
            uid = _reach(target, onlyvis, index, fromElementQvid, FixZero(delayTime), setForeground, checkElementShow,
                         settle=100)
            _focus_for_input(uid, simulateType, FixZero(checkClickNum))
            time.sleep(0.1)
            # Text added at the end is checked against the text that was there.
            oldText = ""
            if validate and not clearOldText:
                oldText = Web.GetValue(uid, delayAfter=0, delayBefore=0)
            typed = _type_text(content, clearOldText, interval, moreLineActions)
            if validate:
                expected = typed if clearOldText else (oldText if isinstance(oldText, str) else "") + typed
                if not _value_becomes(uid, expected):
                    raise Exception("Input text validate failed")
            if endToDo == "enter":
                WinKeyboard.Input("{Enter}", inputInterval=interval, delayAfter=0, delayBefore=0,
                                  simulateType="message")
            elif endToDo == "blur":
                _S({"cmd": "Focus", "params": uid, "onlyvis": False, "index": None, "focusMode": "blur"})
            sleep_ms(delayAfter)
            return uid
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def IsRunning(continueOnError: bool = False, delayAfter: int = 100, delayBefore: int = 100) -> Optional[bool]:
        """浏览器是否在运行。用法: Web.IsRunning()"""
        with guard(continueOnError):
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            _status = App.GetStatus(Web._BROWSER_INFO[Web._BROWSER_INFO_KEY]["exe_name"])
            sleep_ms(delayAfter)
            return _status
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def MoveElementToScreen(target: Union[str, dict], onlyvis: bool = True, index: int = None,
                            fromElementQvid: str = None, moveMode="smoothCenter", delayTime=10000,
                            continueOnError: bool = False, delayAfter: int = 100,
                            delayBefore: int = 100) -> Optional[str]:
        """滚动页面使元素可见。用法: Web.MoveElementToScreen("#footer", moveMode="fastCenter")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            if moveMode != "fastCenterNoCheck":
                CheckStrParam("moveMode", moveMode, FieldCriteria._paramDict)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            limit = FixZero(delayTime)
            sleep_ms(delayBefore)
            data = _element_request("MoveElementToScreen", target, onlyvis, index, fromElementQvid,
                                    [("mode", moveMode), ("timeout", limit)])
            if moveMode != "fastCenterNoCheck":
                _settle_scroll(limit)
            sleep_ms(delayAfter)
            return data
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Refresh(waitPage: bool = True, delayTime: int = 60000, passCache: bool = False, continueOnError: bool = False,
                delayAfter: int = 100, delayBefore: int = 100) -> None:
        """刷新当前页面。用法: Web.Refresh()"""
        with guard(continueOnError, _InnerError):
            CheckParamType(waitPage, bool)
            CheckParamType(delayTime, int)
            CheckParamType(passCache, bool)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            _S({"cmd": "Refresh", "passCache": passCache})
            if waitPage:
                if Web.WaitPage(delayTime=FixZero(delayTime), delayAfter=100, delayBefore=1000) is False:
                    raise OSError("refresh wait for load timeout")
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def RunJS(js_str: str, isSync: bool = True, continueOnError: bool = False, delayAfter: int = 100,
              delayBefore: int = 100):
        """在当前页面运行脚本并返回结果。用法: Web.RunJS("document.title")"""
        with guard(continueOnError, _InnerError):
            CheckParamType(js_str, str)
            CheckParamType(isSync, bool)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            code = js_str if isSync else "setTimeout(() => {" + js_str + "}, 0);"
            result = _S({"cmd": "RunJS", "code": code, "frameId": 0})
            sleep_ms(delayAfter)
            return result
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def ScreenShot(imgPath: str, imgName: str, rect=None, continueOnError: bool = False, delayAfter: int = 300,
                   delayBefore: int = 100) -> None:
        """截取当前页面可见区域并保存。用法: Web.ScreenShot("/tmp", "page.png")"""
        with guard(continueOnError, _InnerError):
            CheckParamType(imgPath, str)
            CheckParamType(imgName, str)
            if rect is not None:
                CheckParamType(rect, dict)
            check_delays(continueOnError, delayAfter, delayBefore)
            box = None
            if rect is not None:
                if not all(key in rect for key in ("x", "y", "width", "height")):
                    raise Exception("rect参数必须包含x、y、width、height四个键")
                if not (rect["width"] > 0 and rect["height"] > 0):
                    raise Exception("rect参数的width和height必须大于0")
                if not (rect["x"] >= 0 and rect["y"] >= 0):
                    raise Exception("rect参数的x和y必须大于等于0")
                box = (int(rect["x"]), int(rect["y"]), int(rect["width"]), int(rect["height"]))
            sleep_ms(delayBefore)
            data_url = _S({"cmd": "PageShot"})
            if not isinstance(data_url, str):
                raise TypeError("the page capture is not a data URL: " + str(data_url))
            _engine.web.save_page_shot(data_url, imgPath, imgName, box)
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetAttribute(target: Union[str, dict], attrname: str, value: str, onlyvis: bool = True, index: int = None,
                     fromElementQvid: str = None, continueOnError: bool = False, delayAfter: int = 100,
                     delayBefore: int = 100) -> Optional[bool]:
        """设置元素属性。用法: Web.SetAttribute("#link", "title", "new title")"""
        with guard(continueOnError, _InnerError):
            _check_selector(target)
            CheckParamType(attrname, str)
            CheckParamType(value, str)
            index = _check_place(onlyvis, index, fromElementQvid)
            return _element_step("SetAttribute", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("attrname", attrname), ("value", value)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetCheck(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                 isCheck: bool = True, continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> Optional[bool]:
        """设置元素勾选状态(radio或checkbox)。用法: Web.SetCheck("#agree", isCheck=True)"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckParamType(isCheck, bool)
            return _element_step("SetCheck", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("ischeck", isCheck)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetFocus(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                 setForeground: bool = True, checkElementShow: bool = True, focusMode: str = "focus",
                 delayTime: int = 10000, continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> Optional[str]:
        """设置元素焦点。用法: Web.SetFocus("#name")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckParamType(setForeground, bool)
            CheckParamType(checkElementShow, bool)
            CheckStrParam("focusMode", focusMode, FieldCriteria._paramDict)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            uid = _reach(target, onlyvis, index, fromElementQvid, FixZero(delayTime), setForeground, checkElementShow)
            _S({"cmd": "Focus", "params": uid, "onlyvis": False, "index": None, "focusMode": focusMode})
            sleep_ms(delayAfter)
            return uid
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetScroll(scrollPostion: dict, smooth: bool = True, waitTime: int = 2000, continueOnError: bool = False,
                  delayAfter: int = 100, delayBefore: int = 100) -> Optional[dict]:
        """设置当前页面的滚动位置。用法: Web.SetScroll({"ScrollLeft": 0, "ScrollTop": 500})"""
        with guard(continueOnError, _InnerError):
            CheckParamType(scrollPostion, dict)
            CheckParamType(smooth, bool)
            CheckParamType(waitTime, int)
            wait = FixZero(min(waitTime, 5000))
            check_delays(continueOnError, delayAfter, delayBefore)
            if "ScrollLeft" not in scrollPostion or "ScrollTop" not in scrollPostion:
                raise Exception("scrollPostion参数必须包含ScrollLeft、ScrollTop两个键")
            if scrollPostion["ScrollLeft"] < 0 or scrollPostion["ScrollTop"] < 0:
                raise Exception("scrollPostion参数的ScrollLeft和ScrollTop必须大于等于0")
            sleep_ms(delayBefore)
            data = _S({"cmd": "SetScrollPosition", "scrollLeft": scrollPostion["ScrollLeft"],
                       "scrollTop": scrollPostion["ScrollTop"], "smooth": smooth, "waitTime": wait})
            sleep_ms(delayAfter)
            return data
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetSelect(target: Union[str, dict], selected: Union[str, list, int], onlyvis: bool = True, index: int = None,
                  fromElementQvid: str = None, selectMode: str = "text", continueOnError: bool = False,
                  delayAfter: int = 100, delayBefore: int = 100) -> None:
        """设置元素选中项(select)。用法: Web.SetSelect("#city", ["a", "b"])"""
        with guard(continueOnError, _InnerError):
            _check_selector(target)
            CheckParamType(selected, (str, list, int))
            index = _check_place(onlyvis, index, fromElementQvid)
            CheckStrParam("selectMode", selectMode, FieldCriteria._paramDict)
            _element_step("SetSelect", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                          delayBefore, [("mode", selectMode)],
                          first=[("selected", selected if isinstance(selected, list) else [selected])])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetValue(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                 value: str = "", continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> Optional[str]:
        """设置元素的值。用法: Web.SetValue("#name", value="张三")"""
        with guard(continueOnError, _InnerError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckSecretType(value, str)
            return _element_step("SetValue", target, onlyvis, index, fromElementQvid, continueOnError, delayAfter,
                                 delayBefore, [("value", value)])
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Stop(delayTime: int = 10000, continueOnError: bool = False, delayAfter: int = 100,
             delayBefore: int = 1000) -> Optional[bool]:
        """停止加载当前页面。用法: Web.Stop()"""
        return _page_wait({"cmd": "Stop"}, True, delayTime, continueOnError, delayAfter, delayBefore)

    @staticmethod
    @qvcore.hotkeyPause
    def SwitchTab(matchTabContent: str = "", matchTabType: str = "title", continueOnError: bool = False,
                  delayAfter: int = 100, delayBefore: int = 100) -> Optional[bool]:
        """按标题或地址切换标签页。用法: Web.SwitchTab("首页", "title")"""
        with guard(continueOnError, _InnerError):
            CheckParamType(matchTabContent, str)
            CheckStrParam("matchTabType", matchTabType, FieldCriteria._paramDict)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            if matchTabType == "title":
                switchRs = _S({"cmd": "SwitchTab", "query": {"title": "*" + matchTabContent + "*"}})
            else:
                switchRs = False
                for tab in _S({"cmd": "QueryTab", "query": {}}):
                    if matchTabContent in tab["url"]:
                        switchRs = _S({"cmd": "SwitchTab", "query": {"url": tab["url"]}})
                        break
            sleep_ms(delayAfter)
            return switchRs
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def SetWindowState(browserWinState: str = "topmost", continueOnError: bool = False, delayAfter: int = 100,
                       delayBefore: int = 100) -> None:
        """激活、置顶或取消置顶浏览器窗口。用法: Web.SetWindowState("activate")"""
        with guard(continueOnError, _InnerError):
            CheckStrParam("browserWinState", browserWinState, FieldCriteria._paramDict)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            _SCW({"activate": "activate", "topmost": "topmost", "untop": "unpin"}[browserWinState])
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def WaitElement(target: Union[str, dict], onlyvis: bool = True, index: int = None, fromElementQvid: str = None,
                    waitType: str = "show", delayTime: int = 60000, continueOnError: bool = False,
                    delayAfter: int = 100, delayBefore: int = 100) -> Optional[str]:
        """等待元素。用法: Web.WaitElement("#result", waitType="show", delayTime=10000)"""
        with guard(continueOnError):
            index = _check_target(target, onlyvis, index, fromElementQvid)
            CheckStrParam("waitType", waitType, FieldCriteria._paramDict)
            CheckParamType(delayTime, int)
            check_delays(continueOnError, delayAfter, delayBefore)
            limit = FixZero(delayTime)
            sleep_ms(delayBefore)
            halfwayTime = Msec()
            _CheckCS()
            picker = _IsQvrpaStr(target)
            while True:
                try:
                    value = None
                    params = _S2(target, fromElementQvid) if picker else target
                    if params is not None:
                        value = _S({"cmd": "WaitElement", "params": params, "onlyvis": onlyvis, "index": index})
                    if (waitType == "show") == (value is not None):
                        sleep_ms(delayAfter)
                        return value
                except Exception as e:
                    _poll_failure(e, halfwayTime, limit)
                if Msec() - halfwayTime >= limit:
                    raise Exception("wait element " + waitType + " timed out")
                time.sleep(0.2)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def WaitPage(delayTime: int = 60000, continueOnError: bool = False, delayAfter: int = 100,
                 delayBefore: int = 100) -> Optional[bool]:
        """等待当前页面加载完成。用法: Web.WaitPage()"""
        return _page_wait({"cmd": "WaitPage"}, False, delayTime, continueOnError, delayAfter, delayBefore)

    @staticmethod
    @qvcore.hotkeyPause
    def _sureMouseRect(_cursorPosition, _rect, _cursorOffsetX, _cursorOffsetY):
        # The pointer layer takes whole pixels, whatever the rectangle holds.
        x, y, width, height = (int(_rect[key]) for key in ("x", "y", "width", "height"))
        if _cursorPosition == "center":
            _click_x, _click_y = x + int(width / 2), y + int(height / 2)
        elif _cursorPosition == "topLeft":
            _click_x, _click_y = x, y
        elif _cursorPosition == "topRight":
            _click_x, _click_y = x + width, y
        elif _cursorPosition == "bottomLeft":
            _click_x, _click_y = x, y + height
        else:
            _click_x, _click_y = x + width, y + height
        return _click_x + _cursorOffsetX, _click_y + _cursorOffsetY

    @staticmethod
    @qvcore.hotkeyPause
    def _simulateClick(button: str, clickType: str, clickX: int, clickY: int, keyModifiers: list,
                       moveSmoothly: bool, waitTime: float = 0.05) -> None:
        """内部函数，真实鼠标点击屏幕坐标"""
        press, release = _BUTTON_FLAGS[button]
        number = _engine.input.button_number(button)
        with uia.HoldKeys([WinMouse._auxiliaryButtonDict[name] for name in keyModifiers], waitTime=waitTime):
            if moveSmoothly:
                uia.MoveTo(clickX, clickY, 2, waitTime)
            else:
                uia.SetCursorPos(clickX, clickY)
            time.sleep(waitTime)
            # A click goes out with the move to its point: it lands there whoever moved the pointer meanwhile.
            if clickType == "click":
                _engine.input.click_at(number, clickX, clickY)
            elif clickType == "dblclick":
                _engine.input.double_click_at(number, clickX, clickY, 0.0, uia.GetDoubleClickTime() / 2000)
            elif clickType == "down":
                uia.mouse_event(press, 0, 0)
            else:
                uia.mouse_event(release, 0, 0)
            time.sleep(waitTime)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _simulateHover(clickX: int, clickY: int, keyModifiers: list, moveSmoothly: bool,
                       waitTime: float = 0.05) -> None:
        """内部函数，真实鼠标移动到屏幕坐标"""
        with uia.HoldKeys([WinMouse._auxiliaryButtonDict[name] for name in keyModifiers], waitTime=waitTime):
            if moveSmoothly:
                uia.MoveTo(clickX, clickY, moveSpeed=1, waitTime=waitTime)
            else:
                uia.SetCursorPos(clickX, clickY)
            time.sleep(waitTime)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _apiClick(qvrpa_element_id, button, clickType, cursorPosition, cursorOffsetX, cursorOffsetY,
                  keyModifiers) -> None:
        """内部函数，在页面内触发点击事件"""
        _command = {"cmd": ""}
        _command["cmd"] = _API_CLICKS[clickType]
        _command.update({"params": qvrpa_element_id, "onlyvis": False, "index": None, "button": button,
                         "cursorPosition": cursorPosition, "cursorOffsetX": cursorOffsetX,
                         "cursorOffsetY": cursorOffsetY, "keyModifiers": _modifier_flags(keyModifiers)})
        _S(_command)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _apiHover(qvrpa_element_id, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers) -> None:
        """内部函数，在页面内触发悬停事件"""
        _S({"cmd": "Hover", "params": qvrpa_element_id, "onlyvis": False, "index": None,
            "cursorPosition": cursorPosition, "cursorOffsetX": cursorOffsetX, "cursorOffsetY": cursorOffsetY,
            "keyModifiers": _modifier_flags(keyModifiers)})
        return None


def _page_wait(command, stop_mode, delayTime, continueOnError, delayAfter, delayBefore):
    with guard(continueOnError):
        CheckParamType(delayTime, int)
        check_delays(continueOnError, delayAfter, delayBefore)
        sleep_ms(delayBefore)
        if _wait_loop(command, FixZero(delayTime), Msec(), stop_mode):
            sleep_ms(delayAfter)
            return True
        return False
    return None


def _simple_request(command, continueOnError, delayAfter, delayBefore):
    with guard(continueOnError, _InnerError):
        check_delays(continueOnError, delayAfter, delayBefore)
        sleep_ms(delayBefore)
        data = _S(dict(command))
        sleep_ms(delayAfter)
        return data
    return None


def _history_step(cmd, waitPage, delayTime, continueOnError, delayAfter, delayBefore):
    with guard(continueOnError, _InnerError):
        CheckParamType(waitPage, bool)
        CheckParamType(delayTime, int)
        check_delays(continueOnError, delayAfter, delayBefore)
        sleep_ms(delayBefore)
        _S({"cmd": cmd})
        if waitPage:
            if Web.WaitPage(delayTime=FixZero(delayTime), delayAfter=100, delayBefore=1000) is False:
                raise OSError("GoBack wait for load timeout")
        sleep_ms(delayAfter)
    return None


def _navigate(command, waitPage, delayTime, timeout_text):
    # Sends a command that loads a page, waits for the page when asked and
    # gives the address that the tab then shows.
    _S(command)
    time.sleep(1)
    if waitPage:
        if Web.WaitPage(delayTime=delayTime, delayAfter=100, delayBefore=0) is False:
            raise OSError(timeout_text)
    return Web.GetURL(delayAfter=0, delayBefore=0)


def _browser_command(browserExePath, url, isMaximize, supportMode, userData, otherStartupParam, debugPort):
    runParam = [browserExePath]
    if url is not None:
        runParam.append(_engine.web.start_address(url))
    if isMaximize:
        runParam.append("--start-maximized")
    if supportMode == "web":
        if debugPort is not None:
            runParam.append("--remote-debugging-port=" + str(debugPort))
        runParam.append("--disable-renderer-accessibility")
    elif supportMode == "uia":
        runParam.append("--force-renderer-accessibility=complete")
    else:
        if debugPort is not None:
            runParam.append("--remote-debugging-port=" + str(debugPort))
        runParam.append("--force-renderer-accessibility=complete")
    if userData is not None:
        runParam.append("--user-data-dir=" + userData)
    if otherStartupParam is not None:
        runParam.extend(otherStartupParam)
    runParam.append("--disable-background-networking")
    runParam.append("--load-extension=" + _EXTENSION_DIR)
    if os.geteuid() == 0:
        # The browser's sandbox refuses to run as root.
        runParam.append("--no-sandbox")
    return runParam


def _check_start_address(url, startTime, delayTime):
    # The browser drops an address given at its start that it opens only from
    # its address bar (its own pages) and shows its New Tab page instead, where
    # no script of the link can go: the tab's address, once it has one, tells.
    if url is None or _engine.web.opens_at_start(url):
        return
    shown = ""
    while True:
        try:
            shown = _S({"cmd": "GetURL"}) or ""
        except Exception as e:
            _poll_failure(e, startTime, delayTime)
        if shown or Msec() - startTime >= delayTime:
            break
        time.sleep(0.1)
    if not _engine.web.shows_address(shown, url):
        masked = _engine.net.url_for_text(url)
        raise ValueError('the browser did not open "%s": it shows "%s" instead, as it opens no %s: address given at '
                         'its start (http, https and file addresses it does)'
                         % (masked, _engine.net.url_for_text(shown), _engine.web.address_scheme(url)))


def _start_browser(runParam, userData, clearSession, waitPage, delayTime, url):
    # A fresh browser with our extension, its host and the channel to it, all
    # within one time budget; with waitPage, its first page loaded too.
    halfwayTime = Msec()
    Web.CloseBrowser(userData=userData, delayAfter=0, delayBefore=0, clearSession=clearSession)
    time.sleep(0.1)
    _engine.web.install_native_host(_HOST_PATH, _EXTENSION_ID, userData)
    from subprocess import Popen
    Web._BROWSERPROCESS = Popen(runParam)
    exe_name = Web._BROWSER_INFO[Web._BROWSER_INFO_KEY]["exe_name"]
    delayTime -= Msec() - halfwayTime
    halfwayTime = Msec()
    if App.WaitProcess(exe_name, waitType="open", delayTime=delayTime) is False:
        raise OSError(exe_name + " 启动失败")
    time.sleep(1.5)
    delayTime -= Msec() - halfwayTime
    halfwayTime = Msec()
    if App.WaitProcess(_HOST_IMAGE, waitType="open", delayTime=delayTime) is False:
        raise OSError("qvRPA browser plugin start error")
    _PluginInit()
    _check_start_address(url, halfwayTime, delayTime)
    _S({"CS": _page_script()})
    if waitPage:
        delayTime -= Msec() - halfwayTime
        if Web.WaitPage(delayTime=delayTime, delayAfter=100, delayBefore=300) is False:
            raise OSError("create browser wait for load timeout")


def _download_path(downloadId, fileName, isSync, delayTime, checkDownloadResult):
    # Polls the download until it has its file and, with isSync, until it is
    # complete; gives the file's path.
    startTime = Msec()
    checkPending = checkDownloadResult
    while True:
        if not Msec() - startTime < delayTime:
            raise Exception("Download command failed, timeout after " + str(delayTime) + " ms")
        items = _S({"cmd": "DownloadQuery", "id": downloadId})
        if not isinstance(items, list):
            raise ValueError("DownloadQuery command failed, return value is not list: " + str(items))
        item = items[0]
        if not isinstance(item, dict):
            raise ValueError("DownloadQuery command failed, return value is not dict: " + str(item))
        path = item.get("filename", "")
        if not path:
            time.sleep(0.5)
            continue
        if checkPending and fileName is not None:
            if path.endswith(fileName):
                checkPending = False
            else:
                raise ValueError("Check the download result error, the result is " + path
                                 + ", but it should actually be " + fileName)
        if isSync and item["state"] != "complete":
            time.sleep(0.5)
            continue
        return path


def _settle_scroll(limit):
    # Waits until the page has stopped scrolling, within `limit` milliseconds.
    startTime = Msec()
    command = {"cmd": "CheckScrollState"}
    while True:
        if not Msec() - startTime < limit:
            raise Exception("Timed out and element is not visible")
        if _S(command) == 0:
            break
        time.sleep(0.1)


def _click_field(uid, simulateType, delayAfter):
    if simulateType == "simulate":
        click_x, click_y = _point_on_screen(uid, "center", 0, 0)
        _require_landing(click_x, click_y)
        uia.Click(click_x, click_y, waitTime=0.01)
    else:
        Web.Click(uid, delayAfter=delayAfter, delayBefore=0, setForeground=False, checkElementShow=False,
                  simulateType="api")


def _focus_for_input(uid, simulateType, clicks):
    # Clicks the field until the page says that it has the focus, at most
    # `clicks` times; with 0, once and unchecked.
    if clicks <= 0:
        _click_field(uid, simulateType, 0)
        return
    for _ in range(clicks):
        _click_field(uid, simulateType, 10)
        if _S({"cmd": "CheckClickFocus", "params": uid, "onlyvis": False, "index": None}):
            return
        time.sleep(0.3)
    raise Exception("Before input text click failed")


def _value_becomes(uid, expected, limit=1.0):
    # The page's renderer takes the keys later than the browser's window reads
    # them, and the page's answer may come before it has.
    deadline = time.monotonic() + limit
    while Web.GetValue(uid, delayAfter=0, delayBefore=0) != expected:
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def _type_text(content, clearOldText, inputInterval, moreLineActions):
    # Types the text into the focused field, with moreLineActions' key between
    # its lines; gives the text as typed (a text of lines loses the line marks
    # at its two ends).
    # Ctrl with the A key: a bare "A" after {Ctrl} is the capital letter, that
    # is Ctrl+Shift+A, which selects nothing.
    prefix = "{Ctrl}{A}" if clearOldText else "{End}"
    if moreLineActions is None:
        WinKeyboard.Input(prefix + content, inputInterval=inputInterval, delayAfter=0, delayBefore=0,
                          simulateType="message")
        return content
    flag = moreLineActions["flag"]
    content = content.strip(flag)
    lines = content.split(flag)
    WinKeyboard.Input(prefix + lines[0], inputInterval=inputInterval, delayAfter=0, delayBefore=0,
                      simulateType="message")
    for line in lines[1:]:
        WinKeyboard.Press(moreLineActions["button"], pressType="press", keyModifiers=moreLineActions["keyModifiers"],
                          delayAfter=inputInterval, delayBefore=inputInterval, simulateType="message")
        WinKeyboard.Input("{End}" + line, inputInterval=inputInterval, delayAfter=0, delayBefore=0,
                          simulateType="message")
    return content
