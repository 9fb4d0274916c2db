"""The base control: a description of a desktop element, resolved lazily.

A control is made either from search properties (found below another
control, or below the desktop root, on first use) or directly from an
engine element. Everything that walks the tree, waits or polls is done by
engine calls; this class only keeps the description and the element found.
"""
import numbers
import os
import time

from . import factory
from . import input as _input
from ._backend import desktop as _desk
from ._backend import image as _image
from .factory import _control_from_element
from .patterns import LegacyIAccessiblePattern
from .property_ids import PropertyId
from .rect import Rect
from .timeouts import TIME_OUT_SECOND, pause, search_timeout

SEARCH_PROPERTY_NAMES = ("ControlType", "Name", "SubName", "ClassName", "AutomationId")

# What scripts pass for "no limit"; the engine counts depth in a C int.
_UNLIMITED_DEPTH = 0x7FFFFFFF


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _optional_int(name, value):
    if value is None:
        return None
    if not isinstance(value, numbers.Integral):
        raise TypeError("%s must be int or None, not %s" % (name, type(value).__name__))
    return _input._int(name, value)


def _seconds_text(seconds):
    return "%g" % seconds


class _ControlTypeName:
    """`ControlTypeName`: the class's own type on the class and on a control not
    yet resolved, the element's own type once the control holds one."""

    def __get__(self, instance, owner):
        if instance is None or instance._element is None:
            return owner._typeName
        return _desk.control_type(instance._element)


class _DescribeBelow:
    """Lets every control class be called as a method of a control, to describe
    a control searched for below it: `win.ButtonControl(Name="OK")`."""

    def __init__(self, cls):
        self._cls = cls

    def __get__(self, instance, owner):
        cls = self._cls
        if instance is None:
            return cls

        def describe(searchDepth=0xFFFFFFFF, searchInterval=0.5, foundIndex=1, **searchProperties):
            return cls(searchFromControl=instance, searchDepth=searchDepth,
                       searchInterval=searchInterval, foundIndex=foundIndex, **searchProperties)

        describe.__name__ = cls.__name__
        describe.__qualname__ = "%s.%s" % (type(instance).__name__, cls.__name__)
        describe.__doc__ = "A %s searched for below this control." % cls.__name__
        return describe


def control_type(cls):
    """Class decorator: makes `cls` the class of the control type of its name."""
    cls._typeName = cls.__name__
    factory.register(cls)
    setattr(Control, cls.__name__, _DescribeBelow(cls))
    return cls


