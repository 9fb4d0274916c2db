"""Picks the control class for an engine element by its control type."""
import threading

from ._backend import desktop as _desk

_lock = threading.Lock()
_classes = {}


def register(cls):
    with _lock:
        _classes[cls.ControlTypeName] = cls


def class_for_type(type_name):
    """The class registered for `type_name`, or None."""
    with _lock:
        return _classes.get(type_name)


def type_names():
    with _lock:
        return list(_classes)


def _control_from_element(element):
    """A control holding `element`, of the class of the element's own type.

    A type the layer has no class for (a newer engine) still gives a usable
    control: the base class, which matches any type.
    """
    if element is None:
        return None
    cls = class_for_type(_desk.control_type(element)) or class_for_type("Control")
    return cls(element=element)
