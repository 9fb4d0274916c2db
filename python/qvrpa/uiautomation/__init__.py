"""The UI Automation layer: desktop elements as controls with patterns.

Scripts and the qvworker commands import it as `from qvrpa import uiautomation
as uia`. A control describes an element by its properties and finds it on
first use; the engine (AT-SPI for widgets, X11 for top-level windows) does
the searching, waiting and acting. See docs/ui-automation-layer.md.
"""
import sys
import types

from . import timeouts as _timeouts
from .control import Control
from .controls import (AppBarControl, ButtonControl, CalendarControl, CheckBoxControl,
                       ComboBoxControl, CustomControl, DataGridControl, DataItemControl,
                       DocumentControl, EditControl, GroupControl, HeaderControl, HeaderItemControl,
                       HyperlinkControl, ImageControl, ListControl, ListItemControl, MenuBarControl,
                       MenuControl, MenuItemControl, PaneControl, ProgressBarControl,
                       RadioButtonControl, ScrollBarControl, SemanticZoomControl, SeparatorControl,
                       SliderControl, SpinnerControl, SplitButtonControl, StatusBarControl,
                       TabControl, TabItemControl, TableControl, TextControl, ThumbControl,
                       TitleBarControl, ToolBarControl, ToolTipControl, TreeControl,
                       TreeItemControl, WindowControl)
from .desktop import (ControlFromHandle, GetFocusedControl, GetForegroundControl,
                      GetForegroundWindow, GetRootControl)
from .factory import _control_from_element
from .input import (Click, DragDrop, GetCursorPos, GetDoubleClickTime, GetScreenSize,
                    HoldKeys, MiddleClick, MiddleDragDrop, MouseEventFlag, MoveTo, PressKey, ReleaseKey,
                    RightClick, RightDragDrop, SendKey, SendKeys, SetCursorPos, WheelDown, WheelUp,
                    mouse_event)
from .keys import Keys
from .logger import Logger
from .patterns import (ExpandCollapsePattern, ExpandCollapseState, InvokePattern,
                       LegacyIAccessiblePattern, SelectionItemPattern, SelectionPattern,
                       TogglePattern, ToggleState, TransformPattern, ValuePattern, WindowPattern)
from .property_ids import PropertyId
from .rect import Rect
from .timeouts import SetGlobalSearchTimeout


class _LayerModule(types.ModuleType):
    # Scripts read and assign uia.TIME_OUT_SECOND while other threads resolve
    # controls; routing the name through the locked setting keeps a plain
    # module global from drifting apart from what searches use.
    @property
    def TIME_OUT_SECOND(self):
        return _timeouts.search_timeout()

    @TIME_OUT_SECOND.setter
    def TIME_OUT_SECOND(self, seconds):
        _timeouts.SetGlobalSearchTimeout(seconds)


sys.modules[__name__].__class__ = _LayerModule
del sys, types

__all__ = [
    "Keys", "PropertyId", "Logger", "Rect", "ToggleState", "ExpandCollapseState",
    "InvokePattern", "TogglePattern", "SelectionItemPattern", "SelectionPattern", "ValuePattern",
    "ExpandCollapsePattern", "WindowPattern", "TransformPattern", "LegacyIAccessiblePattern",
    "TIME_OUT_SECOND", "SetGlobalSearchTimeout", "GetRootControl", "ControlFromHandle",
    "GetForegroundWindow", "GetForegroundControl", "GetFocusedControl", "Control", "AppBarControl",
    "ButtonControl", "CalendarControl", "CheckBoxControl", "ComboBoxControl", "CustomControl",
    "DataGridControl", "DataItemControl", "DocumentControl", "EditControl", "GroupControl",
    "HeaderControl", "HeaderItemControl", "HyperlinkControl", "ImageControl", "ListControl",
    "ListItemControl", "MenuBarControl", "MenuControl", "MenuItemControl", "PaneControl",
    "ProgressBarControl", "RadioButtonControl", "ScrollBarControl", "SemanticZoomControl",
    "SeparatorControl", "SliderControl", "SpinnerControl", "SplitButtonControl", "StatusBarControl",
    "TabControl", "TabItemControl", "TableControl", "TextControl", "ThumbControl",
    "TitleBarControl", "ToolBarControl", "ToolTipControl", "TreeControl", "TreeItemControl",
    "WindowControl", "PressKey", "ReleaseKey", "SendKey", "SendKeys", "Click", "RightClick",
    "MiddleClick", "MoveTo", "DragDrop", "RightDragDrop", "MiddleDragDrop", "WheelDown", "WheelUp",
    "GetCursorPos", "SetCursorPos", "GetScreenSize", "GetDoubleClickTime", "mouse_event",
    "MouseEventFlag",
]