class Control:
    """Any desktop element; as a search description, it matches every type."""

    _typeName = "Control"
    ControlTypeName = _ControlTypeName()

    def __init__(self, searchFromControl=None, searchDepth=0xFFFFFFFF, searchInterval=0.5,
                 foundIndex=1, element=None, **searchProperties):
        given = {}
        for key, value in searchProperties.items():
            if key not in SEARCH_PROPERTY_NAMES:
                raise TypeError("%s() got an unknown search property %r; the search properties are %s"
                                % (type(self).__name__, key, ", ".join(SEARCH_PROPERTY_NAMES)))
            if value is None:
                continue
            if not isinstance(value, str):
                raise TypeError("search property %s must be str, not %s" % (key, type(value).__name__))
            given[key] = value
        if "ControlType" in given and factory.class_for_type(given["ControlType"]) is None:
            raise ValueError("unknown control type %r" % given["ControlType"])
        if searchFromControl is not None and not isinstance(searchFromControl, Control):
            raise TypeError("searchFromControl must be a Control or None, not %s"
                            % type(searchFromControl).__name__)
        if not isinstance(searchDepth, int) or isinstance(searchDepth, bool):
            raise TypeError("searchDepth must be int, not %s" % type(searchDepth).__name__)
        if searchDepth < 1:
            raise ValueError("searchDepth must be at least 1: %d" % searchDepth)
        if not _is_number(searchInterval):
            raise TypeError("searchInterval must be a number of seconds, not %s"
                            % type(searchInterval).__name__)
        if searchInterval < 0:
            raise ValueError("searchInterval must not be negative: %r" % (searchInterval,))
        if not isinstance(foundIndex, int) or isinstance(foundIndex, bool):
            raise TypeError("foundIndex must be int, not %s" % type(foundIndex).__name__)
        if foundIndex < 1:
            raise ValueError("foundIndex counts from 1: %d" % foundIndex)
        if element is not None and not isinstance(element, _desk.Element):
            raise TypeError("element must be an engine Element, not %s" % type(element).__name__)

        self.searchFromControl = searchFromControl
        self.searchDepth = searchDepth
        self.searchInterval = searchInterval
        self.foundIndex = foundIndex
        # A control made from an element alone has nothing to search for again:
        # it stands for that element and no other.
        self._direct = element is not None and not given
        properties = {}
        if "ControlType" not in given and self._typeName != "Control":
            properties["ControlType"] = self._typeName
        properties.update(given)
        self.searchProperties = properties
        self._element = element

    def __repr__(self):
        if self._direct:
            return "<%s element>" % type(self).__name__
        return "<%s %s>" % (type(self).__name__, self.GetSearchPropertiesStr())

    def GetSearchPropertiesStr(self):
        parts = []
        for key, value in self.searchProperties.items():
            parts.append("%s: %s" % (key, value if key == "ControlType" else repr(value)))
        if self.foundIndex != 1:
            parts.append("foundIndex: %d" % self.foundIndex)
        return "{" + ", ".join(parts) + "}"

    # --- finding the element --------------------------------------------------

    def _criteria(self):
        p = self.searchProperties
        return (p.get("ControlType"), p.get("Name"), p.get("SubName"), p.get("ClassName"),
                p.get("AutomationId"), min(self.searchDepth, _UNLIMITED_DEPTH), self.foundIndex)

    def _held_start(self):
        """The element of the control searched from, when it holds one that is
        still there; None when it has to be looked for (again)."""
        parent = self.searchFromControl
        held = parent._element
        if held is not None and (parent._direct or _desk.is_alive(held)):
            return held
        return None

    def _query_start(self, seconds, interval):
        """The element to search below for Exists and Disappears, or None when
        the control searched from can't be had within the time given."""
        parent = self.searchFromControl
        if parent is None:
            return _desk.root()
        start = self._held_start()
        if start is None and not parent._direct and parent.Exists(seconds, interval):
            start = parent._element
        return start

    def _find_below(self, start, seconds, interval):
        try:
            return _desk.find(start, *self._criteria(), seconds, interval)
        except LookupError:
            # The element searched from has gone: nothing can be found below it.
            return None
        except TimeoutError:
            # Its program did not answer for the whole time: not found, as an
            # existence test counts it (unread_search_words says why).
            return None

    @property
    def Element(self):
        """The engine element; found on first use, waiting up to the global search timeout."""
        element = self._element
        if element is None:
            self.Refind(search_timeout(), self.searchInterval)
            element = self._element
        return element

    def Refind(self, maxSearchSeconds=TIME_OUT_SECOND, searchIntervalSeconds=0.5, raiseException=True):
        """Searches for the element again; True when found.

        Raises LookupError when not found and raiseException is true.
        """
        if self._direct:
            if _desk.is_alive(self._element):
                return True
            if raiseException:
                raise LookupError("the element of this %s is gone" % type(self).__name__)
            return False
        parent = self.searchFromControl
        if parent is None:
            start = _desk.root()
        else:
            start = self._held_start()
            if start is None:
                # The window searched from was closed and reopened, say: its
                # description finds the new one, or names what is missing.
                if not parent.Refind(search_timeout(), parent.searchInterval, raiseException):
                    self._element = None
                    return False
                start = parent._element
        _desk.forget_unread_search()
        element = _desk.find(start, *self._criteria(), maxSearchSeconds, searchIntervalSeconds)
        self._element = element
        if element is None:
            if raiseException:
                why = _desk.unread_search_words()
                raise LookupError("Find Control Timeout(%ss): %s%s"
                                  % (_seconds_text(maxSearchSeconds), self.GetSearchPropertiesStr(),
                                     ": " + why if why else ""))
            return False
        return True

    def Exists(self, maxSearchSeconds=5, searchIntervalSeconds=0.5):
        """True once the element is there, False after maxSearchSeconds.

        A description searches again at every call and keeps what it finds;
        a control made from an element answers whether that element is alive.
        A program that did not answer in that time holds nothing it found:
        False all the same, never an error.
        """
        if self._direct:
            return _desk.is_alive(self._element)
        deadline = time.monotonic() + maxSearchSeconds
        while True:
            left = max(deadline - time.monotonic(), 0)
            start = self._query_start(left, searchIntervalSeconds)
            element = None if start is None else self._find_below(start, left, searchIntervalSeconds)
            # The element searched from went away before the time was up (a
            # window closed and opened again): its description finds the new one.
            parent = self.searchFromControl
            if (element is not None or time.monotonic() >= deadline or parent is None or parent._direct
                    or start is None or _desk.is_alive(start)):
                break
        self._element = element
        return element is not None

    def Disappears(self, maxSearchSeconds=5, searchIntervalSeconds=0.5):
        """True once the element is gone, False when it is still there after maxSearchSeconds."""
        if self._direct:
            return _desk.element_disappears(self._element, maxSearchSeconds, searchIntervalSeconds)
        start = self._query_start(0, 0)
        if start is None:
            gone = True
        else:
            try:
                gone = _desk.disappears(start, *self._criteria(), maxSearchSeconds,
                                        searchIntervalSeconds)
            except LookupError:
                gone = True
        if gone:
            self._element = None
        return gone

    # --- properties -----------------------------------------------------------

    @property
    def Name(self):
        return _desk.name(self.Element)

    @property
    def ClassName(self):
        return _desk.class_name(self.Element)

    @property
    def AutomationId(self):
        return _desk.automation_id(self.Element)

    @property
    def ControlType(self):
        """The element's control type name, such as "ButtonControl"."""
        return _desk.control_type(self.Element)

    @property
    def ProcessId(self):
        return _desk.process_id(self.Element)

    @property
    def IsPassword(self):
        """True for a text entry that hides what is typed into it."""
        return _desk.is_password(self.Element)

    @property
    def NativeWindowHandle(self):
        """The X11 window id of a top-level window; 0 for a widget inside one."""
        return _desk.native_window_handle(self.Element)

    @property
    def BoundingRectangle(self):
        left, top, width, height = _desk.bounding_rectangle(self.Element)
        return Rect(left, top, left + width, top + height)

    def GetPropertyValue(self, propertyId):
        reader = _PROPERTY_READERS.get(propertyId)
        if reader is None:
            raise ValueError("unsupported property id: %r" % (propertyId,))
        return reader(self)

    # --- tree -----------------------------------------------------------------

    def GetParentControl(self):
        return _control_from_element(_desk.parent(self.Element))

    def GetFirstChildControl(self):
        return _control_from_element(_desk.first_child(self.Element))

    def GetLastChildControl(self):
        return _control_from_element(_desk.last_child(self.Element))

    def GetNextSiblingControl(self):
        return _control_from_element(_desk.next_sibling(self.Element))

    def GetPreviousSiblingControl(self):
        return _control_from_element(_desk.previous_sibling(self.Element))

    def GetChildren(self):
        return [_control_from_element(e) for e in _desk.children(self.Element)]

    def GetTopLevelControl(self):
        """The window that holds this control (itself for a window); None for the desktop root."""
        return _control_from_element(_desk.top_level(self.Element))

    def IsTopLevel(self):
        return _desk.is_top_level(self.Element)

    def GetRuntimeId(self):
        """An identity for the element: equal for two controls of one element."""
        return _desk.runtime_id(self.Element)

    # --- window actions -------------------------------------------------------
    # These act on the control's own X window, which only top-level windows
    # have; on other controls the engine answers False.

    def SetActive(self, waitTime=0.5):
        return _desk.set_active(self.Element, waitTime)

    def Show(self, waitTime=0.5):
        done = _desk.show(self.Element)
        pause(waitTime)
        return done

    def Hide(self, waitTime=0.5):
        done = _desk.hide(self.Element)
        pause(waitTime)
        return done

    def Maximize(self, waitTime=0.5):
        done = _desk.maximize(self.Element)
        pause(waitTime)
        return done

    def Minimize(self, waitTime=0.5):
        done = _desk.minimize(self.Element)
        pause(waitTime)
        return done

    def Restore(self, waitTime=0.5):
        done = _desk.restore(self.Element)
        pause(waitTime)
        return done

    def IsMaximize(self):
        return _desk.is_maximized(self.Element)

    def IsMinimize(self):
        return _desk.is_minimized(self.Element)

    def IsTopmost(self):
        return _desk.is_topmost(self.Element)

    def SetTopmost(self, isTopmost=True, waitTime=0.5):
        return _desk.set_topmost(self.Element, bool(isTopmost), waitTime)

    def CaptureToImage(self, savePath, x=0, y=0, width=0, height=0):
        """Saves the control's area, or the part (x, y, width, height) of it, as
        an image whose format the file extension names; True when written."""
        return _image.capture_element_to_file(self.Element, os.fspath(savePath), x, y, width, height)

    # --- input ----------------------------------------------------------------
    # Real input aimed at the control. A point inside it counts from its left
    # and top edges, a negative one from its right and bottom edges; without
    # one it is the ratio of the width and height.

    def _inner(self, x, y, ratioX, ratioY):
        return (_optional_int("x", x), _optional_int("y", y), _input._number("ratioX", ratioX),
                _input._number("ratioY", ratioY))

    def MoveCursorToInnerPos(self, x=None, y=None, ratioX=0.5, ratioY=0.5, simulateMove=True):
        """Moves the pointer to a point of the control; answers that screen point."""
        return tuple(_input._input.move_into(self.Element, *self._inner(x, y, ratioX, ratioY),
                                             bool(simulateMove)))

    def _click(self, button, clicks, x, y, ratioX, ratioY, simulateMove, waitTime):
        _input._input.click_element(self.Element, button, clicks, *self._inner(x, y, ratioX, ratioY),
                                    bool(simulateMove))
        pause(waitTime)

    def Click(self, x=None, y=None, ratioX=0.5, ratioY=0.5, simulateMove=True, waitTime=0.05):
        """Moves the pointer to a point of the control (gliding when simulateMove) and left-clicks."""
        self._click(1, 1, x, y, ratioX, ratioY, simulateMove, waitTime)

    def RightClick(self, x=None, y=None, ratioX=0.5, ratioY=0.5, simulateMove=True, waitTime=0.05):
        self._click(3, 1, x, y, ratioX, ratioY, simulateMove, waitTime)

    def MiddleClick(self, x=None, y=None, ratioX=0.5, ratioY=0.5, simulateMove=True, waitTime=0.05):
        self._click(2, 1, x, y, ratioX, ratioY, simulateMove, waitTime)

    def DoubleClick(self, x=None, y=None, ratioX=0.5, ratioY=0.5, simulateMove=True, waitTime=0.05):
        self._click(1, 2, x, y, ratioX, ratioY, simulateMove, waitTime)

    def SendKey(self, key, waitTime=0.05):
        """Gives the control the keyboard focus, then presses and releases one key."""
        _input._input.send_key_into(self.Element, _input._int("key", key))
        pause(waitTime)

    def SendKeys(self, text, interval=0.01, waitTime=0.05, charMode=True):
        """Gives the control the keyboard focus, then types key text into it (see input.SendKeys)."""
        _input._input.type_into(self.Element, _input._text("text", text),
                                _input._seconds("interval", interval))
        pause(waitTime)

    # --- patterns -------------------------------------------------------------

    def _pattern(self, kind, pattern_class):
        element = self.Element
        if _desk.pattern_support(element).get(kind):
            return pattern_class(element)
        return None

    def GetLegacyIAccessiblePattern(self):
        """Name, value, description and default action, which every element has."""
        return LegacyIAccessiblePattern(self.Element)


_PROPERTY_READERS = {
    PropertyId.NameProperty: lambda c: c.Name,
    PropertyId.ClassNameProperty: lambda c: c.ClassName,
    PropertyId.AutomationIdProperty: lambda c: c.AutomationId,
    PropertyId.FullDescriptionProperty: lambda c: _desk.description(c.Element),
    PropertyId.ProcessIdProperty: lambda c: c.ProcessId,
    PropertyId.IsPasswordProperty: lambda c: c.IsPassword,
    PropertyId.NativeWindowHandleProperty: lambda c: c.NativeWindowHandle,
    PropertyId.BoundingRectangleProperty: lambda c: c.BoundingRectangle,
    PropertyId.ControlTypeProperty: lambda c: c.ControlType,
}

factory.register(Control)
Control.Control = _DescribeBelow(Control)
