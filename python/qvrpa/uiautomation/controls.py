"""One control class per control type.

Which pattern accessors a class has is fixed by the mixins it lists: commands
decide what to try by whether the accessor exists on the class.
"""
from .accessors import (ExpandCollapseAccessor, InvokeAccessor, SelectionAccessor,
                        SelectionItemAccessor, ToggleAccessor, TransformAccessor, ValueAccessor,
                        WindowAccessor)
from ._backend import desktop as _desk
from .control import Control, control_type
from .factory import _control_from_element


class RowItems:
    """Tables whose rows are selectable (a GTK list or tree view) are lists to
    the selection commands; this gives their items."""

    def GetRowItems(self):
        """The first column's header when the table has one, then the first cell
        of each row, as controls; None when the table does not select rows."""
        rows = _desk.row_items(self.Element)
        return None if rows is None else [_control_from_element(e) for e in rows]

    def IsRowTable(self):
        """Whether GetRowItems gives this table's items, without reading them."""
        return _desk.is_row_table(self.Element)

    def GetRowItemIndex(self, item):
        """Where `item` stands in GetRowItems(), without reading every row; None
        when it is not there."""
        return _desk.row_item_index(self.Element, item.Element)


@control_type
class AppBarControl(Control):
    """An application bar."""


@control_type
class ButtonControl(ExpandCollapseAccessor, InvokeAccessor, ToggleAccessor, Control):
    """A push button, toggle button or menu button."""

    def GetComboBox(self):
        """The combo box whose list this button pops up (the visible part of LibreOffice's box, beside the combo
        box it hides; a GTK 4 drop-down's button), as a control; None for any other button."""
        box = _desk.combo_box_opened_by(self.Element)
        return None if box is None else _control_from_element(box)


@control_type
class CalendarControl(SelectionAccessor, Control):
    """A calendar."""


@control_type
class CheckBoxControl(ToggleAccessor, Control):
    """A check box."""


@control_type
class ComboBoxControl(ExpandCollapseAccessor, SelectionAccessor, ValueAccessor, Control):
    """A combo box, with or without an entry."""

    def GetShownList(self):
        """The list that the open combo box shows in a window of its own, outside it (LibreOffice's), as a
        control; None for any other."""
        shown = _desk.shown_list(self.Element)
        return None if shown is None else _control_from_element(shown)

    def GetPopoverList(self):
        """The list of choices that a press on the combo box showed in a popover below it, past the list that shows
        its choice in place (libadwaita's combo row, which no action or button of its own opens), as a control.
        Waits for it as long as the command's search delay allows a busy program (the search timeout outside a
        command; 2 s at the least); None at once for any other combo box, and None where no popover showed."""
        shown = _desk.popover_list(self.Element)
        return None if shown is None else _control_from_element(shown)

    def GetShownChoices(self):
        """The choices of GetShownList(), top to bottom, as controls: its rows but its hidden header and the
        separator rows between choices; None where it gives no list."""
        choices = _desk.shown_choices(self.Element)
        return None if choices is None else [_control_from_element(e) for e in choices]

    def TellsNoChoiceText(self):
        """Whether the combo box shows its choice and its choices in cells whose text its toolkit exports nowhere
        (GTK 4's combo box without an entry): its choice cannot be read, and its choices are told only by their
        place in its list."""
        return _desk.choice_text_untold(self.Element)

    def GetChoiceFromList(self):
        """The choice of a combo box that tells it only in the list it pops up (LibreOffice's list box), read by
        opening that list and closing it again, the box left as it was; None for any other combo box, whose
        Value tells its choice. TypeError where it cannot be read (the box does not show or is disabled)."""
        return _desk.choice_read_in_list(self.Element)


@control_type
class CustomControl(Control):
    """An element of no standard type."""


@control_type
class DataGridControl(RowItems, SelectionAccessor, Control):
    """A grid of data items."""


@control_type
class DataItemControl(ExpandCollapseAccessor, SelectionItemAccessor, ToggleAccessor, ValueAccessor,
                      Control):
    """An item of a data grid or table."""


@control_type
class DocumentControl(ValueAccessor, Control):
    """A multi-line text or a document view."""


@control_type
class EditControl(ValueAccessor, Control):
    """A single-line text entry, password entries included."""


@control_type
class GroupControl(Control):
    """A labelled group of controls."""


@control_type
class HeaderControl(Control):
    """The header row of a table or list."""


@control_type
class HeaderItemControl(Control):
    """One column header."""


@control_type
class HyperlinkControl(InvokeAccessor, ValueAccessor, Control):
    """A link."""


@control_type
class ImageControl(Control):
    """An image or icon."""


@control_type
class ListControl(SelectionAccessor, Control):
    """A list box."""


@control_type
class ListItemControl(ExpandCollapseAccessor, InvokeAccessor, SelectionItemAccessor, ToggleAccessor,
                      ValueAccessor, Control):
    """An item of a list."""


@control_type
class MenuBarControl(Control):
    """A menu bar."""


@control_type
class MenuControl(Control):
    """A menu, open or not."""


@control_type
class MenuItemControl(ExpandCollapseAccessor, InvokeAccessor, SelectionItemAccessor, ToggleAccessor,
                      Control):
    """A menu item, or a menu inside a menu bar or menu."""


@control_type
class PaneControl(TransformAccessor, Control):
    """A container with no more specific type; the desktop root is one."""


@control_type
class ProgressBarControl(ValueAccessor, Control):
    """A progress bar."""


@control_type
class RadioButtonControl(SelectionItemAccessor, Control):
    """A radio button."""


@control_type
class ScrollBarControl(Control):
    """A scroll bar."""


@control_type
class SemanticZoomControl(Control):
    """A zoomable view."""


@control_type
class SeparatorControl(Control):
    """A separator line."""


@control_type
class SliderControl(SelectionAccessor, ValueAccessor, Control):
    """A slider."""


@control_type
class SpinnerControl(SelectionAccessor, ValueAccessor, Control):
    """A spin button."""


@control_type
class SplitButtonControl(ExpandCollapseAccessor, InvokeAccessor, Control):
    """A button with a drop-down part."""


@control_type
class StatusBarControl(Control):
    """A status bar."""


@control_type
class TabControl(SelectionAccessor, Control):
    """A set of tabs."""


@control_type
class TabItemControl(SelectionItemAccessor, Control):
    """One tab."""


@control_type
class TableControl(RowItems, SelectionAccessor, Control):
    """A table."""


@control_type
class TextControl(Control):
    """A label or other read-only text."""


@control_type
class ThumbControl(Control):
    """The thumb of a scroll bar or slider."""


@control_type
class TitleBarControl(Control):
    """A window's title bar."""


@control_type
class ToolBarControl(ExpandCollapseAccessor, Control):
    """A tool bar."""


@control_type
class ToolTipControl(Control):
    """A tool tip."""


@control_type
class TreeControl(RowItems, SelectionAccessor, Control):
    """A tree view."""


@control_type
class TreeItemControl(ExpandCollapseAccessor, InvokeAccessor, SelectionItemAccessor, ToggleAccessor,
                      Control):
    """A node of a tree view."""


@control_type
class WindowControl(TransformAccessor, WindowAccessor, Control):
    """A top-level window."""
