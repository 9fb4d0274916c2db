"""Resolves picker selectors (docs/picker-selectors.md) to UI Automation controls."""
from qvrpa import uiautomation as uia
from qvrpa._engine import native

from .exception import qvBotException
from .loggers import loggers


class LocatorWindows:
    @staticmethod
    def findElement(qvTargetStr, anchorsElement=None):
        """The control that the picker selector `qvTargetStr` designates under
        `anchorsElement` (a control, or None for the desktop), or None when nothing
        matches. A selector that does not follow the grammar raises qvBotException."""
        anchor_element = None if anchorsElement is None else anchorsElement.Element
        try:
            element = native().desktop.resolve_picker_selector(qvTargetStr, anchor_element)
        except ValueError as error:
            raise qvBotException(str(error)) from None
        if element is None:
            loggers["qvcore"].debug("picker selector matched nothing")
            return None
        return uia._control_from_element(element)
