import threading
import time
import tkinter as tk

from ._pb import *
from qvrpa._engine import native as _native


class _LazyImport:
    """Loads optional components by dotted path on first use and keeps them.

    "base64.b64decode" is the attribute b64decode of the module base64; a path
    that names a module gives the module. First loads are serialised by one lock.
    """
    _cache = {}
    _lock = threading.Lock()

    @staticmethod
    def get(module_path):
        cached = _LazyImport._cache.get(module_path)
        if cached is not None:
            return cached
        with _LazyImport._lock:
            cached = _LazyImport._cache.get(module_path)
            if cached is not None:
                return cached
            import importlib
            try:
                component = importlib.import_module(module_path)
            except ImportError:
                module_name, _, attribute = module_path.rpartition(".")
                if not module_name:
                    raise RuntimeError("cannot load " + module_path)
                try:
                    component = getattr(importlib.import_module(module_name), attribute)
                except (ImportError, AttributeError) as error:
                    raise RuntimeError("cannot load " + module_path + ": " + str(error)) from error
            _LazyImport._cache[module_path] = component
            return component


class Clipboard:
    pass


class Image:
    pass


class App:
    pass


class Mail:
    pass


class HTTP:
    pass


class INI:
    pass


class Log:
    pass


class File:
    pass


class Path:
    pass


class Time:
    pass


class Credential:
    pass


class Dialog:
    _root = None
    _icon_base64 = None
    _icon_image = None
    _system_button_face = None
    _system_button_face_darken_color = None


def _root_exists():
    # A destroyed root raises instead of answering false.
    try:
        return Dialog._root is not None and bool(Dialog._root.winfo_exists())
    except tk.TclError:
        return False


def ensure_root():
    if _root_exists():
        return None
    Dialog._root = tk.Tk()
    Dialog._root.withdraw()
    Dialog._root.overrideredirect(True)
    Dialog._root.attributes("-alpha", 0.0)
    Dialog._root.attributes("-topmost", True)
    if Dialog._icon_base64:
        try:
            b64decode = _LazyImport.get("base64.b64decode")
            Dialog._icon_image = tk.PhotoImage(data=b64decode(Dialog._icon_base64))
            Dialog._root.iconphoto(True, Dialog._icon_image)
        except Exception as error:
            print("设置图标失败：", error)
    return None


def _status_loop():
    # The overlay thread: owns its own Tk root for the life of the process.
    try:
        root = tk.Tk()
        root.withdraw()
        root.attributes("-topmost", True)
        root.overrideredirect(True)
        background = root.cget("bg")
        label = tk.Label(root, text="", fg="red", bg=background, font=("宋体", 12))
        label.pack(expand=True, fill="both")
        PrintToScreen._root = root
        PrintToScreen._label = label
    except BaseException as error:
        PrintToScreen._failure = error
        PrintToScreen._ready.set()
        return
    PrintToScreen._ready.set()
    root.mainloop()


def _status_update():
    root = PrintToScreen._root
    label = PrintToScreen._label
    if root is None or label is None:
        return None

    def do_update():
        with PrintToScreen._lock:
            label.config(text=PrintToScreen._label_text)
            root.update_idletasks()
            width = root.winfo_screenwidth()
            height = label.winfo_reqheight()
            root.geometry("%dx%d+0+0" % (width, height))
            root.deiconify()
            # X11 has no see-through colour: the strip stays opaque but takes no
            # clicks, so whatever lies under it is still usable.
            root.update_idletasks()
            _native().desktop.make_click_through(int(root.wm_frame(), 16))
            if PrintToScreen._timer_id is not None:
                root.after_cancel(PrintToScreen._timer_id)
                PrintToScreen._timer_id = None
            if PrintToScreen._show_sec > 0:
                PrintToScreen._timer_id = root.after(PrintToScreen._show_sec * 1000, PrintToScreen._clear)

    root.after(0, do_update)
    return None


def _status_clear():
    root = PrintToScreen._root
    if root is None:
        return None

    def do_clear():
        if PrintToScreen._root is None:
            return
        PrintToScreen._label.config(text="")
        root.withdraw()
        if PrintToScreen._timer_id is not None:
            root.after_cancel(PrintToScreen._timer_id)
            PrintToScreen._timer_id = None

    root.after(0, do_clear)
    return None


_STATUS_START_SECONDS = 10


def _status_init():
    if PrintToScreen._thread is None:
        PrintToScreen._thread = threading.Thread(target=_status_loop, name="OverlayStrip", daemon=True)
        PrintToScreen._thread.start()
    if not PrintToScreen._ready.wait(_STATUS_START_SECONDS):
        raise RuntimeError("the status line did not start within %d seconds" % _STATUS_START_SECONDS)
    if PrintToScreen._failure is not None:
        raise RuntimeError("the status line cannot start: %s" % PrintToScreen._failure)
    return None


def DrawText(msg: str = "", showSec: int = 0, isLog: bool = False) -> None:
    """
    绘制屏幕中央正上方显示的红字

    PrintToScreen.DrawText("开始工作")

    :param msg: [可选参数]显示的文字，默认""
    :param showSec: [可选参数]显示的秒数，0表示一直显示到程序结束，大于0表示显示的时间（秒），默认0
    :param isLog: [可选参数]是否写日志，默认False
    :return: 无
    """
    CheckParamType(msg, str)
    CheckParamType(showSec, int)
    CheckParamType(isLog, bool)
    PrintToScreen._init()
    with PrintToScreen._lock:
        PrintToScreen._label_text = msg
        PrintToScreen._show_sec = showSec
        if isLog:
            Log.Info(msg)
    if PrintToScreen._root is not None:
        PrintToScreen._update()
    return None


def CleanText() -> None:
    """
    清除屏幕中央正上方显示的红字

    :return: 无
    """
    PrintToScreen._init()
    PrintToScreen._clear()
    return None


class PrintToScreen:
    _label_text = ""
    _show_sec = 0
    _lock = threading.Lock()
    _timer_id = None
    _root = None
    _label = None
    _thread = None
    _ready = threading.Event()
    _failure = None

    DrawText = staticmethod(qvcore.hotkeyPause(DrawText))
    CleanText = staticmethod(qvcore.hotkeyPause(CleanText))
    _init = staticmethod(qvcore.hotkeyPause(_status_init))
    _update = staticmethod(qvcore.hotkeyPause(_status_update))
    _clear = staticmethod(qvcore.hotkeyPause(_status_clear))


del DrawText, CleanText


def retry(num=2, delay=None, wait=None, isLog=False):
    raise NotImplementedError("retry comes with the utility commands")
