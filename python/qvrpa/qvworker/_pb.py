import numbers as _numbers
import subprocess
import time
import threading
from qvrpa import uiautomation as uia
from typing import Optional
from qvrpa import qvcore
from qvrpa.qvcore import LocatorWindows
from logging import CRITICAL, DEBUG

from qvrpa._engine import native as _load_engine

# The engine module, under the one name by which every command module reaches it.
_engine = _load_engine()

GLOBAL = {}

UIACONFIG = {
    "uiaMaxSearchSeconds": 1,
    "noResponseTimeoutSeconds": 60,
    "processName": None,
    "printToStdout": False,
    "qvTargetStrDebug": False,
}


class QvWorkerUnknownError(Exception):
    pass


class QvWorkerStrError(Exception):
    pass


def _stamp():
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime())


def _write_line(line):
    uia.Logger.WriteLine(line, printToStdout=UIACONFIG["printToStdout"])


def _apply_expression(steps, start):
    # The engine has parsed and vetted every name and argument; what is left is
    # walking the chain on the layer's own objects.
    value = start
    for name, call, args, kwargs, subscripts in steps:
        value = getattr(value, name)
        if call:
            value = value(*args, **kwargs)
        for index in subscripts:
            value = value[index]
    return value


def _find_element_by_uia_str(qvTargetStr: str, anchorsElement: Optional[uia.Control] = None):
    result = None
    try:
        anchored = anchorsElement is not None
        steps = _engine.desktop.parse_target_expression(qvTargetStr, anchored)
        value = _apply_expression(steps, anchorsElement if anchored else uia)
        if not isinstance(value, uia.Control):
            raise QvWorkerStrError("qvTargetStr error")
        if value.Exists(maxSearchSeconds=UIACONFIG["uiaMaxSearchSeconds"]):
            result = value
        return result
    except QvWorkerStrError:
        raise
    except Exception as error:
        raise QvWorkerUnknownError(error)


def _start_watchdog(qvTargetStr):
    stop = threading.Event()

    def timeout_killer():
        if stop.wait(timeout=UIACONFIG["noResponseTimeoutSeconds"]):
            return
        name = UIACONFIG["processName"]
        if not name:
            return
        try:
            # Only processes of exactly this image name that belong to us.
            _engine.system.kill_by_image_name(name)
            _write_line("[%s][Warning] Search timeout (%ss), qvTargetStr did not complete. <%s>"
                        % (_stamp(), UIACONFIG["noResponseTimeoutSeconds"], qvTargetStr))
        except Exception as error:
            _write_line("[%s][error] %s Timeout killer error: %s"
                        % (_stamp(), UIACONFIG["processName"], error))

    threading.Thread(target=timeout_killer, name="LookupWatchdog", daemon=True).start()
    return stop


def _find_element(qvTargetStr: str, anchorsElement: Optional[uia.Control] = None):
    stop = None
    result = None
    try:
        try:
            if UIACONFIG["processName"] is not None:
                stop = _start_watchdog(qvTargetStr)
            if qvTargetStr.startswith("["):
                qvcore.loggers["qvcore"].setLevel(CRITICAL)
                result = qvcore.LocatorWindows.findElement(qvTargetStr, anchorsElement)
            elif qvTargetStr.startswith("<"):
                result = None
            else:
                result = _find_element_by_uia_str(qvTargetStr, anchorsElement)
        except qvcore.exception.qvBotException as error:
            if UIACONFIG["qvTargetStrDebug"]:
                _write_line("[%s][qvcore error] %s<%s>" % (_stamp(), error, qvTargetStr))
        except QvWorkerStrError as error:
            if UIACONFIG["qvTargetStrDebug"]:
                _write_line("[%s][qvworker str error] %s <%s>" % (_stamp(), error, qvTargetStr))
        except QvWorkerUnknownError as error:
            if UIACONFIG["qvTargetStrDebug"]:
                _write_line("[%s][qvworker unknown error] %s <%s>" % (_stamp(), error, qvTargetStr))
        except Exception as error:
            if UIACONFIG["qvTargetStrDebug"]:
                _write_line("[%s][unknown error] %s <%s>" % (_stamp(), error, qvTargetStr))
    finally:
        if stop is not None:
            stop.set()
        if qvTargetStr.startswith("["):
            qvcore.loggers["qvcore"].setLevel(DEBUG)
        # An error that escaped the handlers above ends this attempt only.
        return result


def Msec(is_int=True):
    ms = time.time() * 1000
    if is_int:
        return int(ms)
    return ms


def Nsec():
    return time.time_ns()


