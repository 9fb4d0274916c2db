"""Control patterns: what an element can do beyond its properties.

A pattern object holds the element it was taken from; each method is one
engine call. An element that has vanished raises LookupError, an operation
the element turns out not to support raises TypeError.
"""
from qvrpa._engine import native

from ._backend import desktop as _desk
from .factory import _control_from_element
from .timeouts import pause

_input = native().input


class ToggleState:
    Off = 0
    On = 1
    Indeterminate = 2


class ExpandCollapseState:
    Collapsed = 0
    Expanded = 1
    PartiallyExpanded = 2
    LeafNode = 3


class _Pattern:
    __slots__ = ("Element",)

    def __init__(self, element):
        self.Element = element

    def __repr__(self):
        return "<%s>" % type(self).__name__


class InvokePattern(_Pattern):
    def Invoke(self, waitTime=0.5):
        """Runs the element's default action."""
        _desk.invoke(self.Element)
        pause(waitTime)
        return True


class TogglePattern(_Pattern):
    @property
    def ToggleState(self):
        """0 off, 1 on, 2 indeterminate (see ToggleState)."""
        return _desk.toggle_state(self.Element)

    def Toggle(self, waitTime=0.5):
        _desk.toggle(self.Element)
        pause(waitTime)
        return True


class SelectionItemPattern(_Pattern):
    @property
    def IsSelected(self):
        return _desk.is_selected(self.Element)

    def Select(self, waitTime=0.5):
        _desk.select(self.Element)
        pause(waitTime)
        return True


class SelectionPattern(_Pattern):
    def GetSelection(self):
        """The selected items, as controls."""
        return [_control_from_element(e) for e in _desk.selection(self.Element)]


class ValuePattern(_Pattern):
    @property
    def Value(self):
        return _desk.value(self.Element)

    @property
    def IsReadOnly(self):
        return _desk.is_read_only(self.Element)

    def SetValue(self, value, waitTime=0.5):
        """Writes the text; a field that takes only typing (a browser's input
        field) gets the focus and has its text replaced by real key input."""
        if not isinstance(value, str):
            raise TypeError("value must be str, not %s" % type(value).__name__)
        _input.set_value(self.Element, value)
        pause(waitTime)
        return True


class ExpandCollapsePattern(_Pattern):
    @property
    def ExpandCollapseState(self):
        """0 collapsed, 1 expanded, 3 leaf (see ExpandCollapseState)."""
        return _desk.expand_collapse_state(self.Element)

    def Expand(self, waitTime=0.5):
        _desk.expand(self.Element)
        pause(waitTime)
        return True

    def Collapse(self, waitTime=0.5):
        _desk.collapse(self.Element)
        pause(waitTime)
        return True


class WindowPattern(_Pattern):
    def Close(self, waitTime=0.5):
        """Asks the window to close, as its close button would; answers the engine's result."""
        closed = _desk.close(self.Element)
        pause(waitTime)
        return closed


class TransformPattern(_Pattern):
    def Move(self, x, y, waitTime=0.5):
        return _desk.move(self.Element, x, y, waitTime)

    def Resize(self, width, height, waitTime=0.5):
        return _desk.resize(self.Element, width, height, waitTime)


class LegacyIAccessiblePattern(_Pattern):
    """The accessible basics that every element has."""

    @property
    def Name(self):
        return _desk.name(self.Element)

    @property
    def Description(self):
        return _desk.description(self.Element)

    @property
    def Value(self):
        """The element's value text; "" for an element that has no value."""
        try:
            return _desk.value(self.Element)
        except TypeError:
            return ""

    @property
    def DefaultAction(self):
        """The name of the action DoDefaultAction runs; "" when there is none."""
        names = _desk.action_names(self.Element)
        return names[0] if names else ""

    def DoDefaultAction(self):
        _desk.invoke(self.Element)
        return True
