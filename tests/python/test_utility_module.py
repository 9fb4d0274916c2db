"""The set-up of the utility module: its classes and functions in order, and
how each method is bound."""
import inspect
import json
import sys

from conftest import run_python

CLASSES = ["_LazyImport", "DROPFILES", "Clipboard", "PrintToScreen", "Dialog", "INI", "App", "Image", "Mail",
           "HTTP", "Log", "File", "Path", "Time", "Credential"]

WRAPPED = {
    "Clipboard": ["GetText", "SaveImage", "SetFile", "SetImage", "SetText"],
    "PrintToScreen": ["_init", "_update", "_clear", "DrawText", "CleanText"],
    "Dialog": ["MsgBox", "InputBox", "PasswordBox", "NumberBox", "YnBox", "MultenterBox", "MultchoiceBox"],
    "INI": ["Read", "Write", "EnumSection", "EnumKey", "DeleteSection", "DeleteKey"],
    "App": ["Kill", "GetStatus", "Run", "WaitProcess"],
    "Image": ["Exists", "FindPic", "Click", "Hover", "Wait", "ComColor", "GetColor", "FindColor", "FindMultColor",
              "CaptureScreen"],
    "Mail": ["SendMail"],
    "HTTP": ["SetCookies", "SetHeaders", "Get", "Post", "PostJson", "PostFile", "GetFile"],
    "File": ["Compress", "Decompression", "BaseName", "DirFileOrFolder", "CopyFile", "CopyFolder", "CreateFolder",
             "DeleteFile", "DeleteFolder", "ExtensionName", "FileExists", "FileSize", "FolderExists", "FolderSize",
             "GetPicWH", "IsFile", "IsFolder", "MoveFile", "MoveFolder", "ParentPath", "Read", "RenameEx", "Search",
             "WriteFile", "Append"],
    "Path": ["GetRunPath", "GetAbsPath", "MergePath"],
    "Time": ["PowerOnSec", "Timestamp", "TimestampFormat", "SecFormat", "StrToTimestamp"],
    "Credential": ["Add", "Get", "Delete"],
}
PLAIN = {"_LazyImport": ["get"], "Log": ["ModifyConf", "CleanOldLogs", "Debug", "Info", "Warn", "Error"]}


def module(qv):
    return sys.modules["qvrpa.qvworker._other"]


def test_classes_in_their_order(qv):
    other = module(qv)
    defined = [name for name, value in vars(other).items()
               if inspect.isclass(value) and value.__module__ == other.__name__]
    assert defined == CLASSES


def test_each_method_in_its_order_and_binding(qv):
    other = module(qv)
    for table, wrapped in ((WRAPPED, True), (PLAIN, False)):
        for class_name, methods in table.items():
            cls = getattr(other, class_name)
            names = [n for n, v in vars(cls).items() if isinstance(v, staticmethod)]
            assert names == methods, class_name
            for name in methods:
                function = vars(cls)[name].__func__
                # hotkeyPause's wrapper lives in the core library's hotkey module.
                assert (function.__module__ == "qvrpa.qvcore.hotkey" or hasattr(function, "__wrapped__")) == wrapped, \
                    (class_name, name)
                assert function.__qualname__ == class_name + "." + name


def test_module_values(qv):
    other = module(qv)
    assert list(other.PrintToScreen.__annotations__) == ["_root", "_label", "_thread"]
    assert other._COMPRESS_TYPES == [".zip", ".7z"]
    assert other.App._paramDict == {"waitType": ["open", "close"]}
    assert other.Image._paramDict["returnNum"] == ["first", "all"]
    assert [name for name, _ in other.DROPFILES._fields_] == ["pFiles", "x", "y", "fNC", "fWide"]
    assert inspect.iscoroutinefunction(other._execCmd)
    assert other.Log._level == 2 and other.Log._file_index == 0


def test_import_wraps_81_commands_and_starts_nothing(tmp_path):
    code = ("import sys, json, threading\n"
            "from qvrpa import qvcore\n"
            "import qvrpa.qvcore.hotkey as hotkey\n"
            "seen = []\n"
            "real = qvcore.hotkeyPause\n"
            "def counting(f):\n"
            "    if f.__module__ == 'qvrpa.qvworker._other':\n"
            "        seen.append(f.__qualname__)\n"
            "    return real(f)\n"
            "qvcore.hotkeyPause = counting\n"
            "import qvrpa.qvworker._other as other\n"
            "print(json.dumps([len(seen), len(set(seen)), other.Log._is_init, other.Log._log_file]))\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    count, distinct, is_init, log_file = json.loads(done.stdout.splitlines()[-1])
    assert (count, distinct) == (81, 81)
    assert is_init is False and log_file is None
    assert not (tmp_path / "Log").exists()
