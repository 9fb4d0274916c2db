"""Menus and popovers, which X shows in windows of their own beside the
program's window: GTK 4 popovers (gnome-text-editor's main menu and its text
view's context menu), GTK 3 menus (the sample app's menu bar) and Qt 5 menus
(featherpad's, and okular's, whose Qt counts in pixels of the display's dots
per inch). GTK 4 reports a popover where its parent widget lies and its items
from there; real clicks, rectangles and captures must still land on the item
where the popover shows it."""
import os
import subprocess
import uuid

import numpy as np
import pytest
from Xlib import X, display

from conftest import PYTHON, SAMPLE_APP, SampleApp, run_python, sample_app_alone, x_server
from desktop_programs import NOTE, DesktopProgram, pdf_bytes
from form_app_helpers import wait_until, xview  # noqa: F401
from image_helpers import save_png
from logged_apps import LoggedApp
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture
def editor():
    with DesktopProgram("gnome-text-editor") as program:
        yield program


def shown_item(qv, opener, item):
    """Opens a menu by a real click on `opener` and answers its item once shown."""
    qv.WinMouse.Action(opener, **QUICK)
    assert item.Exists(20), "the menu did not open"
    return item


def test_a_real_click_on_a_main_menu_popover_item_acts(qv, editor):
    save_as = shown_item(qv, editor.window.ButtonControl(Name="Menu"), editor.window.MenuItemControl(Name="Save As…"))
    qv.WinMouse.Action(save_as, **QUICK)
    assert uia.WindowControl(searchDepth=1, Name="Save As").Exists(10), "no Save As dialog"


@pytest.fixture
def viewer():
    with DesktopProgram("okular", files={"three.pdf": pdf_bytes(3)}) as program:
        yield program


def test_real_clicks_on_items_of_a_menu_and_a_list_at_the_displays_own_scale_act(qv, viewer):
    add = shown_item(qv, viewer.window.MenuItemControl(Name="Bookmarks"),
                     viewer.window.MenuItemControl(Name="Add Bookmark"))
    qv.WinMouse.Action(add, **QUICK)
    # The page is bookmarked: the item now takes the bookmark away.
    assert viewer.window.MenuItemControl(Name="Remove Bookmark").Exists(10), "no bookmark was added"
    # The zoom box's list, opened by its arrow.
    zoom = viewer.window.ComboBoxControl()
    qv.WinMouse.Action(zoom, cursorPosition="topRight", cursorOffsetX=-8, cursorOffsetY=8, **QUICK)
    assert zoom.ListItemControl(Name="200%").Exists(10), "the list did not open"
    qv.WinMouse.Action(zoom.ListItemControl(Name="200%"), **QUICK)
    assert wait_until(lambda: qv.WinElement.GetValue(zoom, "auto", **QUICK) == "200%"), \
        qv.WinElement.GetValue(zoom, "auto", **QUICK)


def test_real_clicks_on_context_popover_items_act(qv, editor):
    view = editor.window.EditControl(Name="EditorSourceView")
    # The editor reads its file after its window shows, and keeps the file's
    # last line break to itself.
    text = NOTE.rstrip("\n")
    assert wait_until(lambda: view.GetValuePattern().Value == text), "the file was not read"
    qv.Clipboard.SetText("before")
    # Select All, then Copy: the clipboard holds the text only if both clicks landed.
    for name in ("Select All", "Copy"):
        qv.WinMouse.Action(view, button="right", **QUICK)
        item = editor.window.MenuItemControl(Name=name)
        assert item.Exists(20), "the context menu did not open"
        qv.WinMouse.Action(item, **QUICK)
        # A look that a loaded editor leaves unanswered is looked at again.
        assert item.Disappears(10), "the context menu stayed open"
    assert wait_until(lambda: qv.Clipboard.GetText() == text), \
        "the clipboard holds %r, the editor %r" % (qv.Clipboard.GetText(), view.GetValuePattern().Value)


