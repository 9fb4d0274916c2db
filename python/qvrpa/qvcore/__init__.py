"""qvcore: the robot runtime's core library.

What the command modules take from it: the command decorator ``hotkeyPause``, the
logger registry ``loggers``, the locator's error type ``exception.qvBotException``
and the desktop locator ``LocatorWindows`` that resolves picker selectors.
"""
from . import exception
from .hotkey import hotkeyPause
from .loggers import loggers
from .locator import LocatorWindows

__all__ = ["hotkeyPause", "loggers", "exception", "LocatorWindows"]
