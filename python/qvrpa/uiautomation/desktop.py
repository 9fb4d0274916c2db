"""Module-level entry points: the desktop root, windows by X11 id, foreground and focus."""
from ._backend import desktop as _desk
from .controls import PaneControl
from .factory import _control_from_element


def GetRootControl():
    """The desktop root, whose children are the top-level windows."""
    return PaneControl(element=_desk.root())


def ControlFromHandle(handle):
    """The control of the top-level X11 window `handle`, or None when there is no such window."""
    if not isinstance(handle, int) or isinstance(handle, bool):
        raise TypeError("handle must be int, not %s" % type(handle).__name__)
    return _control_from_element(_desk.element_from_window(handle))


def GetForegroundWindow():
    """The X11 id of the active window; 0 when none is active."""
    return _desk.foreground_window()


def GetForegroundControl():
    """The control of the active window, or None."""
    handle = _desk.foreground_window()
    return _control_from_element(_desk.element_from_window(handle)) if handle else None


def GetFocusedControl():
    """The control that has the keyboard focus, or None."""
    return _control_from_element(_desk.focused_element())
