"""LibreOffice Writer's own menus, as a desktop user opens them (its GTK 3
windows): its menu bar lies in a scroll pane and a viewport of the bar's
height, and the items of an open menu show below them, in popup windows of
their own. One office serves every case."""
import contextlib
import time

import pytest

from desktop_programs import Office
from form_app_helpers import wait_until
from qvrpa import uiautomation as uia

pytestmark = pytest.mark.skipif(
    not Office.installed("writer"),
    reason="LibreOffice Writer's own windows need libreoffice-writer and libreoffice-gtk3 (a headless office "
           "shows none)")

QUICK = {"delayBefore": 0, "delayAfter": 0}


def placed(find, timeout):
    """The element that find() answers, once the office has placed it (it lays its menus out after it shows
    them, and may be too busy to answer at once); None when it has not within the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            item = find()
            if item.Exists(0) and item.BoundingRectangle.width() > 0:
                return item
        except (LookupError, TimeoutError):
            pass  # a window without its tree yet, or an office too busy to answer
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


@contextlib.contextmanager
def format_dialog(qv, window, item, shows):
    """The dialog that the item `item` of the Format menu of the office's `window` opens, opened with the pointer as
    a person does, once shows(dialog) is placed; closed by its Cancel at the end."""
    menu = placed(lambda: window.MenuBarControl().MenuItemControl(searchDepth=1, Name="Format"), 30)
    assert menu is not None, "no Format menu"
    qv.WinMouse.Action(menu, **QUICK)
    entry = placed(lambda: menu.MenuItemControl(searchDepth=1, Name=item), 20)
    assert entry is not None, "no %s in the Format menu" % item
    qv.WinMouse.Action(entry, **QUICK)
    dialog = uia.WindowControl(searchDepth=1, Name=item.rstrip("."))
    assert placed(lambda: shows(dialog), 60) is not None, \
        [window.Name for window in uia.GetRootControl().GetChildren()]
    try:
        yield dialog
    finally:
        qv.WinMouse.Action(dialog.ButtonControl(Name="Cancel"), **QUICK)
        assert wait_until(lambda: not dialog.Exists(0), 20)


def menu_bar_item(name, timeout):
    return placed(lambda: uia.WindowControl(searchDepth=1, SubName="LibreOffice Writer").MenuBarControl()
                  .MenuItemControl(searchDepth=1, Name=name), timeout)


@pytest.fixture(scope="module")
def writer():
    office = Office("writer")
    try:
        assert menu_bar_item("Format", 180) is not None, "no Writer window with its menu bar"
        yield
    finally:
        office.close()


@pytest.mark.parametrize("path, dialog, close", [
    (("Format", "Character..."), "Character", "Cancel"),
    (("Format", "Paragraph..."), "Paragraph", "Cancel"),
    # A submenu: its popup lies beside the menu's, over it by a few pixels.
    (("Insert", "Field", "More Fields..."), "Fields", "Close"),
])
def test_real_clicks_through_the_menus_open_the_dialog(qv, writer, path, dialog, close):
    item = menu_bar_item(path[0], 30)
    assert item is not None, path[0]
    for name in path[1:]:
        qv.WinMouse.Action(item, **QUICK)
        menu = item
        item = placed(lambda: menu.MenuItemControl(searchDepth=1, Name=name), 20)
        assert item is not None, name
    qv.WinMouse.Action(item, **QUICK)
    opened = uia.WindowControl(searchDepth=1, Name=dialog)
    assert opened.Exists(20), [window.Name for window in uia.GetRootControl().GetChildren()]
    qv.WinMouse.Action(opened.ButtonControl(Name=close), **QUICK)
    assert wait_until(lambda: not opened.Exists(0), 20)
