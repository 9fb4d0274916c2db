"""One mixin per pattern: a control class has a pattern accessor exactly when
it lists the mixin, because commands ask `hasattr(control, "Get...Pattern")`
before they try a pattern. At run time the accessor still answers None when
the element at hand does not offer the pattern."""
from . import patterns


class ExpandCollapseAccessor:
    def GetExpandCollapsePattern(self):
        """The expand/collapse pattern, or None when the element has none."""
        return self._pattern("expand_collapse", patterns.ExpandCollapsePattern)


class InvokeAccessor:
    def GetInvokePattern(self):
        """The invoke pattern, or None when the element has none."""
        return self._pattern("invoke", patterns.InvokePattern)


class SelectionAccessor:
    def GetSelectionPattern(self):
        """The selection pattern, or None when the element has none."""
        return self._pattern("selection", patterns.SelectionPattern)


class SelectionItemAccessor:
    def GetSelectionItemPattern(self):
        """The selection item pattern, or None when the element has none."""
        return self._pattern("selection_item", patterns.SelectionItemPattern)


class ToggleAccessor:
    def GetTogglePattern(self):
        """The toggle pattern, or None when the element has none."""
        return self._pattern("toggle", patterns.TogglePattern)


class TransformAccessor:
    def GetTransformPattern(self):
        """The transform pattern (move, resize), or None when the element has none."""
        return self._pattern("transform", patterns.TransformPattern)


class ValueAccessor:
    def GetValuePattern(self):
        """The value pattern, or None when the element has none."""
        return self._pattern("value", patterns.ValuePattern)


class WindowAccessor:
    def GetWindowPattern(self):
        """The window pattern (close), or None when the element has none."""
        return self._pattern("window", patterns.WindowPattern)
