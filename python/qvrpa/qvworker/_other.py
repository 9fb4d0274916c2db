from qvrpa import uiautomation as uia
import threading
import contextlib
import importlib, ctypes, io, os
import time
import tkinter as tk
from typing import Union, List, Dict, Optional
from ._pb import *
from ._pb import _engine
from ._frame import (guard, sleep_ms, element_of, activate, check_target, check_anchor, check_delays,
                     check_modifiers, check_cursor, check_pointer, check_rect)
from types import ModuleType

from . import _http_answer


class _LazyImport:
    _cache = {}
    _lock = threading.Lock()

    @staticmethod
    def get(module_path):
        """
        按点分路径加载组件（模块、子模块或其属性），首次加载后缓存

        component = _LazyImport.get("configobj.ConfigObj")

        :param module_path: [必选参数]点分路径，例如"json"、"json.loads"、"PIL.Image"
        :return: 路径所指的对象
        """
        if module_path in _LazyImport._cache:
            return _LazyImport._cache[module_path]
        with _LazyImport._lock:
            if module_path in _LazyImport._cache:
                return _LazyImport._cache[module_path]
            try:
                parts = module_path.split(".")
                module_name = parts[0]
                current = importlib.import_module(module_name)
                for part in parts[1:]:
                    if isinstance(current, ModuleType):
                        try:
                            current = importlib.import_module(module_name + "." + part)
                            module_name = module_name + "." + part
                        except ModuleNotFoundError:
                            current = getattr(current, part)
                    else:
                        current = getattr(current, part)
                _LazyImport._cache[module_path] = current
            except (ModuleNotFoundError, AttributeError) as error:
                raise RuntimeError('Failed to import "' + str(module_path) + '": ' + str(error)) from error
            return current


def _CheckPathExists(_path, n=1):
    if n <= 1:
        try:
            return os.path.exists(_path)
        except Exception:
            return False
    for _ in range(n):
        try:
            if os.path.exists(_path):
                return True
        except Exception:
            time.sleep(0.2)
    return False


class DROPFILES(ctypes.Structure):
    _fields_ = [
        ("pFiles", ctypes.c_uint32),
        ("x", ctypes.c_int32),
        ("y", ctypes.c_int32),
        ("fNC", ctypes.c_int32),
        ("fWide", ctypes.c_bool),
    ]


# The engine serves what it puts on the clipboard from a thread of its own
# for as long as the process lives; the commands only hand it the content.
class Clipboard:
    @staticmethod
    @qvcore.hotkeyPause
    def GetText() -> str:
        """
        读取剪贴板文本

        text = Clipboard.GetText()

        :return: 剪贴板的文本内容
        """
        return _engine.clipboard.get_text()

    @staticmethod
    @qvcore.hotkeyPause
    def SaveImage(savePath: str) -> bool:
        """
        保存剪贴板图像

        Clipboard.SaveImage(savePath)

        :param savePath: [必选参数]剪贴板图像的保存路径，例如"/home/user/1.png"
        :return: 图像保存成功返回True，保存失败返回False
        """
        CheckParamType(savePath, str)
        try:
            return _engine.clipboard.save_image(savePath)
        except Exception:
            return False

    @staticmethod
    @qvcore.hotkeyPause
    def SetFile(paths: Union[str, list]) -> bool:
        """
        文件设置到剪贴板

        Clipboard.SetFile(paths)

        :param paths: [必选参数]一个文件传字符串，例如"/home/user/1.txt"；多个文件传字符串列表，例如["/home/user/1.txt", "/home/user/2.txt"]
        :return: 成功返回True，失败返回False
        """
        CheckParamType(paths, (str, list))
        if isinstance(paths, str):
            paths = [paths]
        for item in paths:
            if not _CheckPathExists(item):
                raise FileNotFoundError(str(item) + "不存在")
        try:
            header = bytes(DROPFILES(pFiles=ctypes.sizeof(DROPFILES), fWide=True))
            return _engine.clipboard.set_files(paths, header)
        except Exception:
            return False

    @staticmethod
    @qvcore.hotkeyPause
    def SetImage(picPath) -> bool:
        """
        图片设置到剪贴板

        Clipboard.SetImage(picPath)

        :param picPath: [必选参数]要设置到剪贴板的图片路径，例如"/home/user/1.png"
        :return: 成功返回True，失败返回False
        """
        CheckParamType(picPath, str)
        if not _CheckPathExists(picPath):
            raise FileNotFoundError(picPath + "不存在")
        try:
            return _engine.clipboard.set_image(picPath)
        except Exception:
            return False

    @staticmethod
    @qvcore.hotkeyPause
    def SetText(content="") -> bool:
        """
        设置剪贴板文本

        Clipboard.SetText("")

        :param content: [可选参数]剪贴板的新文本，默认""
        :return: 成功返回True，失败返回False
        """
        CheckParamType(content, str)
        return _engine.clipboard.set_text(content)


_STATUS_START_SECONDS = 10
# Two first calls at once must not start two strips.
_status_start_lock = threading.Lock()
# A screenshot that leaves the status line out takes its shape away for a
# moment and gives it back; the status line must not reshape itself meanwhile.
_overlay_shape_lock = threading.Lock()


def _status_label(parent, background):
    label = tk.Label(parent, text="", fg="red", bg=background, font=("宋体", 12))
    label.pack(expand=True, fill="both")
    return label


def _when_display_free(call, *args):
    # The status line's engine calls keep the GIL and so never wait for the
    # engine's display connection: another thread of the script may hold it
    # while it waits for the GIL. They answer None, having done nothing, while
    # it is held; the sleep gives the GIL up meanwhile.
    while True:
        done = call(*args)
        if done is not None:
            return done
        time.sleep(0.005)


def _offscreen_geometry(root, width=1, height=1):
    return "%dx%d+%d+0" % (width, height, -2 * root.winfo_screenwidth())


def _status_twin(root, background):
    # X11 has no see-through colour: the strip shows only its letters through
    # a window shape, read from this twin of it, which the server draws off
    # the screen. Without that (no Composite) the strip stays whole; it never
    # takes a click either way. Tk wraps a toplevel in a window of its own
    # when it first maps it, and the shapes go to that wrapper: both are
    # mapped once off the screen so that it exists.
    desktop = _engine.desktop
    root.geometry(_offscreen_geometry(root))
    root.deiconify()
    twin = tk.Toplevel(root)
    twin.overrideredirect(True)
    twin.geometry(_offscreen_geometry(root))
    root.update()
    root.withdraw()
    _when_display_free(desktop.make_click_through, root.winfo_id())
    if not _when_display_free(desktop.draw_offscreen, twin.winfo_id()):
        twin.destroy()
        return None
    _when_display_free(desktop.make_click_through, twin.winfo_id())
    _when_display_free(desktop.show_nothing, root.winfo_id())
    return _status_label(twin, background)


def _show_status_ink(root, twin):
    # Without the lock: update() also runs what was posted in the meantime.
    root.update()
    if twin.winfo_exists():
        root_id, twin_id, background = root.winfo_id(), twin.winfo_id(), root.winfo_rgb(twin.cget("bg"))
        with _overlay_shape_lock:
            _when_display_free(_engine.desktop.show_ink, root_id, twin_id, background)


class PrintToScreen:
    __annotations__ = {}
    _label_text = ""
    _show_sec = 0
    _lock = threading.Lock()
    _timer_id = None
    _root: Optional[tk.Tk] = None
    _label: Optional[tk.Label] = None
    _thread: Optional[threading.Thread] = None
    _ready = threading.Event()
    _twin = None
    _failure = None

    @staticmethod
    @qvcore.hotkeyPause
    def _init():
        def loop():
            # The overlay thread: owns its own Tk root for the life of the process.
            try:
                root = tk.Tk()
                root.withdraw()
                root.attributes("-topmost", True)
                root.overrideredirect(True)
                background = root.cget("bg")
                label = _status_label(root, background)
                PrintToScreen._twin = _status_twin(root, background)
                PrintToScreen._root = root
                PrintToScreen._label = label
            except BaseException as error:
                PrintToScreen._failure = error
                PrintToScreen._ready.set()
                return
            PrintToScreen._ready.set()
            root.mainloop()

        with _status_start_lock:
            if PrintToScreen._thread is None:
                PrintToScreen._thread = threading.Thread(target=loop, name="OverlayStrip", daemon=True)
                PrintToScreen._thread.start()
        if not PrintToScreen._ready.wait(_STATUS_START_SECONDS):
            raise RuntimeError("the status line did not start within %d seconds" % _STATUS_START_SECONDS)
        if PrintToScreen._failure is not None:
            raise RuntimeError("the status line cannot start: %s" % PrintToScreen._failure)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _update():
        root = PrintToScreen._root
        label = PrintToScreen._label
        if root is None or label is None:
            return None

        def do_update():
            twin = PrintToScreen._twin
            with PrintToScreen._lock:
                if twin is not None:
                    # Nothing of the strip shows until it has its new shape.
                    _when_display_free(_engine.desktop.show_nothing, root.winfo_id())
                    twin.config(text=PrintToScreen._label_text)
                label.config(text=PrintToScreen._label_text)
                root.update_idletasks()
                width = root.winfo_screenwidth()
                height = label.winfo_reqheight()
                geometry = "%dx%d+0+0" % (width, height)
                root.geometry(geometry)
                if twin is not None:
                    twin.winfo_toplevel().geometry(_offscreen_geometry(root, width, height))
                root.deiconify()
                # Stay above the windows raised since the strip was last shown.
                root.lift()
                if PrintToScreen._timer_id is not None:
                    root.after_cancel(PrintToScreen._timer_id)
                    PrintToScreen._timer_id = None
                if PrintToScreen._show_sec > 0:
                    PrintToScreen._timer_id = root.after(PrintToScreen._show_sec * 1000, PrintToScreen._clear)
            if twin is not None:
                _show_status_ink(root, twin)

        root.after(0, do_update)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def _clear():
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

    @staticmethod
    @qvcore.hotkeyPause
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

    @staticmethod
    @qvcore.hotkeyPause
    def CleanText() -> None:
        """
        清除屏幕中央正上方显示的红字

        :return: 无
        """
        PrintToScreen._init()
        PrintToScreen._clear()
        return None


def _darken_color(color_str, factor=0.85):
    if Dialog._system_button_face_darken_color is not None:
        return Dialog._system_button_face_darken_color
    digits = color_str.lstrip("#")
    if len(digits) != 6:
        raise ValueError("颜色必须为 6 位十六进制格式（如 #4a90e2）")
    channels = [int(digits[i:i + 2], 16) for i in (0, 2, 4)]
    darker = [max(0, min(255, int(channel * factor))) for channel in channels]
    Dialog._system_button_face_darken_color = "#%02x%02x%02x" % tuple(darker)
    return Dialog._system_button_face_darken_color


def _get_system_button_face():
    if Dialog._system_button_face is not None:
        return Dialog._system_button_face
    # X11 has no system colour table: the face is the one Tk gives its own
    # buttons, which the option database of the desktop session can set.
    ensure_root()
    probe = tk.Button(Dialog._root)
    try:
        red, green, blue = (channel >> 8 for channel in Dialog._root.winfo_rgb(probe.cget("bg")))
    finally:
        probe.destroy()
    Dialog._system_button_face = "#%02x%02x%02x" % (red, green, blue)
    return Dialog._system_button_face


def _set_hover_effect(button):
    normal_color = _get_system_button_face()
    hover_color = _darken_color(normal_color)

    def on_enter(event):
        button.config(bg=hover_color)

    def on_leave(event):
        button.config(bg=normal_color)

    button.bind("<Enter>", on_enter)
    button.bind("<Leave>", on_leave)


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


