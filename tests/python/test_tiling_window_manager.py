"""Window moves and resizes under a tiling window manager (i3), which keeps a
tiled window in its tile and places a floating one by its client window
without declaring its frame's sides, and menus of a window tiled into the
screen's corner. The session's openbox gives way to i3 for this module and
comes back after it."""
import os
import shutil
import subprocess
import tempfile
import uuid

import pytest

from form_app_helpers import XView, wait_until
from logged_apps import LoggedApp
from qvrpa import uiautomation as uia
from window_manager_helpers import SessionWindowManager

I3_CONFIG = """# i3 config file (v4)
font pango:monospace 8
for_window [title="^floating "] floating enable
"""


@pytest.fixture(scope="module")
def i3():
    if shutil.which("i3") is None:
        pytest.skip("i3 is not installed")
    view = XView()
    session_wm = SessionWindowManager()
    with tempfile.NamedTemporaryFile("w", suffix=".i3config") as config:
        config.write(I3_CONFIG)
        config.flush()
        wm = subprocess.Popen(["i3", "--replace", "-a", "-c", config.name], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            assert wait_until(lambda: view.window_manager() == "i3"), "i3 did not take over"
            yield
        finally:
            wm.terminate()
            wm.wait()
            try:
                session_wm.start_again()
            finally:
                session_wm.close()
                view.close()


@pytest.fixture
def xlogo(i3):
    """A factory: xlogo(prefix) opens a window whose title starts with the prefix."""
    processes = []

    def start(prefix):
        title = prefix + uuid.uuid4().hex[:8]
        processes.append(subprocess.Popen(["/usr/bin/xlogo", "-title", title], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        return window

    yield start
    for process in processes:
        process.kill()
        process.wait()


def as_size(rect):
    return {"height": rect[3], "width": rect[2], "x": rect[0], "y": rect[1]}


def test_a_tiled_window_that_stays_in_its_tile_is_an_error_naming_the_tile(qv, xlogo):
    window = xlogo("tiled ")
    view = XView()
    try:
        tile = view.frame_rect(window.NativeWindowHandle)
        for command, a, b in (("Move", 150, 120), ("SetSize", 700, 500)):
            with pytest.raises(RuntimeError) as caught:
                getattr(qv.Window, command)(window, a, b)
            assert str(as_size(tile)).replace("'", '"') in str(caught.value), command
            assert view.frame_rect(window.NativeWindowHandle) == tile
        assert qv.Window.GetSize(window) == as_size(tile)
    finally:
        view.close()


def test_a_floating_window_lands_where_asked_though_no_frame_sides_are_declared(qv, xlogo):
    window = xlogo("floating ")
    view = XView()
    try:
        for command, a, b, at in (("Move", 300, 200, 0), ("SetSize", 400, 300, 2), ("Move", 150, 120, 0)):
            expected = list(view.frame_rect(window.NativeWindowHandle))
            expected[at:at + 2] = [a, b]
            assert getattr(qv.Window, command)(window, a, b) is None
            assert list(view.frame_rect(window.NativeWindowHandle)) == expected, command
            assert qv.Window.GetSize(window) == as_size(expected), command
    finally:
        view.close()


def test_menu_bar_items_clicked_as_their_menus_open_are_the_ones_chosen(qv, i3):
    """GTK 3 reports i3's frame around a tiled window at 0,0 as its own: its menus are placed as it reports them,
    after typing into a field of the window too."""
    quick = {"delayBefore": 0, "delayAfter": 0}
    app = LoggedApp("sample_app.py", "--edit-menu")
    try:
        qv.WinKeyboard.InputText(app.window.EditControl(AutomationId="name_entry"), "typed", **quick)
        for menu, item in (("File", "Open"), ("Edit", "Copy")):
            qv.WinMouse.Action(app.window.MenuItemControl(Name=menu), **quick)
            qv.WinMouse.Action(app.window.MenuItemControl(Name=item), **quick)
            chosen = []
            assert wait_until(lambda: chosen.extend(app.said()) or "chosen " + item in chosen), (menu, chosen)
            assert [line for line in chosen if line.startswith("chosen")] == ["chosen " + item]
    finally:
        app.close()
