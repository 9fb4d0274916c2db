from ._pb import *
from ._other import App, INI, File
from ._win import WinMouse, WinKeyboard, WinElement
from . import _qvrpa_screen_zoom_ratio


class Web:
    pass