def _get_root_parent():
    ensure_root()
    sw = Dialog._root.winfo_screenwidth()
    sh = Dialog._root.winfo_screenheight()
    Dialog._root.geometry("+%d+%d" % (sw // 2, sh // 2))
    return Dialog._root


def _center_window(widget, min_width=300):
    # On X11 the window manager answers the mapping with the size the window
    # was shown at, and Tk takes an answer that comes after a request of
    # ours for the user's resize, undoing the request. The answer is taken in
    # first; and as it may come later still on a busy desktop, the window is
    # shown at its least width from the start, so that no late answer can
    # make it narrower.
    widget.minsize(min_width, 1)
    widget.update_idletasks()
    widget.update()
    width = max(widget.winfo_width(), min_width)
    height = widget.winfo_height()
    x = widget.winfo_screenwidth() // 2 - width // 2
    y = widget.winfo_screenheight() // 2 - height // 2
    widget.geometry("%dx%d+%d+%d" % (width, height, x, y))


def _setup_top_window(top):
    top.attributes("-topmost", True)
    top.resizable(False, False)


def _open_box(title):
    """The box window on the shared root, topmost, raised and focused."""
    parent = _get_root_parent()
    top = tk.Toplevel(parent)
    top.title(title)
    _setup_top_window(top)
    top.lift()
    top.focus_force()
    return parent, top


def _box_buttons(top, buttons):
    """(caption, handler) pairs as buttons: one alone under the content, a pair
    side by side with the accepting one on the left."""
    if len(buttons) == 1:
        caption, handler = buttons[0]
        button = tk.Button(top, text=caption, width=10, command=handler)
        button.pack(pady=10)
        return [button]
    frame = tk.Frame(top)
    frame.pack(pady=10)
    made = []
    for caption, handler in buttons:
        button = tk.Button(frame, text=caption, width=10, command=handler)
        button.pack(side="left", padx=5)
        made.append(button)
    return made


def _bind_box_keys(top, accept, refuse):
    """Return and Escape answer the box from whichever of its widgets has the
    focus, before that widget's own bindings and instead of them: on X11 Tk's
    check and radio buttons toggle on Return, which would change the answer
    just before it is read (and act on a box already gone after it)."""
    def answering(handler):
        def on_key(event):
            handler(event)
            return "break"
        return on_key

    top.bind("<Return>", answering(accept))
    top.bind("<Escape>", answering(refuse))
    box_tag = str(top)
    pending = [top]
    while pending:
        widget = pending.pop()
        pending.extend(widget.winfo_children())
        tags = widget.bindtags()
        widget.bindtags((box_tag,) + tuple(tag for tag in tags if tag != box_tag))


def _run_box(parent, top, buttons, accept, refuse):
    """Hover colours, the two keys, centring, the grab and the modal wait."""
    for button in buttons:
        _set_hover_effect(button)
    _bind_box_keys(top, accept, refuse)
    _center_window(top)
    top.grab_set()
    parent.wait_window(top)
    # Tk hands its requests to the X server when it next waits for events, so
    # the destroyed box would stay drawn until the package next touches Tk. A
    # round trip sends them and returns once the server has carried them out.
    parent.winfo_pointerxy()


def _answering(top, result, answer):
    """A handler, for a button and a key alike, that makes answer() the box's
    only answer and closes the box."""
    def handler(event=None):
        result.clear()
        result.append(answer())
        top.destroy()
    return handler


def _entry_box(title, prompt, default, masked):
    parent, top = _open_box(title)
    tk.Label(top, text=prompt).pack(padx=10, pady=(15, 5))
    entry = tk.Entry(top, width=40, show="*") if masked else tk.Entry(top, width=40)
    entry.pack(padx=10, pady=5)
    if masked:
        entry.focus_set()
        top.after(0, entry.focus_force)
    else:
        entry.insert(0, default)
        entry.focus_set()
        if default == "":
            top.after(0, entry.focus_force)
        else:
            # The first key typed replaces the default.
            top.after(0, lambda: entry.select_range(0, tk.END))
    result = []
    on_ok = _answering(top, result, entry.get)
    on_cancel = _answering(top, result, lambda: None)
    buttons = _box_buttons(top, [("确定", on_ok), ("取消", on_cancel)])
    _run_box(parent, top, buttons, on_ok, on_cancel)
    return result[0] if result else None


class Dialog:
    _root = None
    _icon_base64 = None
    _icon_image = None
    _system_button_face = None
    _system_button_face_darken_color = None

    @staticmethod
    @qvcore.hotkeyPause
    def MsgBox(title: str, prompt: str) -> None:
        """
        消息框

        Dialog.MsgBox("提示", "处理完成")

        :param title: [必选参数]弹框标题
        :param prompt: [必选参数]弹框提示内容
        :return: 无
        """
        CheckParamType(title, str)
        CheckParamType(prompt, str)
        parent, top = _open_box(title)
        tk.Label(top, text=prompt, wraplength=300).pack(padx=20, pady=20)

        def close(event=None):
            top.destroy()

        buttons = _box_buttons(top, [("确定", close)])
        _run_box(parent, top, buttons, close, close)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def InputBox(title: str, prompt: str, default: str = "") -> Optional[str]:
        """
        输入对话框

        text = Dialog.InputBox("输入", "请输入姓名：", "")

        :param title: [必选参数]弹框标题
        :param prompt: [必选参数]弹框提示内容
        :param default: [可选参数]输入框的默认内容，默认""
        :return: 点确定按钮，返回用户输入的内容（字符串），点取消或关闭返回None
        """
        CheckParamType(title, str)
        CheckParamType(prompt, str)
        CheckParamType(default, str)
        return _entry_box(title, prompt, default, False)

    @staticmethod
    @qvcore.hotkeyPause
    def PasswordBox(title: str, prompt: str) -> Optional[str]:
        """
        密码输入对话框

        password = Dialog.PasswordBox("登录", "请输入密码：")

        :param title: [必选参数]弹框标题
        :param prompt: [必选参数]弹框提示内容
        :return: 点确定按钮，返回用户输入的密码（字符串），点取消或关闭返回None
        """
        CheckParamType(title, str)
        CheckParamType(prompt, str)
        return _entry_box(title, prompt, "", True)

    @staticmethod
    @qvcore.hotkeyPause
    def NumberBox(title: str, prompt: str, default: str = "", minvalue: Optional[int] = None,
                  maxvalue: Optional[int] = None, error_message: str = "请输入一个有效的整数！") -> Optional[int]:
        """
        整数输入对话框

        number = Dialog.NumberBox("数量", "请输入数量：", "", 1, 100, "请输入一个有效的整数！")

        :param title: [必选参数]弹框标题
        :param prompt: [必选参数]弹框提示内容
        :param default: [可选参数]输入框的默认内容，默认""
        :param minvalue: [可选参数]允许的最小整数（含），None表示不限，默认None
        :param maxvalue: [可选参数]允许的最大整数（含），None表示不限，默认None
        :param error_message: [可选参数]输入无效时错误提示框的内容，默认"请输入一个有效的整数！"
        :return: 点确定按钮，返回用户输入的整数(int类型)，点取消或关闭返回None
        """
        CheckParamType(title, str)
        CheckParamType(prompt, str)
        CheckParamType(default, str)
        if minvalue is not None:
            CheckParamType(minvalue, int)
        if maxvalue is not None:
            CheckParamType(maxvalue, int)
        CheckParamType(error_message, str)
        while True:
            value = Dialog.InputBox(title, prompt, default)
            if value is None:
                return None
            try:
                ivalue = int(value)
                if (minvalue is not None and ivalue < minvalue) or (maxvalue is not None and ivalue > maxvalue):
                    raise ValueError(value)
                return ivalue
            except ValueError:
                Dialog.MsgBox("错误", error_message)

    @staticmethod
    @qvcore.hotkeyPause
    def YnBox(title: str, prompt: str) -> bool:
        """
        确认对话框

        answer = Dialog.YnBox("确认", "是否继续？")

        :param title: [必选参数]弹框标题
        :param prompt: [必选参数]弹框提示内容
        :return: 点是返回True，点否或关闭返回False
        """
        CheckParamType(title, str)
        CheckParamType(prompt, str)
        parent, top = _open_box(title)
        tk.Label(top, text=prompt).pack(padx=20, pady=20)
        result = []
        on_yes = _answering(top, result, lambda: True)
        on_no = _answering(top, result, lambda: False)
        buttons = _box_buttons(top, [("是", on_yes), ("否", on_no)])
        _run_box(parent, top, buttons, on_yes, on_no)
        return result[0] if result else False

    @staticmethod
    @qvcore.hotkeyPause
    def MultenterBox(title: str, prompts: list) -> dict:
        """
        多行输入对话框

        Dialog.MultenterBox("多行输入对话框标题", ["请输入姓名：", "请输入年龄："])

        :param title: [必选参数]弹框标题
        :param prompts: [必选参数]弹框多行的字段内容，例如["请输入姓名：", "请输入年龄："]
        :return: 点确定按钮，返回用户输入的内容，格式为字典，键为字段内容，值为用户输入的内容，关闭返回{}
        """
        CheckParamType(title, str)
        CheckParamType(prompts, list)
        parent, top = _open_box(title)
        entries = []
        for row, prompt in enumerate(prompts):
            tk.Label(top, text=prompt).grid(row=row, column=0, sticky="w", padx=10, pady=5)
            entry = tk.Entry(top, width=40)
            entry.grid(row=row, column=1, padx=10, pady=5)
            entries.append(entry)
        if entries:
            entries[0].focus_set()
            top.after(0, entries[0].focus_force)
        values = {}

        def on_ok(event=None):
            nonlocal values
            # Built aside first: a prompt that cannot be a key leaves the answer empty.
            answered = {}
            for prompt, entry in zip(prompts, entries):
                answered[prompt] = entry.get()
            values = answered
            top.destroy()

        def on_cancel(event=None):
            values.clear()
            top.destroy()

        button = tk.Button(top, text="确定", width=10, command=on_ok)
        button.grid(columnspan=2, pady=10)
        _run_box(parent, top, [button], on_ok, on_cancel)
        return values

    @staticmethod
    @qvcore.hotkeyPause
    def MultchoiceBox(title: str, prompt: str, choices: list) -> list:
        """
        多选框

        Dialog.MultchoiceBox("选择", "请选择：", ["选项1", "选项2"])

        :param title: [必选参数]弹框标题
        :param prompt: [必选参数]弹框提示内容
        :param choices: [必选参数]选项内容，例如["选项1", "选项2"]
        :return: 点确定按钮，返回用户选择的内容，格式为列表，关闭返回[]
        """
        CheckParamType(title, str)
        CheckParamType(prompt, str)
        CheckParamType(choices, list)
        parent, top = _open_box(title)
        tk.Label(top, text=prompt).pack(padx=10, pady=10)
        vars_ = []
        for choice in choices:
            var = tk.BooleanVar()
            tk.Checkbutton(top, text=choice, variable=var).pack(anchor="w", padx=20)
            vars_.append((choice, var))
        result = []

        def on_ok(event=None):
            nonlocal result
            result = [choice for choice, var in vars_ if var.get()]
            top.destroy()

        def on_cancel(event=None):
            result.clear()
            top.destroy()

        buttons = _box_buttons(top, [("确定", on_ok)])
        _run_box(parent, top, buttons, on_ok, on_cancel)
        return result


class INI:
    @staticmethod
    @qvcore.hotkeyPause
    def Read(iniPath: str, sectionName: str, keyName: str, defaultValue="", encoding: str = "GBK"):
        """
        读取键值

        value = INI.Read("d:\\config.ini", "section", "key", defaultValue="", encoding="GBK")

        :param iniPath: [必选参数]INI文件路径
        :param sectionName: [必选参数]小节名
        :param keyName: [必选参数]键名
        :param defaultValue: [可选参数]小节或键不存在时返回的默认值，默认""
        :param encoding: [可选参数]文件编码，默认"GBK"
        :return: 键值
        """
        ConfigObj = _LazyImport.get("configobj.ConfigObj")
        _ini_check(iniPath, sectionName, keyName)
        config = ConfigObj(iniPath, encoding=encoding)
        if len(config) > 0 and sectionName in config.sections and keyName in config[sectionName].keys():
            return config[sectionName][keyName]
        return defaultValue

    @staticmethod
    @qvcore.hotkeyPause
    def Write(iniPath: str, sectionName: str, keyName: str, value, encoding: str = "GBK") -> None:
        """
        写入键值

        INI.Write("d:\\config.ini", "section", "key", "value", encoding="GBK")

        :param iniPath: [必选参数]INI文件路径，文件不存在时新建
        :param sectionName: [必选参数]小节名
        :param keyName: [必选参数]键名
        :param value: [必选参数]键值
        :param encoding: [可选参数]文件编码，默认"GBK"
        :return: 无
        """
        ConfigObj = _LazyImport.get("configobj.ConfigObj")
        _ini_check(iniPath, sectionName, keyName, mustExist=False)
        config = ConfigObj(_ini_for_change(iniPath), encoding=encoding)
        if sectionName in config.scalars:
            # Making it a section would drop the key's value without a word.
            raise Exception('"' + sectionName + '" is a key, not a section')
        if len(config) > 0 and sectionName in config.keys():
            config[sectionName][keyName] = value
        else:
            config[sectionName] = {}
            config[sectionName][keyName] = value
        _ini_save(config)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def EnumSection(iniPath: str, encoding: str = "GBK") -> list:
        """
        枚举小节

        sections = INI.EnumSection("d:\\config.ini", encoding="GBK")

        :param iniPath: [必选参数]INI文件路径
        :param encoding: [可选参数]文件编码，默认"GBK"
        :return: 小节名列表
        """
        ConfigObj = _LazyImport.get("configobj.ConfigObj")
        _ini_check(iniPath)
        config = ConfigObj(iniPath, encoding=encoding)
        if len(config) > 0:
            return config.sections
        return []

    @staticmethod
    @qvcore.hotkeyPause
    def EnumKey(iniPath: str, sectionName: str, encoding: str = "GBK") -> list:
        """
        枚举键

        keys = INI.EnumKey("d:\\config.ini", "section", encoding="GBK")

        :param iniPath: [必选参数]INI文件路径
        :param sectionName: [必选参数]小节名
        :param encoding: [可选参数]文件编码，默认"GBK"
        :return: 键名列表
        """
        ConfigObj = _LazyImport.get("configobj.ConfigObj")
        _ini_check(iniPath, sectionName)
        config = ConfigObj(iniPath, encoding=encoding)
        if len(config) > 0 and sectionName in config.sections:
            return list(config[sectionName].keys())
        return []

    @staticmethod
    @qvcore.hotkeyPause
    def DeleteSection(iniPath: str, sectionName: str, encoding: str = "GBK") -> None:
        """
        删除小节

        INI.DeleteSection("d:\\config.ini", "section", encoding="GBK")

        :param iniPath: [必选参数]INI文件路径
        :param sectionName: [必选参数]小节名
        :param encoding: [可选参数]文件编码，默认"GBK"
        :return: 无
        """
        ConfigObj = _LazyImport.get("configobj.ConfigObj")
        _ini_check(iniPath, sectionName)
        config = ConfigObj(_ini_for_change(iniPath), encoding=encoding)
        if len(config) > 0 and sectionName in config.keys():
            del config[sectionName]
            _ini_save(config)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def DeleteKey(iniPath: str, sectionName: str, keyName: str, encoding: str = "GBK") -> None:
        """
        删除键

        INI.DeleteKey("d:\\config.ini", "section", "key", encoding="GBK")

        :param iniPath: [必选参数]INI文件路径
        :param sectionName: [必选参数]小节名
        :param keyName: [必选参数]键名
        :param encoding: [可选参数]文件编码，默认"GBK"
        :return: 无
        """
        ConfigObj = _LazyImport.get("configobj.ConfigObj")
        _ini_check(iniPath, sectionName, keyName)
        config = ConfigObj(_ini_for_change(iniPath), encoding=encoding)
        if len(config) > 0 and sectionName in config.sections and keyName in config[sectionName].keys():
            del config[sectionName][keyName]
            _ini_save(config)
        return None


_NO_NAME = object()


def _ini_for_change(iniPath):
    # A change read from a file that a stopped rewrite left torn would make
    # the tear the file's content for good: the old content goes back first.
    _engine.files.put_back_interrupted_rewrite(iniPath)
    return iniPath


def _ini_save(config):
    # The whole rendering is made first (an error there leaves the file as it
    # was); the engine then puts it in the old file's place in one step.
    rendering = io.BytesIO()
    config.write(rendering)
    _engine.files.replace_file(config.filename, rendering.getvalue())


def _ini_check(iniPath, sectionName=_NO_NAME, keyName=_NO_NAME, mustExist=True):
    CheckParamType(iniPath, str)
    if mustExist:
        if not iniPath or not os.path.isfile(iniPath):
            raise Exception(iniPath + " does not exist")
    elif not iniPath:
        raise Exception("iniPath not valid")
    if sectionName is not _NO_NAME:
        CheckParamType(sectionName, str)
        if not sectionName:
            raise Exception("sectionName not valid")
    if keyName is not _NO_NAME:
        CheckParamType(keyName, str)
        if not keyName:
            raise Exception("keyName not valid")


class App:
    _paramDict = {"waitType": ["open", "close"]}

    @staticmethod
    @qvcore.hotkeyPause
    def Kill(processName: Union[str, int]) -> bool:
        """
        结束进程及其子进程

        App.Kill("chrome")

        :param processName: [必选参数]进程名或进程号
        :return: 3秒内进程已不存在返回True，否则返回False
        """
        CheckParamType(processName, (int, str))
        target = _process_target(processName)
        if _names_a_pid(processName) and target is not None and target <= 0:
            raise ValueError("Kill processName pid must > 0")
        if target is not None:
            _engine.system.kill_process_tree(target)
        timeout = 3
        start_time = time.time()
        while time.time() - start_time < timeout:
            if not App.GetStatus(processName):
                return True
            time.sleep(0.2)
        return False

    @staticmethod
    @qvcore.hotkeyPause
    def GetStatus(processName: Union[str, int], status: int = 0) -> bool:
        """
        获取进程状态

        App.GetStatus("chrome", status=0)

        :param processName: [必选参数]进程名或进程号
        :param status: [可选参数]0:不筛选状态 1:运行中 2:挂起 3:未响应 4:未知，默认0
        :return: 有符合条件的进程返回True，否则返回False
        """
        CheckParamType(processName, (int, str))
        CheckParamType(status, int)
        if status < 0 or status > 4:
            raise ValueError("GetStatus status int must in 0\\1\\2\\3\\4")
        target = _process_target(processName)
        if target is None or (isinstance(target, int) and target <= 0):
            return False
        return _engine.system.process_exists(target, int(status))

    @staticmethod
    @qvcore.hotkeyPause
    def Run(exePath: str, waitType: Union[int, str] = 0, showType: Union[int, str] = 1, mode: int = 0) -> int:
        """
        启动程序

        App.Run("/usr/bin/gedit", waitType=0, showType=1, mode=0)

        :param exePath: [必选参数]命令行：程序路径，可带参数，含空格的部分用引号括起
        :param waitType: [可选参数]0:不等待 1:等待程序准备好 2:等待程序结束，默认0
        :param showType: [可选参数]0:隐藏 1:默认 3:最大化 6:最小化，默认1
        :param mode: [可选参数]0:普通启动 1:增强启动（追加无障碍开关），默认0
        :return: waitType为0或1时返回进程号，为2时返回程序的退出码
        """
        CheckParamType(exePath, str)
        CheckParamType(waitType, (int, str))
        CheckParamType(showType, (int, str))
        CheckParamType(mode, int)
        if exePath == "":
            raise ValueError("Run exePath is empty")
        if isinstance(waitType, str):
            succ, waitType = StrToInt(waitType)
            if not succ:
                raise ValueError("Run waitType is InvalidValue")
            if waitType < 0 or waitType > 2:
                raise ValueError("Run waitType str is only 0 or 1 or 2")
        elif waitType < 0 or waitType > 2:
            raise ValueError("Run waitType int is only 0 or 1 or 2")
        if isinstance(showType, str):
            succ, showType = StrToInt(showType)
            if not succ:
                raise ValueError("Run showType is InvalidValue")
            if showType < 0:
                raise ValueError("Run showType str must >= 0")
        elif showType < 0:
            raise ValueError("Run showType int must >= 0")
        if mode != 0 and mode != 1:
            raise ValueError("mode must be 0 or 1")
        environment = []
        if mode == 1:
            exePath = exePath + " --force-renderer-accessibility=complete"
            # The browser's own word for the session's accessibility switch: it
            # exports its tree even where the switch is off.
            environment = ["ACCESSIBILITY_ENABLED=1"]
        # A show command beyond the engine's range asks for nothing it knows.
        show = int(showType) if showType <= 0x7FFFFFFF else 1
        # A program that cannot start raises the system's own error for it.
        pid, ecode = _engine.system.start_program(exePath, os.path.expanduser("~"), int(waitType), show,
                                                  environment)
        if waitType == 2:
            return ecode
        return pid

    @staticmethod
    @qvcore.hotkeyPause
    def WaitProcess(processName: str, waitType: str = "open", delayTime: int = 30000) -> bool:
        """
        等待进程

        App.WaitProcess("chrome", waitType="open", delayTime=30000)

        :param processName: [必选参数]进程名
        :param waitType: [可选参数]open:等待进程出现 close:等待进程结束，默认"open"
        :param delayTime: [可选参数]等待超时时间（毫秒），默认30000
        :return: 在超时时间内等到返回True，否则返回False
        """
        CheckParamType(processName, str)
        CheckStrParam("waitType", waitType, App._paramDict)
        CheckParamType(delayTime, int)
        delayTime = FixZero(delayTime)
        t1 = Msec()
        while Msec() - t1 < delayTime:
            time.sleep(1)
            running = App.GetStatus(processName)
            if waitType == "open" and running:
                return True
            if waitType == "close" and not running:
                return True
        return False


def _names_a_pid(processName):
    return isinstance(processName, int) or processName.isdigit()


_PID_LIMIT = 2 ** 31 - 1


def _process_target(processName):
    # What the engine takes: an int pid or an image name; None for a name that
    # no process can have.
    if isinstance(processName, int):
        return int(processName) if processName <= _PID_LIMIT else None
    if processName.isdigit():
        if not processName.isascii():
            return None
        pid = int(processName)
        return pid if pid <= _PID_LIMIT else None
    if "\0" in processName or "/" in processName:
        return None
    return processName


def _CheckProbeParams(target, anchorsElement, searchDelay, continueOnError, delayAfter, delayBefore,
                      setForeground, beginPosition, positionOffsetX, positionOffsetY, backgroundPic):
    _check_image_element(target, anchorsElement, None)
    _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
    CheckStrParam("beginPosition", beginPosition, Image._paramDict)
    CheckParamType(positionOffsetX, int)
    CheckParamType(positionOffsetY, int)
    CheckParamType(backgroundPic, bool)


def _probe_point(target, anchorsElement, searchDelay, setForeground, beginPosition, positionOffsetX,
                 positionOffsetY, WinElement):
    """The element that a colour probe reads, its window activated when asked; gives the element, its screen
    rectangle and the sample point."""
    element, elementRect, _ = _image_element(target, anchorsElement, searchDelay, None, setForeground, WinElement)
    x, y = _SamplePoint(elementRect, beginPosition, positionOffsetX, positionOffsetY)
    return element, elementRect, x, y


def _SamplePoint(elementRect, beginPosition, positionOffsetX, positionOffsetY):
    """取色点：元素区域的中心或某个角，加偏移；右、下两边落在元素外的第一列、第一行"""
    x = elementRect["x"] + positionOffsetX
    y = elementRect["y"] + positionOffsetY
    width, height = elementRect["width"], elementRect["height"]
    if beginPosition == "center":
        x += int(width / 2)
        y += int(height / 2)
    if beginPosition in ("topRight", "bottomRight"):
        x += width
    if beginPosition in ("bottomLeft", "bottomRight"):
        y += height
    return x, y


def _OverlayWindows():
    """本包自己的浮层窗口（状态栏）：截图取的是它们下面的屏幕"""
    root = PrintToScreen._root
    if root is None:
        return []
    try:
        return [int(root.wm_frame(), 16)]
    except (RuntimeError, tk.TclError):
        # The status line's thread no longer answers: there is no window to ask it for.
        return []


def _SamplePixel(element, elementRect, x, y, backgroundPic):
    """取色点的像素（蓝、绿、红），从以它为右下像素的2x2区域中取得"""
    if backgroundPic:
        block = _GetCapturePlus(element, {"x": x - elementRect["x"] - 1, "y": y - elementRect["y"] - 1,
                                          "width": 2, "height": 2})
    else:
        block = _GetCapture(x - 1, y - 1, x + 1, y + 1, element)
    return block[1, 1]


_template_cache = {}
SPDPIA = False
_dpi_lock = threading.Lock()
_template_lock = threading.Lock()


def _CheckSetProcessDPIAware():
    """使进程按物理像素工作（每个进程一次）"""
    global SPDPIA
    if SPDPIA is False:
        with _dpi_lock:
            # X11 scales nothing per process: rectangles, captures and pointer
            # positions are physical pixels already, so only the flag changes.
            if SPDPIA is False:
                SPDPIA = True
    return None


def _ParseCustomColor(color_string):
    """颜色文本"RRGGBB[-DRDGDB]"转为按蓝、绿、红排列的上下界（uint8数组）"""
    _LazyImport.get("numpy")
    return _engine.colour.colour_bounds(color_string)


def _GetCapturePlus(element, rect=None):
    """
    从元素所在顶层窗口自身的内容截取元素区域（窗口被遮挡时也可截取）

    :param element: [必选参数]UI Automation 控件
    :param rect: [可选参数]相对元素左上角的区域{"x": int, "y": int, "width": int, "height": int}，默认None（整个元素）
    :return: BGR 图像数组，形状(高, 宽, 3)
    """
    _LazyImport.get("numpy")
    part = None
    if rect is not None:
        part = (rect["x"], rect["y"], rect["width"], rect["height"])
    return _engine.image.capture_element(element.Element, part)


def _GetCapture(x1, y1, x2, y2, element=None):
    """
    截取屏幕区域图像，屏幕外的部分为黑色

    :param x1: [必选参数]左边界（含）
    :param y1: [必选参数]上边界（含）
    :param x2: [必选参数]右边界（不含）
    :param y2: [必选参数]下边界（不含）
    :param element: [可选参数]UI Automation 控件：截取显示它的那块屏幕；它的窗口未显示（最小化、隐藏、在其他工作区）时报错。默认None（默认屏幕）
    :return: BGR 图像数组，形状(y2 - y1, x2 - x1, 3)
    """
    _LazyImport.get("numpy")
    return _engine.image.capture_screen(x1, y1, x2, y2, None if element is None else element.Element)


def _LoadTemplate(imagePath, matchType):
    """
    读取并解码模板图片文件（路径可含非 ASCII 字符）

    :param imagePath: [必选参数]模板图片路径
    :param matchType: [必选参数]"GrayMatch" 解码为灰度图，其他值解码为 BGR 彩色图
    :return: 灰度图(高, 宽)或彩色图(高, 宽, 3)数组；文件不是可解码的图片时为None
    """
    _LazyImport.get("numpy")
    return _engine.image.load_template(os.fspath(imagePath), matchType == "GrayMatch")


def _GetTemplate(imagePath, matchType):
    """
    取模板图片，按路径和匹配类型缓存，文件的修改时间或大小变化时重新读取

    :param imagePath: [必选参数]模板图片路径
    :param matchType: [必选参数]"GrayMatch" 或 "ColorMatch"
    :return: 同 _LoadTemplate；缓存中的对象本身，不是副本
    """
    # A tuple key: joined texts could let two (path, type) pairs share an entry.
    cache_key = (imagePath, matchType)
    facts = os.stat(imagePath)
    # The size as well: a rewrite within one tick of the file clock keeps the time.
    stamp = (facts.st_mtime_ns, facts.st_size)
    with _template_lock:
        cached = _template_cache.get(cache_key)
    if cached is not None and cached[1] == stamp:
        return cached[0]
    template = _LoadTemplate(imagePath, matchType)
    with _template_lock:
        _template_cache[cache_key] = (template, stamp)
    return template


def _image_start(*paths):
    """An image command's first steps: its components by dotted path, in its order, then the switch to physical
    pixels; gives the components."""
    components = [_LazyImport.get(path) for path in paths]
    _CheckSetProcessDPIAware()
    return components


def _check_image_rect(rect):
    if rect is not None:
        check_rect(rect)


def _check_image_element(target, anchorsElement, rect):
    check_target(target)
    check_anchor(anchorsElement)
    _check_image_rect(rect)


def _check_image_target(imagePath, target, anchorsElement, rect, accuracy, accuracyTypes=(int, float)):
    CheckParamType(imagePath, str)
    _check_image_element(target, anchorsElement, rect)
    CheckParamType(accuracy, accuracyTypes)
    if accuracy < 0.5 or accuracy > 1:
        raise ValueError("accuracy should be between 0.5~1")


def _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground):
    CheckParamType(searchDelay, int)
    check_delays(continueOnError, delayAfter, delayBefore)
    CheckParamType(setForeground, bool)


def _check_image_match(matchType, backgroundPic):
    CheckStrParam("matchType", matchType, Image._paramDict)
    CheckParamType(backgroundPic, bool)


def _image_element(target, anchorsElement, searchDelay, rect, setForeground, WinElement):
    """The element that an image command examines, its window activated when asked; gives the element, its screen
    rectangle and the search area."""
    element = element_of(target, anchorsElement, searchDelay)
    if setForeground:
        activate(element)
    in_screen_rect = WinElement.GetRect(element, relativeType="screen", delayAfter=0, delayBefore=0)
    if rect is None:
        find_x1, find_y1 = in_screen_rect["x"], in_screen_rect["y"]
        find_x2, find_y2 = find_x1 + in_screen_rect["width"], find_y1 + in_screen_rect["height"]
    else:
        find_x1, find_y1 = in_screen_rect["x"] + rect["x"], in_screen_rect["y"] + rect["y"]
        find_x2, find_y2 = find_x1 + rect["width"], find_y1 + rect["height"]
    return element, in_screen_rect, (find_x1, find_y1, find_x2, find_y2)


@contextlib.contextmanager
def _pressed_where_shown():
    """A `with` block whose presses by element go to a picture found inside it where the picture shows: in a popup
    of the element's program (its open menu) too, which would take a press on the element itself."""
    previous = _engine.input.set_thread_picture_presses(True)
    try:
        yield
    finally:
        _engine.input.set_thread_picture_presses(previous)


def _image_capture(element, rect, area, background):
    if background:
        return _GetCapturePlus(element, rect)
    return _GetCapture(*area, element)


def _image_template(imagePath, matchType):
    template = _GetTemplate(imagePath, matchType)
    if template is None:
        raise ValueError("the template file is not a picture that can be decoded: " + imagePath)
    return template


def _image_points(element, rect, area, background, imagePath, matchType, accuracy, position, iSerialNo):
    """The match list: None, the iSerialNo-th point, or every point (iSerialNo 0), top to bottom, then left
    to right. The capture and the template are let go on return."""
    search_area_img = _image_capture(element, rect, area, background)
    template = _image_template(imagePath, matchType)
    h, w = template.shape[:2]
    x_offset, y_offset = {"center": (w // 2, h // 2), "topLeft": (0, 0), "topRight": (w, 0),
                          "bottomLeft": (0, h), "bottomRight": (w, h)}[position]
    points = _engine.image.find(search_area_img, template, accuracy, area[0], area[1], x_offset, y_offset)
    if not points:
        return None
    if iSerialNo == 0:
        return points
    return points[iSerialNo - 1] if iSerialNo <= len(points) else None


def _image_matches(element, rect, area, background, imagePath, matchType, accuracy, position, iSerialNo):
    """The matched points that a pointer command acts on, one after another; no match is a failure."""
    result = _image_points(element, rect, area, background, imagePath, matchType, accuracy, position, iSerialNo)
    if result is None:
        raise LookupError("未匹配到图片" + imagePath)
    return result if isinstance(result, list) else [result]


class Image:
    _paramDict = {
        "returnPosition": ["center", "topLeft", "topRight", "bottomLeft", "bottomRight"],
        "beginPosition": ["center", "topLeft", "topRight", "bottomLeft", "bottomRight"],
        "matchType": ["GrayMatch", "ColorMatch"],
        "returnNum": ["first", "all"],
        "searchOrder": ["topLeft", "leftTop", "topRight", "rightTop", "bottomLeft", "leftBottom", "bottomRight",
                        "rightBottom", "all"],
        "relativeType": ["screen", "image"],
    }

    @staticmethod
    @qvcore.hotkeyPause
    def Exists(imagePath: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
               rect: dict = None, accuracy: float = 0.9, searchDelay: int = 10000, continueOnError: bool = False,
               delayAfter: int = 0, delayBefore: int = 100, setForeground: bool = True,
               matchType: str = "GrayMatch", backgroundPic: bool = False) -> bool:
        """
        判断图像是否存在

        Image.Exists(imagePath, target, anchorsElement=None, rect=None, accuracy=0.9, searchDelay=10000, continueOnError=False, delayAfter=0, delayBefore=100, setForeground=True, matchType="GrayMatch", backgroundPic=False)

        :param imagePath: [必选参数]模板图片路径
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找。默认None
        :param rect: [可选参数]查找范围（相对元素左上角）{"x": int, "y": int, "width": int, "height": int}，默认None（整个元素）
        :param accuracy: [可选参数]匹配精度，0.5~1。默认0.9
        :param searchDelay: [可选参数]查找元素的超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行（出错时返回False）。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param matchType: [可选参数]匹配方式 "GrayMatch":灰度匹配; "ColorMatch":彩色匹配。默认"GrayMatch"
        :param backgroundPic: [可选参数]是否从窗口自身内容截图（窗口被遮挡时也可）。默认False
        :return: bool
        """
        with guard(continueOnError):
            _, WinElement = _image_start("numpy", "qvrpa.qvworker._win.WinElement")
            _check_image_target(imagePath, target, anchorsElement, rect, accuracy)
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            _check_image_match(matchType, backgroundPic)
            sleep_ms(delayBefore)
            element, _, area = _image_element(target, anchorsElement, searchDelay, rect, setForeground, WinElement)
            search_area_img = _image_capture(element, rect, area, backgroundPic)
            template = _image_template(imagePath, matchType)
            result = _engine.image.contains(search_area_img, template, accuracy)
            del search_area_img, template
            sleep_ms(delayAfter)
            return result
        return False

    @staticmethod
    @qvcore.hotkeyPause
    def FindPic(imagePath: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
                rect: dict = None, accuracy: float = 0.9, searchDelay: int = 10000, continueOnError: bool = False,
                delayAfter: int = 0, delayBefore: int = 100, setForeground: bool = True,
                matchType: str = "GrayMatch", backgroundPic: bool = False, iSerialNo: int = 0,
                returnPosition: str = "center"):
        """
        查找图像

        Image.FindPic(imagePath, target, anchorsElement=None, rect=None, accuracy=0.9, searchDelay=10000, continueOnError=False, delayAfter=0, delayBefore=100, setForeground=True, matchType="GrayMatch", backgroundPic=False, iSerialNo=0, returnPosition="center")

        :param imagePath: [必选参数]模板图片路径
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找。默认None
        :param rect: [可选参数]查找范围（相对元素左上角）{"x": int, "y": int, "width": int, "height": int}，默认None（整个元素）
        :param accuracy: [可选参数]匹配精度，0.5~1。默认0.9
        :param searchDelay: [可选参数]查找元素的超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行（出错时返回None）。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param matchType: [可选参数]匹配方式 "GrayMatch":灰度匹配; "ColorMatch":彩色匹配。默认"GrayMatch"
        :param backgroundPic: [可选参数]是否从窗口自身内容截图（窗口被遮挡时也可）。默认False
        :param iSerialNo: [可选参数]第几个匹配（从上到下、从左到右，从1开始），0为全部。默认0
        :param returnPosition: [可选参数]返回位置 "center":中心; "topLeft":左上角; "topRight":右上角; "bottomLeft":左下角; "bottomRight":右下角。默认"center"
        :return: 屏幕坐标{"x": int, "y": int}，或其列表；未找到时为None
        """
        with guard(continueOnError):
            _, WinElement = _image_start("numpy", "qvrpa.qvworker._win.WinElement")
            _check_image_target(imagePath, target, anchorsElement, rect, accuracy, (float, int))
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            _check_image_match(matchType, backgroundPic)
            CheckParamType(iSerialNo, int)
            CheckStrParam("returnPosition", returnPosition, Image._paramDict)
            sleep_ms(delayBefore)
            element, _, area = _image_element(target, anchorsElement, searchDelay, rect, setForeground, WinElement)
            result = _image_points(element, rect, area, backgroundPic, imagePath, matchType, accuracy, returnPosition,
                                   FixZero(iSerialNo))
            sleep_ms(delayAfter)
            return result
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Click(imagePath: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
              rect: dict = None, accuracy: float = 0.9, button: str = "left", clickType: str = "click",
              searchDelay: int = 10000, continueOnError: bool = False, delayAfter: int = 100,
              delayBefore: int = 100, setForeground: bool = True, cursorPosition: str = "center",
              cursorOffsetX: int = 0, cursorOffsetY: int = 0, keyModifiers: list = None,
              simulateType: str = "simulate", moveSmoothly: bool = False, matchType: str = "GrayMatch",
              backgroundPic: bool = False, iSerialNo: int = 1):
        """
        点击图像

        Image.Click(imagePath, target, anchorsElement=None, rect=None, accuracy=0.9, button="left", clickType="click", searchDelay=10000, continueOnError=False, delayAfter=100, delayBefore=100, setForeground=True, cursorPosition="center", cursorOffsetX=0, cursorOffsetY=0, keyModifiers=None, simulateType="simulate", moveSmoothly=False, matchType="GrayMatch", backgroundPic=False, iSerialNo=1)

        :param imagePath: [必选参数]模板图片路径
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找。默认None
        :param rect: [可选参数]查找范围（相对元素左上角）{"x": int, "y": int, "width": int, "height": int}，默认None（整个元素）
        :param accuracy: [可选参数]匹配精度，0.5~1。默认0.9
        :param button: [可选参数]鼠标按键 "left":左键; "right":右键; "middle":中键。默认"left"
        :param clickType: [可选参数]点击类型 "click":单击; "dblclick":双击; "down":按下; "up":弹起。默认"click"
        :param searchDelay: [可选参数]查找元素的超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行（出错时返回None）。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param cursorPosition: [可选参数]点击位置 "center":中心; "topLeft":左上角; "topRight":右上角; "bottomLeft":左下角; "bottomRight":右下角。默认"center"
        :param cursorOffsetX: [可选参数]横坐标偏移(像素)。默认0
        :param cursorOffsetY: [可选参数]纵坐标偏移(像素)。默认0
        :param keyModifiers: [可选参数]点击时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param simulateType: [可选参数]操作类型 "simulate":模拟操作; "message":消息操作。默认"simulate"
        :param moveSmoothly: [可选参数]是否平滑移动鼠标。默认False
        :param matchType: [可选参数]匹配方式 "GrayMatch":灰度匹配; "ColorMatch":彩色匹配。默认"GrayMatch"
        :param backgroundPic: [可选参数]是否从窗口自身内容截图，仅在 simulateType 为"message"时生效。默认False
        :param iSerialNo: [可选参数]点击第几个匹配（从上到下、从左到右，从1开始），0为全部。默认1
        :return: None
        """
        with guard(continueOnError):
            _, WinMouse, WinElement = _image_start("numpy", "qvrpa.qvworker._win.WinMouse",
                                                   "qvrpa.qvworker._win.WinElement")
            _check_image_target(imagePath, target, anchorsElement, rect, accuracy)
            CheckStrParam("button", button, WinMouse._paramDict)
            CheckStrParam("clickType", clickType, WinMouse._paramDict)
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            keyModifiers = check_pointer(WinMouse, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers,
                                         simulateType, WinMouse._paramDict, moveSmoothly)
            _check_image_match(matchType, backgroundPic)
            CheckParamType(iSerialNo, int)
            sleep_ms(delayBefore)
            element, in_screen_rect, area = _image_element(target, anchorsElement, searchDelay, rect, setForeground,
                                                           WinElement)
            background = simulateType == "message" and backgroundPic
            matches = _image_matches(element, rect, area, background, imagePath, matchType, accuracy, cursorPosition,
                                     FixZero(iSerialNo))
            with _pressed_where_shown():
                for point in matches:
                    WinMouse.Action(element, button=button, clickType=clickType, setForeground=False,
                                    cursorPosition="topLeft",
                                    cursorOffsetX=point["x"] + cursorOffsetX - in_screen_rect["x"],
                                    cursorOffsetY=point["y"] + cursorOffsetY - in_screen_rect["y"],
                                    keyModifiers=keyModifiers, simulateType=simulateType, moveSmoothly=moveSmoothly)
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Hover(imagePath: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
              rect: dict = None, accuracy: float = 0.9, searchDelay: int = 10000, continueOnError: bool = False,
              delayAfter: int = 100, delayBefore: int = 100, setForeground: bool = True,
              cursorPosition: str = "center", cursorOffsetX: int = 0, cursorOffsetY: int = 0,
              keyModifiers: list = None, moveSmoothly: bool = False, matchType: str = "GrayMatch",
              backgroundPic: bool = False, iSerialNo: int = 1) -> None:
        """
        鼠标悬停在图像上

        Image.Hover(imagePath, target, anchorsElement=None, rect=None, accuracy=0.9, searchDelay=10000, continueOnError=False, delayAfter=100, delayBefore=100, setForeground=True, cursorPosition="center", cursorOffsetX=0, cursorOffsetY=0, keyModifiers=None, moveSmoothly=False, matchType="GrayMatch", backgroundPic=False, iSerialNo=1)

        :param imagePath: [必选参数]模板图片路径
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找。默认None
        :param rect: [可选参数]查找范围（相对元素左上角）{"x": int, "y": int, "width": int, "height": int}，默认None（整个元素）
        :param accuracy: [可选参数]匹配精度，0.5~1。默认0.9
        :param searchDelay: [可选参数]查找元素的超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行（出错时返回None）。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认100
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param cursorPosition: [可选参数]悬停位置 "center":中心; "topLeft":左上角; "topRight":右上角; "bottomLeft":左下角; "bottomRight":右下角。默认"center"
        :param cursorOffsetX: [可选参数]横坐标偏移(像素)。默认0
        :param cursorOffsetY: [可选参数]纵坐标偏移(像素)。默认0
        :param keyModifiers: [可选参数]移动时按住的辅助键列表，可选"Alt"、"Ctrl"、"Shift"、"Win"。默认None
        :param moveSmoothly: [可选参数]是否平滑移动鼠标。默认False
        :param matchType: [可选参数]匹配方式 "GrayMatch":灰度匹配; "ColorMatch":彩色匹配。默认"GrayMatch"
        :param backgroundPic: [可选参数]是否从窗口自身内容截图（窗口被遮挡时也可）。默认False
        :param iSerialNo: [可选参数]悬停第几个匹配（从上到下、从左到右，从1开始），0为依次悬停全部。默认1
        :return: None
        """
        with guard(continueOnError):
            _, WinMouse, WinElement = _image_start("numpy", "qvrpa.qvworker._win.WinMouse",
                                                   "qvrpa.qvworker._win.WinElement")
            _check_image_target(imagePath, target, anchorsElement, rect, accuracy)
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            check_cursor(WinMouse._paramDict, cursorPosition, cursorOffsetX, cursorOffsetY)
            if keyModifiers is not None:
                check_modifiers(keyModifiers, WinMouse)
            CheckParamType(moveSmoothly, bool)
            _check_image_match(matchType, backgroundPic)
            CheckParamType(iSerialNo, int)
            sleep_ms(delayBefore)
            element, in_screen_rect, area = _image_element(target, anchorsElement, searchDelay, rect, setForeground,
                                                           WinElement)
            for point in _image_matches(element, rect, area, backgroundPic, imagePath, matchType, accuracy,
                                        cursorPosition, FixZero(iSerialNo)):
                WinMouse.Hover(element, setForeground=False, cursorPosition="topLeft",
                               cursorOffsetX=point["x"] + cursorOffsetX - in_screen_rect["x"],
                               cursorOffsetY=point["y"] + cursorOffsetY - in_screen_rect["y"],
                               keyModifiers=keyModifiers, moveSmoothly=moveSmoothly)
            sleep_ms(delayAfter)
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def Wait(imagePath: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
             rect: dict = None, accuracy: float = 0.9, waitType: str = "show", searchDelay: int = 10000,
             continueOnError: bool = False, delayAfter: int = 0, delayBefore: int = 100,
             setForeground: bool = True, matchType: str = "GrayMatch", backgroundPic: bool = False) -> None:
        """
        等待图像出现或消失

        Image.Wait(imagePath, target, anchorsElement=None, rect=None, accuracy=0.9, waitType="show", searchDelay=10000, continueOnError=False, delayAfter=0, delayBefore=100, setForeground=True, matchType="GrayMatch", backgroundPic=False)

        :param imagePath: [必选参数]模板图片路径
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找，不传则从桌面顶级元素开始找。默认None
        :param rect: [可选参数]查找范围（相对元素左上角）{"x": int, "y": int, "width": int, "height": int}，默认None（整个元素）
        :param accuracy: [可选参数]匹配精度，0.5~1。默认0.9
        :param waitType: [可选参数]等待类型 "show":等待出现; "hide":等待消失。默认"show"
        :param searchDelay: [可选参数]等待的超时时间(毫秒)，每0.5秒检查一次。默认10000
        :param continueOnError: [可选参数]错误继续执行（出错时返回None）。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]是否激活目标窗口。默认True
        :param matchType: [可选参数]匹配方式 "GrayMatch":灰度匹配; "ColorMatch":彩色匹配。默认"GrayMatch"
        :param backgroundPic: [可选参数]是否从窗口自身内容截图（窗口被遮挡时也可）。默认False
        :return: None
        """
        with guard(continueOnError):
            _, WinElement = _image_start("numpy", "qvrpa.qvworker._win.WinElement")
            _check_image_target(imagePath, target, anchorsElement, rect, accuracy)
            CheckStrParam("waitType", waitType, WinElement._paramDict)
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            _check_image_match(matchType, backgroundPic)
            searchDelay = FixZero(searchDelay)
            sleep_ms(delayBefore)
            # The lookup runs under its own limit, whatever searchDelay says: that is the polling's budget.
            element, _, area = _image_element(target, anchorsElement, 10000, rect, setForeground, WinElement)
            template = _image_template(imagePath, matchType)
            wanted = waitType == "show"
            # The budget runs on the monotonic clock: a clock change cannot stretch or cut it.
            started = time.monotonic()
            while time.monotonic() - started < searchDelay / 1000:
                search_area_img = _image_capture(element, rect, area, backgroundPic)
                found = _engine.image.contains(search_area_img, template, accuracy)
                del search_area_img
                if found == wanted:
                    sleep_ms(delayAfter)
                    return None
                time.sleep(0.5)
            if wanted:
                raise LookupError("未匹配到图片" + imagePath)
            raise LookupError(imagePath + "图片始终存在")
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def ComColor(color: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
                 searchDelay: int = 10000, continueOnError: bool = False, delayAfter: int = 0,
                 delayBefore: int = 100, setForeground: bool = True, beginPosition: str = "center",
                 positionOffsetX: int = 0, positionOffsetY: int = 0, backgroundPic: bool = False) -> bool:
        """
        比较颜色

        Image.ComColor("FF0000-101010", target, beginPosition="center")

        :param color: [必选参数]颜色"RRGGBB"，可带偏色"RRGGBB-DRDGDB"
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找。默认None
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]激活窗口。默认True
        :param beginPosition: [可选参数]取点起始位置："center", "topLeft", "topRight", "bottomLeft", "bottomRight"。默认"center"
        :param positionOffsetX: [可选参数]横坐标偏移。默认0
        :param positionOffsetY: [可选参数]纵坐标偏移。默认0
        :param backgroundPic: [可选参数]从窗口本身取图（可被遮挡）。默认False
        :return: bool
        """
        with guard(continueOnError):
            WinElement, = _image_start("qvrpa.qvworker._win.WinElement")
            CheckParamType(color, str)
            _CheckProbeParams(target, anchorsElement, searchDelay, continueOnError, delayAfter, delayBefore,
                              setForeground, beginPosition, positionOffsetX, positionOffsetY, backgroundPic)
            sleep_ms(delayBefore)
            element, elementRect, x, y = _probe_point(target, anchorsElement, searchDelay, setForeground, beginPosition,
                                                      positionOffsetX, positionOffsetY, WinElement)
            lower, upper = _ParseCustomColor(color)
            pixel = _SamplePixel(element, elementRect, x, y, backgroundPic)
            matched = bool((lower <= pixel).all() and (pixel <= upper).all())
            sleep_ms(delayAfter)
            return matched
        return False

    @staticmethod
    @qvcore.hotkeyPause
    def GetColor(target: Union[str, uia.Control], anchorsElement: uia.Control = None, searchDelay: int = 10000,
                 continueOnError: bool = False, delayAfter: int = 0, delayBefore: int = 100,
                 setForeground: bool = True, beginPosition: str = "center", positionOffsetX: int = 0,
                 positionOffsetY: int = 0, backgroundPic: bool = False) -> str:
        """
        获取颜色

        color = Image.GetColor(target, beginPosition="topLeft", positionOffsetX=5)

        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找。默认None
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]激活窗口。默认True
        :param beginPosition: [可选参数]取点起始位置："center", "topLeft", "topRight", "bottomLeft", "bottomRight"。默认"center"
        :param positionOffsetX: [可选参数]横坐标偏移。默认0
        :param positionOffsetY: [可选参数]纵坐标偏移。默认0
        :param backgroundPic: [可选参数]从窗口本身取图（可被遮挡）。默认False
        :return: 颜色文本"RRGGBB"（大写）
        """
        with guard(continueOnError):
            WinElement, = _image_start("qvrpa.qvworker._win.WinElement")
            _CheckProbeParams(target, anchorsElement, searchDelay, continueOnError, delayAfter, delayBefore,
                              setForeground, beginPosition, positionOffsetX, positionOffsetY, backgroundPic)
            sleep_ms(delayBefore)
            element, elementRect, x, y = _probe_point(target, anchorsElement, searchDelay, setForeground, beginPosition,
                                                      positionOffsetX, positionOffsetY, WinElement)
            blue, green, red = (int(v) for v in _SamplePixel(element, elementRect, x, y, backgroundPic))
            colorText = ("%02x%02x%02x" % (red, green, blue)).upper()
            sleep_ms(delayAfter)
            return colorText
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def FindColor(colors: str, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
                  rect: dict = None, searchDelay: int = 10000, continueOnError: bool = False,
                  delayAfter: int = 0, delayBefore: int = 100, setForeground: bool = True,
                  backgroundPic: bool = False, searchOrder: str = "topLeft", relativeType: str = "screen"):
        """
        查找颜色

        point = Image.FindColor("FF0000-101010|0000FF", target, searchOrder="topLeft")

        :param colors: [必选参数]一个或多个颜色，以"|"分隔，每个颜色可带偏色"RRGGBB-DRDGDB"
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找。默认None
        :param rect: [可选参数]元素内的查找区域{"x": int, "y": int, "width": int, "height": int}。默认None
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]激活窗口。默认True
        :param backgroundPic: [可选参数]从窗口本身取图（可被遮挡）。默认False
        :param searchOrder: [可选参数]查找顺序，一个或多个："topLeft", "leftTop", "topRight", "rightTop", "bottomLeft", "leftBottom", "bottomRight", "rightBottom", "all"。默认"topLeft"
        :param relativeType: [可选参数]坐标参照："screen", "image"。默认"screen"
        :return: [x, y]，多个顺序时为列表，"all"时为所有点的数组；未找到返回None
        """
        with guard(continueOnError):
            _, WinElement = _image_start("numpy", "qvrpa.qvworker._win.WinElement")
            CheckParamType(colors, str)
            _check_image_element(target, anchorsElement, rect)
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            CheckParamType(backgroundPic, bool)
            CheckParamType(searchOrder, (str, list))
            CheckParamType(relativeType, str)
            if isinstance(searchOrder, list):
                CheckListParam(searchOrder, Image._paramDict["searchOrder"])
                orders = list(dict.fromkeys(searchOrder))
            else:
                CheckStrParam("searchOrder", searchOrder, Image._paramDict)
                orders = [searchOrder]
            CheckStrParam("relativeType", relativeType, Image._paramDict)
            sleep_ms(delayBefore)
            element, _, area = _image_element(target, anchorsElement, searchDelay, rect, setForeground, WinElement)
            picture = _image_capture(element, rect, area, backgroundPic)
            originX, originY = area[:2] if relativeType == "screen" else (0, 0)
            found = _engine.colour.find_colours(picture, colors, orders, originX, originY)
            del picture
            if found is None or "all" in orders:
                result = found
            elif len(found) == 0:
                result = None
            elif len(found) == 1:
                result = list(found[0])
            else:
                result = [list(point) for point in found]
            sleep_ms(delayAfter)
            return result
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def FindMultColor(colorDes: dict, target: Union[str, uia.Control], anchorsElement: uia.Control = None,
                      rect: dict = None, accuracy: float = 1.0, searchDelay: int = 10000,
                      continueOnError: bool = False, delayAfter: int = 0, delayBefore: int = 100,
                      setForeground: bool = True, backgroundPic: bool = False, relativeType: str = "screen"):
        """
        多点找色

        point = Image.FindMultColor("40b7ff-101010,-16|-14|58c0ff-101010,17|15|42b7ff-101010", target)

        :param colorDes: [必选参数]多点颜色描述：首点颜色，其后每项"dx|dy|颜色"，以","分隔
        :param target: [必选参数]qvRPA拾取器获取的目标元素特征字符串或uia目标元素对象
        :param anchorsElement: [可选参数]从哪个元素开始找。默认None
        :param rect: [可选参数]元素内的查找区域{"x": int, "y": int, "width": int, "height": int}。默认None
        :param accuracy: [可选参数]相似度0.5~1，1表示不限确认点数。默认1.0
        :param searchDelay: [可选参数]超时时间(毫秒)。默认10000
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认0
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :param setForeground: [可选参数]激活窗口。默认True
        :param backgroundPic: [可选参数]从窗口本身取图（可被遮挡）。默认False
        :param relativeType: [可选参数]坐标参照："screen", "image"。默认"screen"
        :return: {"x": int, "y": int}；未找到返回None
        """
        _LazyImport.get("numpy")
        WinElement = _LazyImport.get("qvrpa.qvworker._win.WinElement")
        with guard(continueOnError):
            _CheckSetProcessDPIAware()
            _check_image_target(colorDes, target, anchorsElement, rect, accuracy)
            _check_image_timing(searchDelay, continueOnError, delayAfter, delayBefore, setForeground)
            CheckParamType(backgroundPic, bool)
            CheckStrParam("relativeType", relativeType, Image._paramDict)
            sleep_ms(delayBefore)
            element, _, area = _image_element(target, anchorsElement, searchDelay, rect, setForeground, WinElement)
            picture = _image_capture(element, rect, area, backgroundPic)
            originX, originY = area[:2] if relativeType == "screen" else (0, 0)
            found = _engine.colour.find_colour_pattern(picture, colorDes, float(accuracy), originX, originY)
            del picture
            result = None if found is None else {"x": int(found[0]), "y": int(found[1])}
            sleep_ms(delayAfter)
            return result
        return None

    @staticmethod
    @qvcore.hotkeyPause
    def CaptureScreen(filePath: str, rect: dict = None, continueOnError: bool = False, delayAfter: int = 300,
                      delayBefore: int = 100) -> None:
        """
        屏幕截图

        Image.CaptureScreen("/tmp/screen.png", rect={"x": 100, "y": 50, "width": 300, "height": 200})

        :param filePath: [必选参数]图片保存路径，格式由扩展名决定
        :param rect: [可选参数]屏幕区域{"x": int, "y": int, "width": int, "height": int}，不传则截取整个屏幕。默认None
        :param continueOnError: [可选参数]错误继续执行。默认False
        :param delayAfter: [可选参数]执行后延时(毫秒)。默认300
        :param delayBefore: [可选参数]执行前延时(毫秒)。默认100
        :return: 无
        """
        with guard(continueOnError):
            _image_start()
            CheckParamType(filePath, str)
            _check_image_rect(rect)
            check_delays(continueOnError, delayAfter, delayBefore)
            sleep_ms(delayBefore)
            box = None
            if rect is not None:
                box = (rect["x"], rect["y"], rect["x"] + rect["width"], rect["y"] + rect["height"])
                # Fractions of a pixel are rounded, as a crop of the picture would.
                box = tuple(int(round(edge)) for edge in box)
            # The overlays are asked for first: the status line's thread answers
            # that question, and it may be waiting for the lock.
            overlays = _OverlayWindows()
            with _overlay_shape_lock:
                _engine.colour.save_screenshot(filePath, box, overlays)
            sleep_ms(delayAfter)
        return None


class Mail:
    @staticmethod
    @qvcore.hotkeyPause
    def SendMail(user: str = "", pwd: str = "", sender: str = "", title: str = "", content: str = "",
                 to: Union[str, list] = "", cc: Union[str, list] = None, attr: Union[str, list] = None,
                 server: str = "smtp.gmail.com", port: int = 465, ssl: bool = True, timeout: int = 10,
                 continueOnError: bool = False) -> None:
        """
        发送邮件

        Mail.SendMail(user="", pwd="", sender="", title="", content="", to="", cc=None, attr=None, server="smtp.gmail.com", port=465, ssl=True, timeout=10, continueOnError=False)

        :param user: [必选参数] 邮箱登录帐号，比如普通Gmail邮箱的登录帐号与邮箱地址相同
        :param pwd: [必选参数] 登录密码
        :param sender: [必选参数] 发件人邮箱地址
        :param title: [必选参数] 邮件的标题
        :param content: [必选参数] 邮件正文内容，支持HTML类型的正文内容
        :param to: [必选参数] 收件人邮箱地址，多个地址可用["a@example.com","b@example.com"]列表的形式填写, 也可以是单个邮箱地址字符串
        :param cc: [可选参数] 抄送邮箱地址，多个地址可用["a@example.com","b@example.com"]列表的形式填写, 也可以是单个邮箱地址字符串, None:不需要抄送，默认None
        :param attr: [可选参数] 邮件附件，多个附件可以用["附件一路径","附件二路径"]列表的形式填写，也可以是单个附件路径字符串, None:不需要附件，默认None
        :param server: [可选参数] SMTP服务器地址，默认smtp.gmail.com
        :param port: [可选参数] SMTP服务器端口，常见为 25、465、587，默认465
        :param ssl: [可选参数] 是否使用SSL协议加密，True为使用，False为不使用，默认True
        :param timeout: [可选参数] 超时时间(秒)，默认10
        :param continueOnError: [可选参数] 发生错误是否继续，True为继续，False为不继续。默认False
        :return: None
        """
        with guard(continueOnError):
            CheckParamType(user, str)
            CheckSecretType(pwd, str)
            CheckParamType(sender, str)
            CheckParamType(title, str)
            CheckParamType(content, str)
            CheckParamType(to, (str, list))
            if isinstance(to, str):
                to = [to]
            if cc is None:
                cc = []
            else:
                CheckParamType(cc, (str, list))
                if isinstance(cc, str):
                    cc = [cc]
            if attr is None:
                attr = []
            else:
                CheckParamType(attr, (str, list))
                if isinstance(attr, str):
                    attr = [attr]
            CheckParamType(server, str)
            CheckParamType(port, int)
            CheckParamType(ssl, bool)
            CheckParamType(timeout, int)
            CheckParamType(continueOnError, bool)
            timeout = FixZero(timeout)
            # A limit of 0 would fail every send: 0 (or less) waits without one.
            _engine.net.send_mail(server, port, bool(ssl), user, pwd, float(timeout) if timeout > 0 else None,
                                  sender, title, content, list(to), list(cc), list(attr))
        return None


def _normalize_timeout(delay_ms) -> Optional[float]:
    """接受毫秒（int/float），返回秒（float）或 None（无超时）"""
    if not isinstance(delay_ms, (int, float)):
        return None
    if delay_ms <= 0:
        return None
    return float(delay_ms) / 1000.0


def _extract_charset_from_content_type(content_type: str) -> Optional[str]:
    """从 Content-Type header 中提取 charset"""
    if not content_type:
        return None
    re = _LazyImport.get("re")
    match = re.search(r"charset\s*=\s*[\"']?([^\s;\"']+)", content_type, re.IGNORECASE)
    if not match:
        return None
    return match.group(1).lower()


def _determine_encoding(resp) -> str:
    """
    确定响应编码，按以下顺序：
    1. Content-Type 中的 charset
    2. Content-Type 为 application/json 时使用 utf-8
    3. 根据内容推测的编码（apparent_encoding）
    4. 默认 utf-8
    """
    ct = resp.headers.get("content-type", "") or ""
    charset = _extract_charset_from_content_type(ct)
    if charset:
        return charset
    if "application/json" in ct.lower():
        return "utf-8"
    guess = getattr(resp, "apparent_encoding", None)
    if guess:
        return guess
    return "utf-8"


def _check_attempts(delayTime, maxRetries, backoffFactor):
    CheckParamType(delayTime, int)
    CheckParamType(maxRetries, int)
    CheckParamType(backoffFactor, (int, float))


def _exchange(command, method, url, query, body, body_type, files, delayTime, maxRetries, backoffFactor,
              raiseForStatus, returnJson):
    """One request of an HTTP command, sent with the cookies and headers that HTTP holds."""
    return _http_answer.exchange(command, method, url, query, body, body_type, files, _normalize_timeout(delayTime),
                                 maxRetries, backoffFactor, raiseForStatus, returnJson,
                                 lambda: (HTTP._Cookies, HTTP._Headers), _determine_encoding)


class HTTP:
    _Cookies = {}
    _Headers = {}

    @staticmethod
    @qvcore.hotkeyPause
    def SetCookies(cookies: dict = None) -> None:
        """
        设置cookies

        HTTP.SetCookies(None)

        :param cookies: [可选参数] cookies字典，例如：{"name1": "value1", "name2": "value2"}，默认None
        :return: None
        """
        if cookies is None:
            cookies = {}
        else:
            # A cookie is a session's key.
            CheckSecretType(cookies, dict)
        HTTP._Cookies = cookies

    @staticmethod
    @qvcore.hotkeyPause
    def SetHeaders(headers: dict = None) -> None:
        """
        设置Headers

        HTTP.SetHeaders(None)

        :param headers: [可选参数] 请求头字典，例如：{"User-Agent": "Mozilla/5.0", "Accept-Language": "zh-CN,zh;q=0.9"}，默认None
        :return: None
        """
        if headers is None:
            headers = {}
        else:
            # Header values carry tokens and passwords.
            CheckSecretType(headers, dict)
        HTTP._Headers = headers

    @staticmethod
    @qvcore.hotkeyPause
    def Get(url: str, form: Union[dict, str] = None, delayTime: int = 60000, maxRetries: int = 3,
            backoffFactor: Union[int, float] = 0.5, raiseForStatus: bool = True, returnJson: bool = False) -> str:
        """
        Get获取数据

        text = HTTP.Get("", form=None, delayTime=60000, maxRetries=3, backoffFactor=0.5, raiseForStatus=True, returnJson=False)

        :param url: [必选参数] Get链接地址
        :param form: [可选参数] Get时传递的表单数据，可以是字典或字符串，默认None
        :param delayTime: [可选参数] 超时时间，单位毫秒，默认60000毫秒
        :param maxRetries: [可选参数] 最大重试次数，默认3次
        :param backoffFactor: [可选参数] 重试退避因子，避免请求风暴。默认0.5秒
        :param raiseForStatus: [可选参数] 是否抛出HTTP错误，默认True
        :param returnJson: [可选参数] 是否返回json格式数据。默认False
        :return: 获取的数据
        """
        CheckParamType(url, str)
        if form is not None:
            CheckParamType(form, (str, dict))
        _check_attempts(delayTime, maxRetries, backoffFactor)
        CheckParamType(raiseForStatus, bool)
        CheckParamType(returnJson, bool)
        query = form if form is not None else {}
        return _exchange("Get", "GET", url, query, None, "", None, delayTime, maxRetries, backoffFactor,
                         raiseForStatus, returnJson)

    @staticmethod
    @qvcore.hotkeyPause
    def Post(url: str, form: Union[dict, list, str, bytes] = None, delayTime: int = 60000, maxRetries: int = 3,
             backoffFactor: Union[int, float] = 0.5, raiseForStatus: bool = True, returnJson: bool = False) -> str:
        """
        Post提交表单

        text = HTTP.Post("", form=None, delayTime=60000, maxRetries=3, backoffFactor=0.5, raiseForStatus=True, returnJson=False)

        :param url: [必选参数] Post链接地址
        :param form: [可选参数] Post时传递的表单数据，可以是字典、元祖组成的列表、字符串或字节，默认None
        :param delayTime: [可选参数] 超时时间，单位毫秒，默认60000毫秒
        :param maxRetries: [可选参数] 最大重试次数，默认3次
        :param backoffFactor: [可选参数] 重试退避因子，避免请求风暴。默认0.5秒
        :param raiseForStatus: [可选参数] 是否抛出HTTP错误，状态码不是200就抛出异常。默认True
        :param returnJson: [可选参数] 是否返回json格式数据。默认False
        :return: 向网页提交表单的结果
        """
        CheckParamType(url, str)
        if form is not None:
            CheckParamType(form, (dict, list, str, bytes))
        _check_attempts(delayTime, maxRetries, backoffFactor)
        CheckParamType(raiseForStatus, bool)
        CheckParamType(returnJson, bool)
        body = form if form is not None else {}
        body_type = ""
        if isinstance(body, dict):
            if "application/json" in HTTP._Headers.get("Content-Type", "").lower():
                body, body_type = _http_answer.json_body(body), "application/json"
        elif isinstance(body, str):
            body = body.encode("utf-8")
        return _exchange("Post", "POST", url, None, body, body_type, None, delayTime, maxRetries, backoffFactor,
                         raiseForStatus, returnJson)

    @staticmethod
    @qvcore.hotkeyPause
    def PostJson(url: str, form: dict = None, delayTime: int = 60000, maxRetries: int = 3,
                 backoffFactor: Union[int, float] = 0.5, raiseForStatus: bool = True, returnJson: bool = False) -> str:
        """
        Post提交json表单数据

        text = HTTP.PostJson("", form=None, delayTime=60000, maxRetries=3, backoffFactor=0.5, raiseForStatus=True, returnJson=False)

        :param url: [必选参数] Post链接地址
        :param form: [可选参数] Post时传递的json表单数据，字典类型。默认None
        :param delayTime: [可选参数] 超时时间，单位毫秒，默认60000毫秒
        :param maxRetries: [可选参数] 最大重试次数，默认3次
        :param backoffFactor: [可选参数] 重试退避因子，避免请求风暴。默认0.5秒
        :param raiseForStatus: [可选参数] 是否抛出HTTP错误，状态码不是200就抛出异常。默认True
        :param returnJson: [可选参数] 是否返回json格式数据。默认False
        :return: 向网页提交json表单数据的结果
        """
        CheckParamType(url, str)
        if form is not None:
            CheckParamType(form, dict)
        _check_attempts(delayTime, maxRetries, backoffFactor)
        CheckParamType(raiseForStatus, bool)
        CheckParamType(returnJson, bool)
        body = _http_answer.json_body(form if form is not None else {})
        return _exchange("PostJson", "POST", url, None, body, "application/json", None, delayTime, maxRetries,
                         backoffFactor, raiseForStatus, returnJson)

    @staticmethod
    @qvcore.hotkeyPause
    def PostFile(url: str, files: dict, form: Union[dict, list, str, bytes] = None, delayTime: int = 60000,
                 maxRetries: int = 3, backoffFactor: Union[int, float] = 0.5, raiseForStatus: bool = True,
                 returnJson: bool = False) -> str:
        """
        Post提交文件

        text = HTTP.PostFile("", {"file":["d:\\text1.txt", "d:\\text2.txt"]}, form=None, delayTime=60000, maxRetries=3, backoffFactor=0.5, raiseForStatus=True, returnJson=False)

        :param url: [必选参数] Post链接地址
        :param files: [必选参数] 上传的文件字典，key为文件字段名，value为文件路径或文件路径列表，例如：{"files":"文件路径"} 或 {"files":["文件1路径", "文件2路径"]}
        :param form: [可选参数] Post时传递的表单数据，可以是字典、元祖组成的列表、字符串或字节，默认None
        :param delayTime: [可选参数] 超时时间，单位毫秒，默认60000毫秒
        :param maxRetries: [可选参数] 最大重试次数，默认3次
        :param backoffFactor: [可选参数] 重试退避因子，避免请求风暴。默认0.5秒
        :param raiseForStatus: [可选参数] 是否抛出HTTP错误，默认True
        :param returnJson: [可选参数] 是否返回json格式数据。默认False
        :return: 向网页提交文件的结果
        """
        CheckParamType(url, str)
        CheckParamType(files, dict)
        if form is not None:
            CheckParamType(form, (dict, list, str, bytes))
        _check_attempts(delayTime, maxRetries, backoffFactor)
        CheckParamType(raiseForStatus, bool)
        CheckParamType(returnJson, bool)
        data = form.encode("utf-8") if isinstance(form, str) else form
        return _exchange("PostFile", "POST", url, None, data, "", files, delayTime, maxRetries, backoffFactor,
                         raiseForStatus, returnJson)

    @staticmethod
    @qvcore.hotkeyPause
    def GetFile(url: str, file: str, form: Union[str, dict] = None, delayTime: int = 60000, maxRetries: int = 3,
                backoffFactor: Union[int, float] = 0.5) -> bool:
        """
        Get下载文件

        result = HTTP.GetFile("", "", form=None, delayTime=60000, maxRetries=3, backoffFactor=0.5)

        :param url: [必选参数] 下载文件的链接地址
        :param file: [必选参数] 保存的文件路径
        :param form: [可选参数] Get时传递的表单数据，可以是字典或字符串，默认None
        :param delayTime: [可选参数] 超时时间，单位毫秒，默认60000毫秒
        :param maxRetries: [可选参数] 最大重试次数，默认3次
        :param backoffFactor: [可选参数] 重试退避因子，避免请求风暴。默认0.5秒
        :return: 是否下载成功
        """
        CheckParamType(url, str)
        CheckParamType(file, str)
        if form is not None:
            CheckParamType(form, (str, dict))
        _check_attempts(delayTime, maxRetries, backoffFactor)
        query = form if form is not None else {}
        return _http_answer.download("GetFile", url, file, query, _normalize_timeout(delayTime), maxRetries,
                                     backoffFactor, lambda: (HTTP._Cookies, HTTP._Headers))


# Rollover and the write of a line happen under one lock, so threads never
# roll the same file twice or write into a file that another thread just left.
_log_lock = threading.Lock()


def _base_name(path):
    return path.replace("\\", "/").rsplit("/", 1)[-1]


def _get_log_file_path():
    if Log._file_index > 0:
        name = Log._begin_timestamp + "_" + str(Log._file_index) + ".log"
    else:
        name = Log._begin_timestamp + ".log"
    return os.path.join(Log._log_dir, name)


def _write_log(level_name, content):
    currentframe = _LazyImport.get("inspect.currentframe")
    # This frame, the level command's, then the caller; a line written on a
    # script's behalf by this module (retry, the status line) names the script.
    caller = currentframe().f_back.f_back
    name = _base_name(caller.f_code.co_filename)
    if name == "_other.py":
        caller = caller.f_back
        name = _base_name(caller.f_code.co_filename)
        if name == "hotkey.py":
            caller = caller.f_back
            name = _base_name(caller.f_code.co_filename)
    line_number = caller.f_lineno
    with _log_lock:
        if Log._max_size > 0:
            log_file = Log._log_file
            if os.path.isfile(log_file) and os.path.getsize(log_file) >= Log._max_size * 1024 * 1024:
                Log._file_index += 1
                Log._log_file = _get_log_file_path()
        stamp = Log.datetime.now().strftime("%Y/%m/%d %H:%M:%S")
        line = "[" + stamp + "][" + level_name + "][" + name + "][" + str(line_number) + "] " + content
        _engine.files.append_line(Log._log_file, line)


class Log:
    datetime = _LazyImport.get("datetime.datetime")
    _begin_timestamp = datetime.now().strftime("%Y%m%d%H%M%S")
    _log_dir = os.path.join(os.getcwd(), "Log")
    _level = 2
    _file_index = 0
    _log_file = None
    _max_size = 10
    _is_init = False

    @staticmethod
    def ModifyConf(level: int = 2, maxsize: int = 5, path: str = None) -> None:
        """
        修改日志配置

        Log.ModifyConf(level=2, maxsize=5, path=None)

        :param level: [可选参数]日志级别 0:ERROR 1:WARN 2:INFO 3:DEBUG，默认2
        :param maxsize: [可选参数]单个日志文件的最大大小（MB），0或以下不分割，默认5
        :param path: [可选参数]日志文件夹，默认None（保持当前文件夹）
        :return: 无
        """
        CheckParamType(level, int)
        if level < 0 or level > 3:
            raise Exception("level must between 0-3")
        CheckParamType(maxsize, int)
        if path is not None:
            CheckParamType(path, str)
        Log._level = level
        Log._max_size = maxsize
        if path is not None:
            Log._log_dir = path
        if not os.path.exists(Log._log_dir):
            os.makedirs(Log._log_dir)
        Log._log_file = _get_log_file_path()
        Log._is_init = True
        return None

    @staticmethod
    def CleanOldLogs(days: int = 30) -> None:
        """
        清理旧日志

        Log.CleanOldLogs(days=30)

        :param days: [可选参数]删除多少天之前的日志，默认30
        :return: 无
        """
        CheckParamType(days, int)
        timedelta = _LazyImport.get("datetime.timedelta")
        datetime = _LazyImport.get("datetime.datetime")
        if not Log._is_init:
            Log.ModifyConf()
        now = datetime.now()
        for name in os.listdir(Log._log_dir):
            if not name.endswith(".log"):
                continue
            started = datetime.strptime(name.split("_")[0].rstrip(".log"), "%Y%m%d%H%M%S")
            if now - started > timedelta(days=days):
                os.remove(os.path.join(Log._log_dir, name))
        return None

    @staticmethod
    def Debug(content: str, isPrint: bool = False) -> None:
        """
        写调试日志（日志级别为3时写入）

        Log.Debug("内容", isPrint=False)

        :param content: [必选参数]日志内容
        :param isPrint: [可选参数]是否同时打印到控制台，默认False
        :return: 无
        """
        CheckParamType(content, str)
        CheckParamType(isPrint, bool)
        if Log._level != 3:
            return None
        if isPrint:
            print("Log.Debug:", content)
        if not Log._is_init:
            Log.ModifyConf()
        _write_log("DEBUG", content)
        return None

    @staticmethod
    def Info(content: str, isPrint: bool = False) -> None:
        """
        写信息日志（日志级别为2及以上时写入）

        Log.Info("内容", isPrint=False)

        :param content: [必选参数]日志内容
        :param isPrint: [可选参数]是否同时打印到控制台，默认False
        :return: 无
        """
        CheckParamType(content, str)
        CheckParamType(isPrint, bool)
        if Log._level < 2:
            return None
        if isPrint:
            print("Log.Info:", content)
        if not Log._is_init:
            Log.ModifyConf()
        _write_log("INFO", content)
        return None

    @staticmethod
    def Warn(content: str, isPrint: bool = False) -> None:
        """
        写警告日志（日志级别为1及以上时写入）

        Log.Warn("内容", isPrint=False)

        :param content: [必选参数]日志内容
        :param isPrint: [可选参数]是否同时打印到控制台，默认False
        :return: 无
        """
        CheckParamType(content, str)
        CheckParamType(isPrint, bool)
        if Log._level < 1:
            return None
        if isPrint:
            print("Log.Warn:", content)
        if not Log._is_init:
            Log.ModifyConf()
        _write_log("WARN", content)
        return None

    @staticmethod
    def Error(content: str, isPrint: bool = False) -> None:
        """
        写错误日志

        Log.Error("内容", isPrint=False)

        :param content: [必选参数]日志内容
        :param isPrint: [可选参数]是否同时打印到控制台，默认False
        :return: 无
        """
        CheckParamType(content, str)
        CheckParamType(isPrint, bool)
        if Log._level < 0:
            return None
        if isPrint:
            print("Log.Error:", content)
        if not Log._is_init:
            Log.ModifyConf()
        _write_log("ERROR", content)
        return None



def _files():
    # The File commands reach the engine's file area through here, one place to stand in for it.
    return _engine.files


def _dir_folder(path, haspath: bool):
    return _files().list_folder(path, "folder", haspath)


def _dir_file(path, haspath: bool):
    return _files().list_folder(path, "file", haspath)


def _check_file_exception(path, write=False):
    if write:
        return None
    _check_kind(path, "file", "File Not Exist", "Invalid File Path")
    return None


def _check_kind(path, kind, missing_text, wrong_text):
    # A path that a File command needs to be a "file" or a "folder": a missing
    # one and one of another kind fail, each with the command's own text.
    found = _files().path_kind(path)
    if found == "missing":
        raise Exception(missing_text)
    if found != kind:
        raise Exception(wrong_text)


def _kept_at_destination(pathSrc, pathDst, overWrite):
    # What stands where a file copied or moved into pathDst would land: a
    # folder is a conflict, a file stays (True) unless it is to be overwritten.
    kind = _files().path_kind(pathDst + "/" + File.BaseName(pathSrc, True))
    if kind == "folder":
        raise Exception("File Folder Name Conflict")
    return kind != "missing" and not overWrite


def _check_src_and_dest_conflict(srcPath, destPath):
    kind = _files().path_kind(destPath)
    if kind == "missing":
        return None
    if kind == "file":
        raise Exception("File Folder Name Conflict")
    srcList = File.DirFileOrFolder(srcPath, "fileandfolder", haspath=False)
    destList = File.DirFileOrFolder(destPath, "fileandfolder", haspath=False)
    if _files().names_clash(srcPath, destPath, srcList, destList):
        raise Exception("File Name And Folder Name Conflict")
    return None


def _copytree(src, dst, boverwrite=True, bMove=False, symlinks=False, ignore=None, copy_function=None):
    # `symlinks` is taken for callers that pass it and changes nothing: a
    # move takes links as links, a copy follows them.
    _files().copy_tree(src, dst, boverwrite, bMove, ignore, copy_function)
    return dst


def _move(src, dst, boverwrite=True, copy_function=None):
    return _files().move_into(src, dst, boverwrite, copy_function)


_dirloc, _ = os.path.split(os.path.abspath(__file__))
# Debian's 7-Zip: the archive commands run it directly, never through a shell.
_cmpexe = os.path.realpath(os.path.join(os.sep, "usr", "bin", "7zz"))
_COMPRESS_TYPES = [".zip", ".7z"]


async def _execCmd(params, outmsg, errmsg):
    raise NotImplementedError("the archiver runs in the engine, see _testFile and File.Decompression")


def _testFile(srcfile, pwd):
    _files().test_archive(_cmpexe, srcfile, pwd)
    return None


def _parseCompress(pwd, level):
    # The password itself goes to the archiver's input, never on its command line.
    switches = _files().pack_arguments(".7z", level, pwd != "")
    return pwd != "", switches[4:]


def _ZipCompressParam(pwd, level):
    return _files().pack_arguments(".zip", level, pwd != "")[3:]


def _7zCompressParam(pwd, level):
    return _files().pack_arguments(".7z", level, pwd != "")[3:]


def _gentempfilepath(suffix=None):
    raise NotImplementedError("File.Compress makes its archive in a private folder of the engine")


def _deleteFile(fl):
    try:
        _files().delete_file(fl)
        return True
    except Exception:
        return False


def _password_ok(pwd):
    # The archiver reads the password as one line of its input.
    return isinstance(pwd, str) and "\n" not in pwd and "\r" not in pwd and "\0" not in pwd


def _system_error(error):
    return Exception("{0}{1}".format("System Error: ", error))


class File:
    _paramDict = {"ftype": ["fileandfolder", "file", "folder"], "level": ["fastest", "standard", "best"]}

    @staticmethod
    @qvcore.hotkeyPause
    def Compress(srcfiles: Union[str, List[str]], dstpath: str, pwd: str = "", level: str = "standard") -> str:
        """
        压缩文件或文件夹成zip或7z文件

        File.Compress("/home/user/data", "/home/user/data.zip", pwd="", level="standard")

        :param srcfiles: [必选参数] 需压缩的文件或文件夹路径
        :param dstpath: [必选参数] 压缩后的zip或7z文件路径
        :param pwd: [可选参数] 设置压缩文件密码，默认为空
        :param level: [可选参数] 压缩级别，"fastest":最快，"standard":标准，"best":最好。默认"standard"
        :return: 压缩包的文件绝对路径
        """
        files = _files()
        if isinstance(srcfiles, str):
            sources = [srcfiles]
        elif isinstance(srcfiles, list):
            sources = srcfiles
        else:
            raise Exception("Source path with invalid type")
        for source in sources:
            if not isinstance(source, str) or files.path_kind(source) not in ("file", "folder"):
                raise Exception("Invalid source path: %s" % (source,))
        if not _password_ok(pwd):
            raise Exception("Invalid decompress password")
        CheckStrParam("level", level, File._paramDict)
        if not isinstance(dstpath, str):
            raise Exception("Destination path with invalid type")
        kind = files.path_kind(dstpath)
        if kind == "folder":
            raise Exception("Destination path is a directory")
        if kind != "file":
            if files.base_name(dstpath, True) == "":
                raise Exception("Invalid destination path: " + dstpath)
            try:
                files.create_folders(files.parent_path(dstpath), True)
            except Exception:
                raise Exception("Invalid destination path: " + dstpath)
        if files.extension(dstpath).lower() not in _COMPRESS_TYPES:
            raise Exception("Invalid file compress type")
        if files.compress(_cmpexe, sources, dstpath, level, pwd):
            return dstpath
        return ""

    @staticmethod
    @qvcore.hotkeyPause
    def Decompression(srcfile: str, dstpath: str, pwd: str = "") -> list:
        """
        解压zip或7z文件

        File.Decompression("/home/user/data.zip", "/home/user/data", pwd="")

        :param srcfile: [必选参数] 压缩包文件路径
        :param dstpath: [必选参数] 解压路径
        :param pwd: [可选参数] 解压密码
        :return: 解压后的文件绝对路径列表
        """
        files = _files()
        if not isinstance(srcfile, str) or files.path_kind(srcfile) != "file":
            raise Exception("Invalid source path: %s" % (srcfile,))
        if not isinstance(dstpath, str):
            raise Exception("Invalid destination path: %s" % (dstpath,))
        if files.path_kind(dstpath) != "folder":
            raise Exception("Invalid destination path: " + dstpath)
        if not _password_ok(pwd):
            raise Exception("Invalid decompress password")
        return files.extract_archive(_cmpexe, srcfile, dstpath, pwd)

    @staticmethod
    @qvcore.hotkeyPause
    def BaseName(path: str, bext: bool = True) -> str:
        """
        获取名称

        File.BaseName("/home/user/报表.xlsx", bext=True)

        :param path: [必选参数] 路径。可以是文件路径，也可以是文件夹路径
        :param bext: [可选参数] 是否包含扩展名。True:包含，False:不包含。默认True
        :return: 文件或文件夹名称
        """
        CheckParamType(path, str)
        CheckParamType(bext, bool)
        return _files().base_name(path, bext)

    @staticmethod
    @qvcore.hotkeyPause
    def DirFileOrFolder(path: str, ftype: str = "fileandfolder", haspath: bool = True) -> list:
        """
        获取文件或文件夹列表

        File.DirFileOrFolder("/home/user/data", ftype="fileandfolder", haspath=True)

        :param path: [必选参数] 文件夹路径
        :param ftype: [可选参数] 获取类型。fileandfolder:文件和文件夹。file:文件。folder:文件夹。默认“fileandfolder”
        :param haspath: [可选参数] 是否包含路径。True:包含，False:不包含。默认True
        :return: 文件或文件夹列表
        """
        CheckParamType(path, str)
        CheckStrParam("ftype", ftype, File._paramDict)
        CheckParamType(haspath, bool)
        kind = _files().path_kind(path)
        if kind == "missing":
            raise Exception("Folder Not Exist")
        if kind == "file":
            raise Exception("Invalid Folder Path")
        # One trailing separator goes; the root keeps its own.
        if path.endswith("/") and path.strip("/"):
            path = path[:-1]
        if ftype == "file":
            return _dir_file(path, haspath)
        if ftype == "folder":
            return _dir_folder(path, haspath)
        try:
            return _files().list_folder(path, "fileandfolder", haspath)
        except Exception as error:
            raise _system_error(error)

    @staticmethod
    @qvcore.hotkeyPause
    def CopyFile(pathSrc: str, pathDst: str, overWrite: bool = False) -> bool:
        """
        复制文件

        File.CopyFile("/home/user/新建文本文档.txt", "/home/user/新建文件夹", overWrite=False)

        :param pathSrc: [必选参数] 文件的路径
        :param pathDst: [必选参数] 目标路径（不包含复制的文件名）
        :param overWrite: [可选参数] 是否覆盖文件。True:覆盖，False:不覆盖。默认False
        :return: bool
        """
        CheckParamType(pathSrc, str)
        CheckParamType(pathDst, str)
        CheckParamType(overWrite, bool)
        _check_file_exception(pathSrc)
        _check_kind(pathDst, "folder", "Dest Folder Not Exist", "Invalid Folder Path")
        if _kept_at_destination(pathSrc, pathDst, overWrite):
            return True
        try:
            _files().copy_file(pathSrc, pathDst, False)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def CopyFolder(pathSrc: str, pathDst: str, overWrite: bool = False) -> bool:
        """
        复制文件夹

        File.CopyFolder("/home/user/新建文件夹", "/home/user/备份", overWrite=False)

        :param pathSrc: [必选参数] 文件夹路径
        :param pathDst: [必选参数] 目标路径（不包含复制的文件夹名）
        :param overWrite: [可选参数] 是否覆盖文件。True:覆盖，False:不覆盖。默认False
        :return: bool
        """
        CheckParamType(pathSrc, str)
        CheckParamType(pathDst, str)
        CheckParamType(overWrite, bool)
        _check_kind(pathSrc, "folder", "Folder Not Exist", "Invalid Folder Path")
        _check_kind(pathDst, "folder", "Dest Folder Not Exist", "Invalid Folder Path ")
        _check_src_and_dest_conflict(pathSrc, pathDst)
        try:
            _copytree(pathSrc, pathDst, overWrite)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def CreateFolder(path: str) -> bool:
        """
        创建文件夹

        File.CreateFolder("/home/user/新建文件夹")

        :param path: [必选参数] 文件夹路径。如果已存在，会抛出异常
        :return: bool
        """
        CheckParamType(path, str)
        if _files().path_kind(path) != "missing":
            raise Exception("Path Exist")
        try:
            _files().create_folders(path)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def DeleteFile(path: str) -> bool:
        """
        删除文件

        File.DeleteFile("/home/user/新建文本文档.txt")

        :param path: [必选参数] 文件路径
        :return: bool
        """
        CheckParamType(path, str)
        _check_kind(path, "file", "File Not Exist", "Invalid File Path")
        try:
            _files().delete_file(path)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def DeleteFolder(path: str) -> bool:
        """
        删除文件夹

        File.DeleteFolder("/home/user/新建文件夹")

        :param path: [必选参数] 文件夹路径
        :return: bool
        """
        CheckParamType(path, str)
        kind = _files().path_kind(path)
        if kind == "file":
            raise Exception("Invalid Folder Path")
        if kind == "missing":
            raise Exception("Folder Not Exist")
        try:
            _files().delete_tree(path)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def ExtensionName(path: str) -> str:
        """
        获取文件扩展名

        File.ExtensionName("/home/user/报表.xlsx")

        :param path: [必选参数] 文件路径
        :return: str
        """
        CheckParamType(path, str)
        _check_file_exception(path)
        try:
            return _files().extension(path)
        except Exception as error:
            raise _system_error(error)

    @staticmethod
    @qvcore.hotkeyPause
    def FileExists(path: str) -> bool:
        """
        判断文件是否存在

        File.FileExists("/home/user/报表.xlsx")

        :param path: [必选参数] 文件路径
        :return: bool
        """
        CheckParamType(path, str)
        return _files().path_kind(path) == "file"

    @staticmethod
    @qvcore.hotkeyPause
    def FileSize(path: str) -> int:
        """
        获取文件大小

        File.FileSize("/home/user/报表.xlsx")

        :param path: [必选参数] 文件路径
        :return: int，文件的字节大小
        """
        CheckParamType(path, str)
        _check_file_exception(path)
        return _files().file_size(path)

    @staticmethod
    @qvcore.hotkeyPause
    def FolderExists(path: str) -> bool:
        """
        判断文件夹是否存在

        File.FolderExists("/home/user/新建文件夹")

        :param path: [必选参数] 文件夹路径
        :return: bool
        """
        CheckParamType(path, str)
        kind = _files().path_kind(path)
        if kind == "file":
            raise Exception("Invalid Folder Path")
        return kind != "missing"

    @staticmethod
    @qvcore.hotkeyPause
    def FolderSize(path: str) -> int:
        """
        获取文件夹大小

        File.FolderSize("/home/user/新建文件夹")

        :param path: [必选参数] 文件夹路径
        :return: int，文件夹的字节大小
        """
        CheckParamType(path, str)
        kind = _files().path_kind(path)
        if kind == "file":
            raise Exception("Invalid Folder Path")
        if kind == "missing":
            raise Exception("Folder Not Exist")
        try:
            return _files().folder_size(path)
        except Exception as error:
            raise _system_error(error)

    @staticmethod
    @qvcore.hotkeyPause
    def GetPicWH(imagePath: str) -> tuple:
        """
        获取图片的宽高

        w, h = File.GetPicWH("/home/user/图片.png")

        :param imagePath: [必选参数] 要查找的图片路径
        :return: 返回tuple类型，(图片的宽度, 图片的高度)
        """
        CheckParamType(imagePath, str)
        if _files().path_kind(imagePath) == "missing":
            raise FileNotFoundError(imagePath + "不存在")
        width, height = _files().picture_size(imagePath)
        return width, height

    @staticmethod
    @qvcore.hotkeyPause
    def IsFile(path: str) -> bool:
        """
        判断路径是否为文件

        File.IsFile("/home/user/报表.xlsx")

        :param path: [必选参数] 文件路径
        :return: bool
        """
        CheckParamType(path, str)
        kind = _files().path_kind(path)
        if kind == "missing":
            raise Exception("File Not Exist")
        return kind != "folder"

    @staticmethod
    @qvcore.hotkeyPause
    def IsFolder(path: str) -> bool:
        """
        判断路径是否为文件夹

        File.IsFolder("/home/user/新建文件夹")

        :param path: [必选参数] 文件夹路径
        :return: bool
        """
        CheckParamType(path, str)
        kind = _files().path_kind(path)
        if kind == "missing":
            raise Exception("Folder Not Exist")
        return kind == "folder"

    @staticmethod
    @qvcore.hotkeyPause
    def MoveFile(pathSrc: str, pathDst: str, overWrite: bool = False) -> bool:
        """
        移动文件

        File.MoveFile("/home/user/新建文本文档.txt", "/home/user/新建文件夹", overWrite=False)

        :param pathSrc: [必选参数] 文件路径
        :param pathDst: [必选参数] 目标路径（不包含移动的文件名）
        :param overWrite: [可选参数] 是否覆盖目标文件，默认False
        :return: bool
        """
        CheckParamType(pathSrc, str)
        CheckParamType(pathDst, str)
        CheckParamType(overWrite, bool)
        kind = _files().path_kind(pathSrc)
        if kind == "missing":
            raise Exception("File Not Exist")
        _check_kind(pathDst, "folder", "Dest Folder Not Exist ", "Invalid Folder Path")
        if _kept_at_destination(pathSrc, pathDst, overWrite):
            return True
        if kind != "file":
            raise Exception("Invalid File Path")
        try:
            _move(pathSrc, pathDst, overWrite)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def MoveFolder(pathSrc: str, pathDst: str, overWrite: bool = False) -> bool:
        """
        移动文件夹

        File.MoveFolder("/home/user/新建文件夹", "/home/user/归档", overWrite=False)

        :param pathSrc: [必选参数] 文件夹路径
        :param pathDst: [必选参数] 目标路径（不包含移动的文件夹名）
        :param overWrite: [可选参数] 是否覆盖目标文件夹，默认False
        :return: bool
        """
        CheckParamType(pathSrc, str)
        CheckParamType(pathDst, str)
        CheckParamType(overWrite, bool)
        _check_kind(pathSrc, "folder", "Folder Not Exist", "Invalid Folder Path")
        _check_kind(pathDst, "folder", "Dest Folder Not Exist", "Invalid Folder Path")
        try:
            destDirName = File.BaseName(pathSrc, True)
            _check_src_and_dest_conflict(pathSrc, pathDst + "/" + destDirName)
            _move(pathSrc, pathDst, overWrite)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def ParentPath(path: str) -> str:
        """
        获取父级路径

        File.ParentPath("/home/user/新建文件夹")

        :param path: [必选参数] 文件夹路径
        :return: str，父文件夹路径
        """
        CheckParamType(path, str)
        if _files().path_kind(path) == "missing":
            raise Exception("Path Not Exist")
        try:
            return _files().parent_path(path)
        except Exception as error:
            raise _system_error(error)

    @staticmethod
    @qvcore.hotkeyPause
    def Read(path: str, setchar: str = "auto") -> str:
        """
        读取文件内容

        File.Read("/home/user/新建文本文档.txt", setchar="auto")

        :param path: [必选参数] 文件路径
        :param setchar: [可选参数] 文件字符集编码，例如gbk、utf-8等，默认auto，自动识别文件字符集
        :return: str，文件内容
        """
        CheckParamType(path, str)
        CheckParamType(setchar, str)
        if path.replace(" ", "") == "":
            raise Exception("Invalid Path")
        _check_file_exception(path)
        try:
            encoding = setchar
            if setchar == "auto":
                match = _LazyImport.get("charset_normalizer.from_path")(path).best()
                encoding = match.encoding
                if not encoding.startswith("utf"):
                    encoding = "gbk"
                elif encoding == "utf_8" and match.bom:
                    # The mark says how the text is stored; it is not part of it.
                    encoding = "utf_8_sig"
            text = _files().read_file(path).decode(encoding, "ignore")
            return text.replace("\r\n", "\n").replace("\r", "\n")
        except Exception as error:
            raise _system_error(error)

    @staticmethod
    @qvcore.hotkeyPause
    def RenameEx(pathSrc: str, newName: str) -> bool:
        """
        重命名文件或文件夹

        File.RenameEx("/home/user/新建文本文档.txt", "报表.txt")

        :param pathSrc: [必选参数] 文件或文件夹路径
        :param newName: [必选参数] 新的名称（不包含路径）
        :return: bool
        """
        CheckParamType(pathSrc, str)
        CheckParamType(newName, str)
        if newName.replace(" ", "") == "":
            raise Exception("Invalid Name")
        for character in '\\/?"<>|*':
            if character in newName:
                raise Exception("Invalid Character")
        files = _files()
        if files.path_kind(pathSrc) == "missing":
            raise Exception("Path Not Exist")
        parent = File.ParentPath(pathSrc)
        # A bare name lies in the current folder: its new name does too.
        target = parent + "/" + newName if parent else newName
        if files.path_kind(target) != "missing":
            raise Exception("Path Exist")
        try:
            files.rename_no_replace(pathSrc, target)
        except Exception:
            return False
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def Search(path: str, searchName: str, deepSearch: bool = True) -> list:
        """
        查找

        File.Search("/home/user/data", "*.xlsx", deepSearch=True)

        :param path: [必选参数] 文件夹路径
        :param searchName: [必选参数] 要查找的文件名，支持通配符*，例如：*.xlsx、*.*、*等
        :param deepSearch: [可选参数] 是否深度搜索，True: 对路径下的所有文件夹（包含子文件夹）进行搜索，False: 仅当前文件夹进行搜索。默认True
        :return: list，匹配的文件或文件夹路径列表
        """
        CheckParamType(path, str)
        CheckParamType(searchName, str)
        CheckParamType(deepSearch, bool)
        _check_kind(path, "folder", "Folder Not Exist", "Invalid Folder Path")
        if deepSearch:
            return _files().search_tree(path, searchName)
        return _files().expand_pattern("%s/%s" % (path, searchName))

    @staticmethod
    @qvcore.hotkeyPause
    def WriteFile(path: str, text: str, setchar: str = "gbk") -> bool:
        """
        写入文件

        File.WriteFile("/home/user/新建文本文档.txt", "内容", setchar="gbk")

        :param path: [必选参数] 文件路径
        :param text: [必选参数] 要写入的内容
        :param setchar: [可选参数] 文件字符集编码，例如gbk、utf-8等，默认gbk
        :return: bool
        """
        CheckParamType(path, str)
        CheckParamType(text, str)
        CheckParamType(setchar, str)
        # An unknown encoding fails here, before the file is touched.
        data = text.encode(setchar, "ignore")
        _files().replace_file(path, data)
        return True

    @staticmethod
    @qvcore.hotkeyPause
    def Append(path: str, text: str, setchar: str = "gbk") -> bool:
        """
        追加写入文件

        File.Append("/home/user/新建文本文档.txt", "内容", setchar="gbk")

        :param path: [必选参数] 文件路径
        :param text: [必选参数] 要追加写入的内容
        :param setchar: [可选参数] 文件字符集编码，例如gbk、utf-8等，默认gbk
        :return: bool
        """
        CheckParamType(path, str)
        CheckParamType(text, str)
        CheckParamType(setchar, str)
        if path.replace(" ", "") == "":
            raise Exception("Invalid Path")
        data = text.encode(setchar, "ignore")
        # A byte-order mark (UTF-16, UTF-8 with signature) only starts a file.
        mark = len("".encode(setchar, "ignore"))
        _files().append_file(path, data, mark)
        return True


class Path:
    @staticmethod
    @qvcore.hotkeyPause
    def GetRunPath() -> str:
        """
        获取当前运行路径

        runPath = Path.GetRunPath()

        :return: 当前运行路径
        """
        try:
            return _files().current_folder()
        except OSError as error:
            raise OSError("无法获取当前工作目录：%s" % error)

    @staticmethod
    @qvcore.hotkeyPause
    def GetAbsPath(relativePath: str) -> str:
        """
        相对路径转绝对路径

        absPath = Path.GetAbsPath("./data")

        :param relativePath: [必选参数] 相对路径。可以是文件路径，也可以是文件夹路径
        :return: 绝对路径
        """
        if not isinstance(relativePath, str):
            raise TypeError("参数 relativePath 必须是字符串")
        if not relativePath.strip():
            raise ValueError("路径字符串不能为空或仅由空白字符组成")
        return _files().absolute_path(relativePath)

    @staticmethod
    @qvcore.hotkeyPause
    def MergePath(*paths) -> str:
        """
        合并路径

        path = Path.MergePath("/home/user", "data", "报表.xlsx")

        :param paths: [必选参数] 多个路径字符串。每个参数必须是字符串
        :return: 合并后的路径
        """
        if not paths:
            raise ValueError("至少需要传入一个路径")
        for part in paths:
            if not isinstance(part, str):
                raise TypeError("所有路径参数必须是字符串")
        return _files().merge_paths(list(paths))


class Time:
    @staticmethod
    @qvcore.hotkeyPause
    def PowerOnSec() -> int:
        """
        获取开机秒数

        sec = Time.PowerOnSec()

        :return: 开机到现在的秒数
        """
        boot_time = _engine.system.boot_time()
        return int(time.time() - boot_time)

    @staticmethod
    @qvcore.hotkeyPause
    def Timestamp(networkTime: bool = False) -> int:
        """
        获取时间戳

        ts = Time.Timestamp(networkTime=False)

        :param networkTime: [可选参数]是否获取网络时间，网络不通时返回本机时间，默认False
        :return: 秒级时间戳
        """
        if networkTime is False:
            return int(time.time())
        sources = NETWORK_TIME
        seconds = _engine.net.network_time(sources["probeHost"], sources["probePort"], list(sources["servers"]),
                                   sources["caFile"] or "")
        if seconds is None:
            return int(time.time())
        return int(seconds)

    @staticmethod
    @qvcore.hotkeyPause
    def TimestampFormat(timestamp: Union[int, float] = None, formatStr: str = "%Y-%m-%d %H:%M:%S") -> str:
        """
        时间戳格式化

        text = Time.TimestampFormat(timestamp=None, formatStr="%Y-%m-%d %H:%M:%S")

        :param timestamp: [可选参数]时间戳（秒），默认None（当前时间）
        :param formatStr: [可选参数]格式，默认"%Y-%m-%d %H:%M:%S"
        :return: 格式化后的时间文本
        """
        if timestamp is None:
            timestamp = int(time.time())
        return time.strftime(formatStr, time.localtime(timestamp))

    @staticmethod
    @qvcore.hotkeyPause
    def SecFormat(sec: int, dUnit: str = "天", hUnit: str = "小时", mUnit: str = "分", sUnit: str = "秒",
                  showAll: bool = False, sep: str = "") -> str:
        """
        秒数格式化

        text = Time.SecFormat(350, dUnit="天", hUnit="小时", mUnit="分", sUnit="秒", showAll=False, sep="")

        :param sec: [必选参数]秒数
        :param dUnit: [可选参数]天的单位，为空则不计天，默认"天"
        :param hUnit: [可选参数]小时的单位，为空则不计小时，默认"小时"
        :param mUnit: [可选参数]分的单位，为空则不计分，默认"分"
        :param sUnit: [可选参数]秒的单位，为空则不计秒，默认"秒"
        :param showAll: [可选参数]是否显示为0的单位，默认False
        :param sep: [可选参数]各单位之间的分隔符，默认""
        :return: 格式化后的文本
        """
        CheckParamType(sec, int)
        CheckParamType(dUnit, str)
        CheckParamType(hUnit, str)
        CheckParamType(mUnit, str)
        CheckParamType(sUnit, str)
        CheckParamType(showAll, bool)
        CheckParamType(sep, str)
        sec = FixZero(sec)
        days = hours = minutes = seconds = 0
        rem = sec
        if dUnit:
            days, rem = divmod(sec, 86400)
        if hUnit:
            hours, rem = divmod(rem, 3600)
        if mUnit:
            minutes, rem = divmod(rem, 60)
        if sUnit:
            seconds = rem
        pieces = []

        def _add(unit, value):
            if showAll or value != 0:
                pieces.append(str(value) + unit)

        if dUnit:
            _add(dUnit, days)
        if hUnit:
            _add(hUnit, hours)
        if mUnit:
            _add(mUnit, minutes)
        if sUnit:
            _add(sUnit, seconds)
        return sep.join(pieces)

    @staticmethod
    @qvcore.hotkeyPause
    def StrToTimestamp(dateStr: str) -> int:
        """
        日期文本转时间戳

        ts = Time.StrToTimestamp("2023-01-01 12:00:00")

        :param dateStr: [必选参数]日期文本，例如"2023-01-01 12:00:00"、"2023年01月01日"、"01/31/2023"
        :return: 秒级时间戳
        """
        datetime = _LazyImport.get("datetime.datetime")
        for layout in _DATE_LAYOUTS:
            try:
                parsed = datetime.strptime(dateStr, layout)
            except ValueError:
                continue
            return int(parsed.timestamp())
        raise ValueError("无法解析日期字符串: " + dateStr)


class Credential:
    @staticmethod
    @qvcore.hotkeyPause
    def Add(credName: str, username: str = "", password: str = "", credType: str = "normal",
            saveType: str = "localComputer", comment: str = "") -> bool:
        """
        添加凭据（同名同类型的凭据会被替换）

        Credential.Add("name", username="", password="", credType="normal", saveType="localComputer", comment="")

        :param credName: [必选参数]凭据名称
        :param username: [可选参数]用户名，默认""
        :param password: [可选参数]密码，默认""
        :param credType: [可选参数]normal:普通凭据 windows:系统凭据，默认"normal"
        :param saveType: [可选参数]session:本次登录 localComputer:本机 enterprise:企业，默认"localComputer"
        :param comment: [可选参数]备注，默认""
        :return: 成功返回True，失败返回False
        """
        kind = {"normal": "normal", "windows": "windows"}.get(credType, "normal")
        persistence = {"session": "session", "localComputer": "localComputer",
                       "enterprise": "enterprise"}.get(saveType, "localComputer")
        try:
            _engine.secrets.store_credential(credName, kind, persistence, username, password, comment)
            return True
        except Exception:
            return False

    @staticmethod
    @qvcore.hotkeyPause
    def Get(credName: str, credType: str = "normal") -> Optional[dict]:
        """
        读取凭据

        info = Credential.Get("name", credType="normal")

        :param credName: [必选参数]凭据名称
        :param credType: [可选参数]normal:普通凭据 windows:系统凭据，默认"normal"
        :return: {"username": 用户名, "password": 密码, "comment": 备注}，不存在返回None
        """
        kinds = {"normal": "normal", "windows": "windows"}
        try:
            return _engine.secrets.lookup_credential(credName, kinds[credType])
        except Exception as error:
            raise Exception("读取凭据失败: " + str(error))

    @staticmethod
    @qvcore.hotkeyPause
    def Delete(credName: str, credType: str = "normal") -> bool:
        """
        删除凭据

        Credential.Delete("name", credType="normal")

        :param credName: [必选参数]凭据名称
        :param credType: [可选参数]normal:普通凭据 windows:系统凭据，默认"normal"
        :return: 成功返回True，失败或不存在返回False
        """
        kinds = {"normal": "normal", "windows": "windows"}
        try:
            return _engine.secrets.delete_credential(credName, kinds[credType])
        except Exception:
            return False



# Where the network time comes from: the probe is a TCP connection to a public
# name server, then the Date header of HTTPS answers, first server first. A
# script (or a test) may point these elsewhere; caFile None means the system's
# certificate authorities.
NETWORK_TIME = {
    "probeHost": "223.5.5.5",
    "probePort": 53,
    "servers": ["https://www.baidu.com", "https://www.taobao.com"],
    "caFile": None,
}

_DATE_LAYOUTS = [
    "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M", "%Y-%m-%d",
    "%Y/%m/%d %H:%M:%S", "%Y/%m/%d %H:%M:%S.%f", "%Y/%m/%d %H:%M", "%Y/%m/%d",
    "%Y%m%d%H%M%S", "%Y%m%d%H%M", "%Y%m%d",
    "%Y年%m月%d日 %H:%M:%S", "%Y年%m月%d日 %H时%M分%S秒", "%Y年%m月%d日 %H时%M分", "%Y年%m月%d日 %H时", "%Y年%m月%d日",
    "%Y.%m.%d %H:%M:%S", "%Y.%m.%d %H:%M", "%Y.%m.%d",
    "%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M", "%m/%d/%Y",
    "%Y-%m-%d %I:%M:%S %p", "%Y/%m/%d %I:%M:%S %p", "%Y-%m-%d %I:%M %p", "%Y/%m/%d %I:%M %p",
    "%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y %I:%M %p",
    "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M:%S.%f", "%Y-%m-%dT%H:%M",
    "%d-%b-%Y %H:%M:%S", "%d/%b/%Y %H:%M:%S", "%b %d, %Y %H:%M:%S", "%B %d, %Y %H:%M:%S",
]


def retry(num: Optional[int] = 2, delay: Union[int, float] = None, wait: Union[int, float] = None,
          isLog: bool = False):
    """
    重试装饰器：函数出错时重新执行

    @retry(num=2, delay=None, wait=None, isLog=False)
    def func():
        pass

    :param num: [可选参数]首次执行之后的最大重试次数，None表示不限次数，默认2
    :param delay: [可选参数]最大重试时间（秒），从首次调用开始计时，None表示不限时间，默认None
    :param wait: [可选参数]每次失败后等待的秒数，默认None（不等待）
    :param isLog: [可选参数]是否把每次异常和最终结果写入日志，默认False
    :return: 装饰器
    """
    if num is not None:
        CheckParamType(num, int)
    if delay is not None:
        CheckParamType(delay, (float, int))
    if wait is not None:
        CheckParamType(wait, (float, int))
    CheckParamType(isLog, bool)

    def decorator(func):
        def wrapper(*args, **kwargs):
            last_exception = None
            retry_count = 0
            start_time = time.time() if delay is not None else None
            while True:
                if num is not None and retry_count > num:
                    out_time_type = "max_num"
                    break
                if start_time is not None and time.time() - start_time > delay:
                    out_time_type = "max_time"
                    break
                try:
                    return func(*args, **kwargs)
                except Exception as e:
                    retry_count += 1
                    last_exception = e
                    if num is None and delay is None and retry_count == 1:
                        print("警告：未设置最大重试次数和最大重试时间，可能会导致无限重试。")
                    if isLog:
                        Log.Warn('"' + func.__name__ + '"执行第' + str(retry_count) + "次时发生异常，原因：" + str(e))
                if wait is not None and wait > 0:
                    time.sleep(wait)
            if last_exception is None:
                return None
            if isLog:
                if out_time_type == "max_num":
                    Log.Error('"' + func.__name__ + '"总共执行了' + str(num + 1) + "次，均异常，原因：" +
                              str(last_exception))
                else:
                    Log.Error('"' + func.__name__ + '"在时间范围内总共执行了' + str(retry_count) + "次，均异常，原因：" +
                              str(last_exception))
            raise last_exception

        return wrapper

    return decorator
