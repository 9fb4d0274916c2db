"""The layer's fixed vocabulary: control classes against the engine's type
names, key codes and property ids that scripts and tables store as numbers."""
import pytest

from qvrpa import uiautomation as uia
from qvrpa._engine import native


def test_every_engine_type_has_its_class():
    names = native().desktop.control_type_names()
    assert names[0] == "Control"
    for name in names:
        cls = getattr(uia, name)
        assert issubclass(cls, uia.Control)
        assert cls.ControlTypeName == name
    public = {n for n in uia.__all__ if isinstance(getattr(uia, n), type) and issubclass(getattr(uia, n), uia.Control)}
    assert public == set(names)


def test_every_class_describes_a_control_below_another():
    win = uia.WindowControl(Name="x")
    for name in native().desktop.control_type_names():
        below = getattr(win, name)(Name="y")
        assert type(below) is getattr(uia, name)
        assert below.searchFromControl is win


@pytest.mark.parametrize("name, code", [
    ("VK_LBUTTON", 0x01), ("VK_RBUTTON", 0x02), ("VK_MBUTTON", 0x04), ("VK_BACK", 0x08),
    ("VK_TAB", 0x09), ("VK_RETURN", 0x0D), ("VK_SHIFT", 0x10), ("VK_CONTROL", 0x11),
    ("VK_MENU", 0x12), ("VK_ESCAPE", 0x1B), ("VK_SPACE", 0x20), ("VK_PRIOR", 0x21),
    ("VK_DOWN", 0x28), ("VK_SNAPSHOT", 0x2C), ("VK_DELETE", 0x2E), ("VK_0", 0x30), ("VK_9", 0x39),
    ("VK_A", 0x41), ("VK_Z", 0x5A), ("VK_LWIN", 0x5B), ("VK_APPS", 0x5D), ("VK_NUMPAD0", 0x60),
    ("VK_NUMPAD9", 0x69), ("VK_MULTIPLY", 0x6A), ("VK_DIVIDE", 0x6F), ("VK_F1", 0x70),
    ("VK_F12", 0x7B), ("VK_F24", 0x87), ("VK_NUMLOCK", 0x90), ("VK_LSHIFT", 0xA0),
    ("VK_RMENU", 0xA5), ("VK_VOLUME_MUTE", 0xAD), ("VK_MEDIA_PLAY_PAUSE", 0xB3),
    ("VK_OEM_1", 0xBA), ("VK_OEM_PLUS", 0xBB), ("VK_OEM_2", 0xBF), ("VK_OEM_3", 0xC0),
    ("VK_OEM_4", 0xDB), ("VK_OEM_7", 0xDE), ("VK_OEM_102", 0xE2), ("VK_PACKET", 0xE7),
    ("VK_OEM_CLEAR", 0xFE),
])
def test_key_codes(name, code):
    assert getattr(uia.Keys, name) == code


def test_key_codes_are_distinct_but_for_the_ime_aliases():
    by_code = {}
    for name, code in vars(uia.Keys).items():
        if name.startswith("VK_"):
            by_code.setdefault(code, []).append(name)
    shared = {code: names for code, names in by_code.items() if len(names) > 1}
    assert shared == {0x15: ["VK_KANA", "VK_HANGUEL", "VK_HANGUL"], 0x19: ["VK_HANJA", "VK_KANJI"]}


@pytest.mark.parametrize("name, value", [
    ("BoundingRectangleProperty", 30001), ("ProcessIdProperty", 30002),
    ("ControlTypeProperty", 30003), ("NameProperty", 30005), ("IsEnabledProperty", 30010),
    ("AutomationIdProperty", 30011), ("ClassNameProperty", 30012),
    ("NativeWindowHandleProperty", 30020), ("ValueValueProperty", 30045),
    ("ToggleToggleStateProperty", 30086), ("LegacyIAccessibleValueProperty", 30093),
    ("FullDescriptionProperty", 30159),
])
def test_property_ids(name, value):
    assert getattr(uia.PropertyId, name) == value


def test_rect_arithmetic():
    rect = uia.Rect(10, 20, 110, 70)
    assert (rect.width(), rect.height(), rect.xcenter(), rect.ycenter()) == (100, 50, 60, 45)
    assert rect.contains(10, 20) and not rect.contains(110, 70)
    assert uia.Rect(5, 5, 5, 9).isempty()
    assert rect == uia.Rect(10, 20, 110, 70) != uia.Rect(10, 20, 110, 71)