def test_a_menu_item_of_a_window_in_the_screens_corner_is_pressed_where_it_shows_after_its_page_entry(qv):
    """atril in the screen's corner, where GTK 3's frame lies at 0,0 as a window-relative toolkit's does: First
    Page, its Go menu's item above the last, chosen after a page typed into its page entry."""
    with DesktopProgram("atril", files={"three.pdf": pdf_bytes(3)}) as atril:
        qv.Window.Move(atril.window, 0, 0)
        entry = atril.window.EditControl(Name="page-label-entry")
        qv.WinElement.SetValue(entry, "3", **QUICK)
        qv.WinKeyboard.PressKey(entry, "Enter", **QUICK)
        assert wait_until(lambda: qv.WinElement.GetValue(entry, **QUICK) == "3"), qv.WinElement.GetValue(entry)
        go = atril.window.MenuBarControl(searchDepth=2).MenuItemControl(searchDepth=1, Name="Go")
        qv.WinMouse.Action(go, **QUICK)
        qv.WinMouse.Action(go.MenuItemControl(searchDepth=1, Name="First Page"), **QUICK)
        assert wait_until(lambda: qv.WinElement.GetValue(entry, **QUICK) == "1"), qv.WinElement.GetValue(entry)


class MenuCase:
    """A program, the control that opens one of its menus and an item in it."""

    def __init__(self, start, opener, item):
        self.start, self.opener, self.item = start, opener, item


class GtkApp(SampleApp):
    """The sample app, a GTK 3 window with a menu bar."""

    def __init__(self):
        super().__init__("menus " + uuid.uuid4().hex[:8], x=300, y=200)
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)


MENUS = {
    "GTK 4 popover": MenuCase(lambda: DesktopProgram("gnome-text-editor"), ("ButtonControl", "Menu"),
                              ("MenuItemControl", "Save As…")),
    "GTK 3 menu": MenuCase(GtkApp, ("MenuItemControl", "File"), ("MenuItemControl", "Open")),
    "Qt 5 menu": MenuCase(lambda: DesktopProgram("featherpad"), ("MenuItemControl", "File"),
                          ("MenuItemControl", "Save As")),
    "Qt 5 menu at the display's scale": MenuCase(
        lambda: DesktopProgram("okular", files={"three.pdf": pdf_bytes(3)}), ("MenuItemControl", "Bookmarks"),
        ("MenuItemControl", "Add Bookmark")),
}


@pytest.mark.parametrize("case", list(MENUS))
def test_menu_items_are_placed_and_captured_in_their_menu_window(qv, xview, tmp_path, case):
    menu = MENUS[case]
    program = menu.start()
    try:
        opener = getattr(program.window, menu.opener[0])(Name=menu.opener[1])
        item = shown_item(qv, opener, getattr(program.window, menu.item[0])(Name=menu.item[1]))
        r = qv.WinElement.GetRect(item, "screen", **QUICK)
        rect = (r["x"], r["y"], r["width"], r["height"])
        popups = xview.popup_rects(program.process.pid)
        assert any(inside(rect, popup) for popup in popups), (rect, popups)
        # What the menu's own window holds there is what the screen shows.
        template = save_png(tmp_path / "item.png", np.array(xview.grab(*rect), dtype=np.uint8)[:, :, ::-1])
        assert qv.Image.Exists(template, item, setForeground=False, backgroundPic=True, accuracy=0.95,
                               **QUICK) is True
    finally:
        program.close()


