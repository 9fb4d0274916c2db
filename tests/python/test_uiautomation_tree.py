"""Controls in the desktop tree: navigation, the class picked for each
element, window handles, rectangles and property reads."""
import pytest

from qvrpa import uiautomation as uia
from uia_helpers import shared_app, shared_win, wait_until  # noqa: F401


def same(a, b):
    return a is not None and b is not None and a.GetRuntimeId() == b.GetRuntimeId()


@pytest.fixture(scope="module")
def ok(shared_win):
    button = shared_win.ButtonControl(AutomationId="ok_button")
    assert button.Exists(5)
    return button


@pytest.fixture(scope="module")
def rename(shared_win):
    return shared_win.ButtonControl(AutomationId="rename_button")


def test_siblings_and_children_of_a_box(ok, rename):
    assert same(ok.GetNextSiblingControl(), rename)
    assert same(rename.GetPreviousSiblingControl(), ok)
    assert ok.GetPreviousSiblingControl() is None
    assert rename.GetNextSiblingControl() is None
    box = ok.GetParentControl()
    assert same(box.GetFirstChildControl(), ok)
    assert same(box.GetLastChildControl(), rename)
    assert [c.Name for c in box.GetChildren()] == ["OK", "Rename"]
    assert all(isinstance(c, uia.ButtonControl) for c in box.GetChildren())


def test_a_leaf_has_no_children(shared_win):
    label = shared_win.TextControl(AutomationId="status_label")
    assert label.GetChildren() == []
    assert label.GetFirstChildControl() is None
    assert label.GetLastChildControl() is None


def test_windows_hang_from_the_root(shared_win):
    root = uia.GetRootControl()
    assert isinstance(root, uia.PaneControl)
    assert root.GetParentControl() is None
    assert root.GetTopLevelControl() is None
    assert same(shared_win.GetParentControl(), root)
    assert any(same(w, shared_win) for w in root.GetChildren())


def test_top_level_control_is_the_holding_window(shared_win, ok):
    top = ok.GetTopLevelControl()
    assert isinstance(top, uia.WindowControl)
    assert same(top, shared_win)
    assert same(shared_win.GetTopLevelControl(), shared_win)
    assert shared_win.IsTopLevel() is True
    assert ok.IsTopLevel() is False


def test_walking_up_from_a_widget_reaches_its_window(ok, shared_win):
    control, steps = ok, 0
    while not control.IsTopLevel():
        control = control.GetParentControl()
        steps += 1
    assert steps >= 2
    assert same(control, shared_win)


@pytest.mark.parametrize("automation_id, cls", [
    ("ok_button", uia.ButtonControl),
    ("remember", uia.CheckBoxControl),
    ("size_small", uia.RadioButtonControl),
    ("name_entry", uia.EditControl),
    ("password_entry", uia.EditControl),
    ("readonly_entry", uia.EditControl),
    ("colour_combo", uia.ComboBoxControl),
    ("items_list", uia.ListControl),
    ("status_label", uia.TextControl),
])
def test_navigation_gives_the_class_of_the_elements_type(shared_win, automation_id, cls):
    found = shared_win.Control(AutomationId=automation_id)
    assert found.ControlType == cls.ControlTypeName == found.ControlTypeName
    siblings = found.GetParentControl().GetChildren()
    matches = [c for c in siblings if same(c, found)]
    assert len(matches) == 1
    assert type(matches[0]) is cls
    assert matches[0].ControlTypeName == cls.__name__


def test_control_type_name_before_and_after_resolving(shared_win):
    described = shared_win.Control(AutomationId="remember")
    assert described.ControlTypeName == "Control"
    assert described.Exists(5)
    assert described.ControlTypeName == "CheckBoxControl"
    assert uia.Control.ControlTypeName == "Control"
    assert uia.CheckBoxControl.ControlTypeName == "CheckBoxControl"


def test_list_items_and_menus_have_their_own_classes(shared_win):
    items = shared_win.ListControl(AutomationId="items_list").GetChildren()
    assert len(items) == 3
    assert all(isinstance(item, uia.ListItemControl) for item in items)
    file_menu = shared_win.MenuBarControl().GetFirstChildControl()
    assert isinstance(file_menu, uia.MenuItemControl) and file_menu.Name == "File"


def test_only_a_top_level_window_has_a_native_handle(shared_win, ok):
    handle = shared_win.NativeWindowHandle
    assert isinstance(handle, int) and handle > 0
    assert ok.NativeWindowHandle == 0


def test_control_from_handle_round_trip(shared_win):
    handle = shared_win.NativeWindowHandle
    again = uia.ControlFromHandle(handle)
    assert isinstance(again, uia.WindowControl)
    assert same(again, shared_win)
    assert again.NativeWindowHandle == handle
    assert again.Name == shared_win.Name


