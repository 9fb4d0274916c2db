from typing import Union, Optional, Tuple
from ._pb import *
from qvrpa import uiautomation as uia
import time


class Window:
    pass


class WinMouse:
    pass


class WinKeyboard:
    pass


class WinElement:
    pass