def inside(inner, outer):
    return (outer[0] <= inner[0] and outer[1] <= inner[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


@pytest.mark.parametrize("name", ["featherpad", "kwrite"])
def test_an_item_of_a_closed_qt_menu_is_refused_and_lands_once_its_menu_opened(qv, xview, name):
    """Qt keeps a closed menu's items where they showed last, over the window's own widgets."""
    program = DesktopProgram(name)
    try:
        opener, quit_item = program.window.MenuItemControl(Name="File"), program.window.MenuItemControl(Name="Quit")
        shown_item(qv, opener, quit_item)
        assert wait_until(lambda: xview.popup_rects(program.process.pid)), "the menu did not show"
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        assert wait_until(lambda: not xview.popup_rects(program.process.pid)), "the menu stayed open"
        with pytest.raises(ValueError, match="menu that is not open"):
            qv.WinMouse.Action(quit_item, **QUICK)
        assert program.process.poll() is None, "the closed menu's item acted"
        # Opened by a click just before: the item is pressed once its menu shows it.
        qv.WinMouse.Action(opener, **QUICK)
        qv.WinMouse.Action(quit_item, **QUICK)
        # Its window goes as it acts on Quit; the process may take longer to
        # end on a loaded desktop.
        assert program.window.Disappears(10), "Quit was not acted on"
        program.process.wait(60)
    finally:
        program.close()


def test_an_item_of_a_qt_menu_whose_window_does_not_show_is_not_pressed_on_the_window_under_it(qv, xview):
    """Qt marks an opening menu's items showing before its window is on the screen; until it is, a press at an
    item's point reaches the widget of the main window that lies there. The menu's window taken off the screen
    behind Qt's back holds it in that moment."""
    app = LoggedApp("qt_form_app.py", "--menus")
    try:
        qv.WinMouse.Action(app.window.MenuItemControl(Name="File"), **QUICK)
        assert "shown File" in app.said()
        assert wait_until(lambda: xview.popup_rects(app.process.pid)), "the menu did not show"
        for window in xview.root.query_tree().children:
            attrs = window.get_attributes()
            if attrs.override_redirect and attrs.map_state == X.IsViewable:
                owner = window.get_full_property(xview.display.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
                if owner and owner.value[0] == app.process.pid:
                    window.unmap()
        xview.display.sync()
        with pytest.raises(ValueError, match="shows no window of its own there"):
            qv.WinMouse.Action(app.window.MenuItemControl(Name="Quit"), **QUICK)
        assert app.process.poll() is None
    finally:
        app.close()


# --- presses beside the program's own open menu -----------------------------------------------

class Heard:
    """Every line that a LoggedApp has printed, kept for looks again."""

    def __init__(self, app):
        self.app, self.lines = app, []

    def has(self, line, times=1, seconds=20):
        return wait_until(lambda: self.lines.extend(self.app.said()) or self.lines.count(line) >= times, seconds)


@pytest.fixture
def menus_app():
    """The sample app with its Edit menu, its text view and their words for what they get."""
    app = LoggedApp("sample_app.py", "--edit-menu")
    yield app, Heard(app)
    app.close()


def notes_view(window):
    return window.EditControl(AutomationId="notes_view")


def ok_button(window):
    return window.ButtonControl(AutomationId="ok_button")


# The program's own menu, opened by a real click (the control, its button, the program's word for the menu closing
# where it has one), and a control beside it pressed then, with the program's word for the press.
BESIDE_OWN_MENUS = {
    "its menu bar's menu": ((lambda w: w.MenuItemControl(Name="File"), "left", "hidden File"), notes_view,
                            "pressed view"),
    "its text view's context menu": ((notes_view, "right", None), ok_button, "clicked OK"),
}


@pytest.mark.parametrize("case", list(BESIDE_OWN_MENUS))
def test_a_press_beside_the_programs_own_open_menu_closes_the_menu_first_and_reaches_the_control(qv, xview,
                                                                                                 menus_app, case):
    """GTK's open menu holds the pointer and takes a press anywhere beside it only to close: the press is made
    once Escape has closed the menu, and the control beside it gets it."""
    app, heard = menus_app
    (opener, button, closed), beside, pressed = BESIDE_OWN_MENUS[case]
    qv.WinMouse.Action(opener(app.window), button=button, **QUICK)
    assert wait_until(lambda: xview.popup_rects(app.process.pid), 20), "the menu did not open"
    qv.WinMouse.Action(beside(app.window), **QUICK)
    assert heard.has(pressed), heard.lines
    assert not xview.popup_rects(app.process.pid), "the menu stayed open"
    if closed:
        assert heard.lines.index(closed) < heard.lines.index(pressed), heard.lines


def test_a_picture_of_an_item_of_an_open_menu_is_clicked_where_it_shows(qv, xview, menus_app, tmp_path):
    """The picture of File > Open, captured from the open menu, lies in a popup of the anchor window's program
    when File is open again: it is pressed there, and the program chooses the item."""
    app, heard = menus_app
    opener, item = app.window.MenuItemControl(Name="File"), app.window.MenuItemControl(Name="Open")
    shown_item(qv, opener, item)
    assert wait_until(lambda: xview.popup_rects(app.process.pid)), "the menu shows no window"
    r = qv.WinElement.GetRect(item, "screen", **QUICK)
    picture = save_png(tmp_path / "open.png",
                       np.array(xview.grab(r["x"], r["y"], r["width"], r["height"]), dtype=np.uint8)[:, :, ::-1])
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    assert heard.has("hidden File"), heard.lines
    shown_item(qv, opener, item)
    assert heard.has("shown File", times=2), heard.lines
    qv.Image.Click(str(picture), app.window, searchDelay=3000, **QUICK)
    assert heard.has("chosen Open"), heard.lines


# What a script does with the sample app's File menu open where no window manager runs, and the app's word for it.
WITHOUT_A_WINDOW_MANAGER = {
    "an item of the menu, its window activated first": ('window.MenuItemControl(Name="Open")', "chosen Open"),
    "the text view beside the menu": ('window.EditControl(AutomationId="notes_view")', "pressed view"),
}

MENU_ROBOT = """
from qvrpa import qvworker as qv
from qvrpa import uiautomation as uia
window = uia.WindowControl(searchDepth=1, Name=%r)
assert window.Exists(30), "no window"
qv.WinMouse.Action(window.MenuItemControl(Name="File"), delayBefore=0, delayAfter=0)
assert window.MenuItemControl(Name="Open").Exists(20), "the menu did not open"
qv.WinMouse.Action(%s, delayBefore=0, delayAfter=0)
print("answered done", flush=True)
"""


@pytest.mark.parametrize("case", list(WITHOUT_A_WINDOW_MANAGER))
def test_a_press_with_the_programs_own_menu_open_lands_where_no_window_manager_runs(tmp_path, case):
    """Without a window manager nothing keeps a window below its program's menu: activating it raised it over the
    menu, and the press went to the window, where GTK took it for one outside its menu."""
    target, word = WITHOUT_A_WINDOW_MANAGER[case]
    title = "no manager menus " + uuid.uuid4().hex[:8]
    with sample_app_alone(tmp_path, "--edit-menu", "--title", title) as (name, printed):
        done = run_python(MENU_ROBOT % (title, target), tmp_path, tmp_path, timeout=120, env={"DISPLAY": name})
        assert done.returncode == 0, done.stderr
        assert "answered done" in done.stdout
        assert wait_until(lambda: word in printed(), 20), (printed(), done.stdout, done.stderr)


# Another program's window over a window of the program, as a plain Xlib client maps one where no window manager
# runs; prints "ready" once it is mapped.
COVER = """
import sys, time
from Xlib import X, display
d = display.Display()
w = d.screen().root.create_window(0, 0, 280, 260, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                                  background_pixel=d.screen().black_pixel, event_mask=X.StructureNotifyMask)
w.set_wm_name("cover")
w.map()
while d.next_event().type != X.MapNotify:
    pass
print("ready", flush=True)
time.sleep(600)
"""

OTHER_WINDOW_ROBOT = """
import time
from Xlib import X, display
from qvrpa import qvworker as qv
from qvrpa import uiautomation as uia
target = uia.WindowControl(searchDepth=1, Name=%r)
source = uia.WindowControl(searchDepth=1, Name=%r)
assert target.Exists(30) and source.Exists(30), "no windows"
qv.WinMouse.Action(target.EditControl(), button="right", delayBefore=0, delayAfter=0)
d = display.Display()
def menu_shows():
    return any(w.get_attributes().override_redirect and w.get_attributes().map_state == X.IsViewable
               and w.get_geometry().x >= 0 for w in d.screen().root.query_tree().children)
deadline = time.monotonic() + 20
while not menu_shows():
    assert time.monotonic() < deadline, "the context menu did not open"
    time.sleep(0.05)
print("answered", qv.Window.SetActive(source), flush=True)
"""


def test_activating_another_window_of_a_program_whose_menu_is_open_raises_it_where_no_window_manager_runs(tmp_path):
    """The program's menu, open in one of its windows, belongs to that window alone: its other window, activated
    under another program's, is raised over it, since no window manager does."""
    title = "no manager windows " + uuid.uuid4().hex[:8]
    app_path = os.path.join(os.path.dirname(SAMPLE_APP), "drag_source_app.py")
    with x_server("1024x768x24") as name, open(tmp_path / "app.log", "w+") as log:
        env = dict(os.environ, DISPLAY=name)
        app = subprocess.Popen([PYTHON, app_path, "--title", title], stdout=log, stderr=subprocess.DEVNULL, env=env)
        cover = None
        try:
            assert wait_until(lambda: "ready" in (tmp_path / "app.log").read_text(), 30), "the app did not start"
            cover = subprocess.Popen([PYTHON, "-c", COVER], stdout=subprocess.PIPE, text=True, env=env)
            assert cover.stdout.readline().strip() == "ready"
            done = run_python(OTHER_WINDOW_ROBOT % (title + " target", title + " source"), tmp_path, tmp_path,
                              timeout=120, env={"DISPLAY": name})
            assert done.returncode == 0, done.stderr
            assert done.stdout.split() == ["answered", "True"], done.stdout
            view = display.Display(name)
            try:
                order = [w.get_wm_name() for w in view.screen().root.query_tree().children]
            finally:
                view.close()
            assert order.index(title + " source") > order.index("cover"), order
        finally:
            for process in (app, cover):
                if process:
                    process.kill()
                    process.wait()