def FindElement(qvTargetStr: str = None, anchorsElement: uia.Control = None, searchDelay: int = 10000,
                continueOnError: bool = False) -> Optional[uia.Control]:
    """
    依据拾取器获取的目标字符串（元素特征码或 UI Automation 表达式）查找元素；UI Automation 控件无需查找，直接使用。

    :param qvTargetStr: [必选参数]目标字符串
    :param anchorsElement: [可选参数]锚点元素，在其下查找，默认None（从桌面查找）
    :param searchDelay: [可选参数]查找超时时间（毫秒），默认10000
    :param continueOnError: [可选参数]超时后返回None而不报错，默认False
    :return: 找到的元素
    """
    qvTargetStr = qvTargetStr.strip()
    # The budget runs on the monotonic clock: a clock change cannot stretch or cut it.
    started = time.monotonic()
    while True:
        # Every form but the reserved one reads elements, which come through the accessibility bus: without it no
        # attempt could find anything, and the wait would only hide why. At every attempt, as the bus may end
        # during one, whose own error the attempt's handlers below take for a miss.
        if not qvTargetStr.startswith("<"):
            _engine.desktop.require_accessibility_bus()
        _engine.desktop.forget_unread_search()
        # An attempt's reads wait no longer than the lookup has left (a program that answers at all still gets its
        # short wait). A searchDelay that is no number fails its comparison below, after the first attempt.
        previous = None
        if isinstance(searchDelay, _numbers.Real):
            left = searchDelay / 1000 - (time.monotonic() - started)
            previous = _engine.desktop.set_thread_reply_wait(left if left > 0.001 else 0.001)
        try:
            control = _find_element(qvTargetStr, anchorsElement)
            if control is not None:
                return control
        except Exception:
            pass
        finally:
            if previous is not None:
                _engine.desktop.set_thread_reply_wait(previous)
        if (time.monotonic() - started) * 1000 >= searchDelay:
            break
        time.sleep(0.1)
    if continueOnError:
        return None
    # A search that could not read what it searched (a window whose program exports no elements, a program that did
    # not answer) found no proof of a typo: the text says why.
    raise LookupError("No match found: " + qvTargetStr + _unread_why())


def _unread_why():
    """What the last lookup could not read, after ": ", or nothing."""
    why = _engine.desktop.unread_search_words()
    return ": " + why if why else ""


# Stands in an error text for a value that must not be shown.
_SECRET_MASK = "******"


def _check_type(value, typeName, shown):
    if isinstance(value, typeName):
        return None
    kind = type(typeName).__name__
    if kind == "type":
        raise TypeError(shown(value) + " type should be " + typeName.__name__)
    if kind == "tuple":
        raise TypeError(shown(value) + " type should be " + " or ".join(t.__name__ for t in typeName))
    return None


def CheckParamType(value, typeName):
    return _check_type(value, typeName, str)


def CheckSecretType(value, typeName):
    """CheckParamType for a password or another secret: the same check and
    error, with the value masked, since error texts end up in logs."""
    return _check_type(value, typeName, lambda _: _SECRET_MASK)


def CheckStrParam(paramType: str, paramValue: str, paramDict: dict):
    CheckParamType(paramValue, str)
    allowed = paramDict[paramType]
    if paramValue in allowed:
        return None
    raise ValueError('"' + paramValue + '" is wrong,it can only be "' + '" or "'.join(allowed) + '"')


def CheckListParam(paramList: list, goodList: list):
    CheckParamType(paramList, list)
    if not paramList:
        return None
    wrong = set(paramList) - set(goodList)
    if not wrong:
        return None
    raise ValueError(",".join(wrong) + ' is wrong,should be "' + '" or "'.join(goodList) + '"')


def FixZero(n):
    if n < 0:
        return 0
    return n


def Gnh(_targetElement=None, _flag1=None, _flag2=None):
    try:
        if not (isinstance(_targetElement, uia.Control) and isinstance(_flag1, int)
                and isinstance(_flag2, int) and _flag1 * _flag2 == 12):
            return None, None
        topRuntimeId = _targetElement.GetTopLevelControl().GetRuntimeId()
        current = _targetElement
        while True:
            if current.GetRuntimeId() == topRuntimeId:
                return current, current.NativeWindowHandle
            _hwnd = current.NativeWindowHandle
            if _hwnd != 0:
                return current, _hwnd
            current = current.GetParentControl()
    except Exception:
        return None, None


def StrToInt(Obj, numbase=0):
    try:
        if isinstance(Obj, int):
            return True, Obj
        if isinstance(Obj, str):
            return True, int(Obj, numbase)
        raise ValueError("数据异常，非字符串或整数类型")
    except Exception as error:
        return False, error
