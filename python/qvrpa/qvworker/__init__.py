"""qvworker: commands for robot scripts that drive the desktop.

Importing the package sets it up once per interpreter: the single-instance
guard, the core library, the rotation of the UI Automation log, the session's
accessibility switch, the display scale factor, the command modules, the
dialogs' hidden root and the status line.
"""
_version = "1.3.2.3"

import sys
import os

PROCESS_NAME = ""

from qvrpa._engine import native as _load_engine

# The engine, under the name by which the command modules reach it too. It is
# the single-instance guard's own library: failing to load it stops the start-up.
_engine = _load_engine()
del _load_engine


def checkSameProcess():
    global PROCESS_NAME
    try:
        PROCESS_NAME = _engine.system.image_name(os.getpid()) or ""
        already_running, _ = _engine.system.check_single_instance()
    except Exception:
        return
    if already_running:
        print("The application is runing.")
        sys.exit()


checkSameProcess()
del checkSameProcess

from qvrpa import qvcore


def CRL():
    try:
        import time
        stamp = time.strftime("%Y%m%d%H%M%S", time.localtime())
        _engine.files.rotate_log("@AutomationLog.txt", 10485760, stamp)
    except Exception:
        pass


CRL()
del CRL


def A11Y():
    # Chromium, and Qt unless forced, export their element trees only while
    # the session's accessibility switch is on; programs read it when they
    # start, so it is turned on before the script starts any.
    try:
        _engine.desktop.enable_accessibility()
    except Exception:
        pass


A11Y()
del A11Y

# On X11 every client sees the server's own pixels, and the engine gives the
# elements of scaled toolkits in them too, so this is 1.0 unless the display
# says otherwise; it is fixed here for the life of the process.
_qvrpa_screen_zoom_ratio = float(_engine.desktop.scale_factor())
del _engine
del sys
del os

from ._excel import Excel
from ._win import Window, WinMouse, WinKeyboard, WinElement
from ._web import Web
from ._other import (Clipboard, Image, App, PrintToScreen, Mail, HTTP, INI, Dialog, Log, File, Path,
                     Time, Credential, retry, ensure_root)
from ._pb import GLOBAL, UIACONFIG

del _excel
del _win
del _web
del _other

from ._logo import LOGO_BASE64

del _logo
Dialog._icon_base64 = LOGO_BASE64
del LOGO_BASE64

ensure_root()
del ensure_root

PrintToScreen.DrawText("Running")

__all__ = [
    "GLOBAL", "UIACONFIG", "App", "Clipboard", "Excel", "Image", "PrintToScreen", "Window", "WinMouse",
    "WinKeyboard", "WinElement", "Web", "Mail", "HTTP", "INI", "Dialog", "Log", "File", "Path", "Time",
    "Credential", "retry", "_version", "_qvrpa_screen_zoom_ratio",
]