@pytest.mark.parametrize("handle, result", [(0, None), (0x7FFFFFF0, None)])
def test_control_from_handle_without_a_window(handle, result):
    assert uia.ControlFromHandle(handle) is result


@pytest.mark.parametrize("handle", ["1", 1.0, None, True])
def test_control_from_handle_wants_an_int(handle):
    with pytest.raises(TypeError):
        uia.ControlFromHandle(handle)


def test_bounding_rectangle_of_a_button_lies_inside_its_window(shared_win, ok):
    window_rect = shared_win.BoundingRectangle
    rect = ok.BoundingRectangle
    assert isinstance(rect, uia.Rect)
    assert all(isinstance(v, int) for v in (rect.left, rect.top, rect.right, rect.bottom))
    assert rect.width() > 0 and rect.height() > 0
    assert window_rect.left <= rect.left < rect.right <= window_rect.right
    assert window_rect.top <= rect.top < rect.bottom <= window_rect.bottom
    assert window_rect.contains(rect.xcenter(), rect.ycenter())


@pytest.mark.parametrize("property_id, attribute", [
    (uia.PropertyId.NameProperty, "Name"),
    (uia.PropertyId.ClassNameProperty, "ClassName"),
    (uia.PropertyId.AutomationIdProperty, "AutomationId"),
    (uia.PropertyId.ProcessIdProperty, "ProcessId"),
    (uia.PropertyId.NativeWindowHandleProperty, "NativeWindowHandle"),
    (uia.PropertyId.BoundingRectangleProperty, "BoundingRectangle"),
    (uia.PropertyId.ControlTypeProperty, "ControlType"),
])
@pytest.mark.parametrize("which", ["window", "button"])
def test_get_property_value_agrees_with_the_property(shared_win, ok, property_id, attribute, which):
    control = shared_win if which == "window" else ok
    assert control.GetPropertyValue(property_id) == getattr(control, attribute)


def test_property_values_of_the_sample_button(shared_app, ok):
    assert ok.GetPropertyValue(uia.PropertyId.NameProperty) == "OK"
    assert ok.GetPropertyValue(uia.PropertyId.AutomationIdProperty) == "ok_button"
    assert ok.GetPropertyValue(uia.PropertyId.ProcessIdProperty) == shared_app.pid
    assert ok.GetPropertyValue(uia.PropertyId.ControlTypeProperty) == "ButtonControl"
    assert ok.GetPropertyValue(uia.PropertyId.FullDescriptionProperty) == ok.GetLegacyIAccessiblePattern().Description


@pytest.mark.parametrize("property_id", [uia.PropertyId.IsEnabledProperty, 12345, "NameProperty"])
def test_get_property_value_refuses_other_ids(ok, property_id):
    with pytest.raises(ValueError):
        ok.GetPropertyValue(property_id)


def test_runtime_ids_tell_elements_apart(shared_win, ok, rename):
    assert ok.GetRuntimeId() == uia.Control(element=ok.Element).GetRuntimeId()
    assert ok.GetRuntimeId() != rename.GetRuntimeId()
    assert ok.GetRuntimeId() != shared_win.GetRuntimeId()


@pytest.mark.parametrize("prop, kind, written, attribute, reads", [
    ("_NET_WM_NAME", "UTF8_STRING", b"qv9 odd \xff\xfe title", "Name", "qv9 odd \ufffd\ufffd title"),
    ("_NET_WM_NAME", "UTF8_STRING", b"qv9 cut \xe2\x82", "Name", "qv9 cut \ufffd\ufffd"),
    ("WM_CLASS", "STRING", b"qv9 caf\xe9\0Qv9Caf\xe9\0", "ClassName", "Qv9Caf\xe9"),
], ids=["bytes of no sequence", "a sequence cut short", "a Latin-1 class"])
def test_a_windows_title_and_class_read_as_text_whatever_bytes_another_client_wrote(prop, kind, written,
                                                                                    attribute, reads):
    """Any client can write any bytes into a window's title or class: the desktop's children list the window,
    and each reads as text (U+FFFD for a byte that starts no UTF-8 sequence)."""
    from Xlib import X, display
    conn = display.Display()
    try:
        window = conn.screen().root.create_window(60, 60, 160, 90, 0, X.CopyFromParent,
                                                  event_mask=X.StructureNotifyMask)
        window.change_property(conn.intern_atom("_NET_WM_NAME"), conn.intern_atom("UTF8_STRING"), 8, b"qv9 window")
        window.change_property(conn.intern_atom(prop), conn.intern_atom(kind), 8, written)
        window.map()
        while conn.next_event().type != X.MapNotify:
            pass

        def listed():
            return [c for c in uia.GetRootControl().GetChildren() if c.NativeWindowHandle == window.id]
        assert wait_until(lambda: listed())
        assert getattr(listed()[0], attribute) == reads
    finally:
        conn.close()
