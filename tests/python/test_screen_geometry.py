"""Where real pointer input lands. Scaled screens: GTK 3 with GDK_SCALE and
Qt 5 with QT_SCALE_FACTOR count in their own logical pixels, the screen's
divided by the scale, and report their elements so; rectangles, and the real
clicks placed by them, must be in the screen's pixels: the program's own
allocation times the scale, counted from the X window that shows it
(tests/apps/placement_app.py). A point off the screen is refused before the
pointer moves, since X would take it to another pixel; an item of a list
scrolled out of its view, above, below or beside it, is scrolled into it
first (and refused with the view put back where nothing shows it); and a
program on the display's second screen is clicked on that screen."""
import os
import queue
import subprocess
import threading
import uuid

import json

import numpy as np
import pytest
from Xlib import X, display

from conftest import PYTHON, REPO, end_app, run_python, x_server
from form_app_helpers import wait_until, xview  # noqa: F401
from image_helpers import save_png
from qvrpa import uiautomation as uia
from qvrpa._engine import native
from window_manager_helpers import mutter

APP = os.path.join(REPO, "tests", "apps", "placement_app.py")
LIST_APP = os.path.join(REPO, "tests", "apps", "list_app.py")
QUICK = {"delayBefore": 0, "delayAfter": 0}
SCALE = 2
SCALED = {"GTK 3": ("gtk", {"GDK_SCALE": str(SCALE)}), "Qt 5": ("qt", {"QT_SCALE_FACTOR": str(SCALE)})}


class PlacementApp:
    def __init__(self, toolkit, env=None):
        self.title = "placement " + uuid.uuid4().hex[:8]
        # An odd corner, so that the program's rounding to its own pixels shows.
        self.process = subprocess.Popen([PYTHON, APP, "--toolkit", toolkit, "--title", self.title,
                                         "--x", "101", "--y", "67"],
                                        stdout=subprocess.PIPE, text=True, env=dict(os.environ, **(env or {})))
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.button_place = self.said("button")
        self.said("ready")
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.split())

    def said(self, word):
        """The numbers of the next line that begins with `word`."""
        while True:
            try:
                line = self.lines.get(timeout=20)
            except queue.Empty:
                raise AssertionError("the program did not say " + word) from None
            if line[0] == word:
                return [int(n) for n in line[1:]]

    def close(self):
        end_app(self.process)


@pytest.fixture(params=list(SCALED))
def app(request):
    program = PlacementApp(*SCALED[request.param])
    yield program
    program.close()


def screen_rect(qv, control):
    r = qv.WinElement.GetRect(control, "screen", **QUICK)
    return r["x"], r["y"], r["width"], r["height"]


def scaled(origin, place):
    """Where the program's own place (x, y, width, height) inside an X window at `origin` lies on the screen."""
    x, y, width, height = place
    return origin[0] + x * SCALE, origin[1] + y * SCALE, width * SCALE, height * SCALE


def near(rect, expected):
    return all(abs(a - b) <= 1 for a, b in zip(rect, expected))


def test_rectangles_and_real_clicks_of_elements_are_in_the_screens_pixels(qv, app, xview):
    button = app.window.ButtonControl(Name="Press me")
    assert button.Exists(10)
    client = xview.client_rect(app.window.NativeWindowHandle)
    rect = screen_rect(qv, button)
    assert near(rect, scaled(client[:2], app.button_place)), (rect, client, app.button_place)
    qv.WinMouse.Action(button, **QUICK)
    assert app.said("clicked") == []

    qv.WinMouse.Action(app.window.MenuItemControl(Name="File"), **QUICK)
    item = app.window.MenuItemControl(Name="Open")
    place = app.said("item")
    rect = screen_rect(qv, item)
    menus = xview.popup_rects(app.process.pid)
    assert any(near(rect, scaled(menu[:2], place)) for menu in menus), (rect, menus, place)
    qv.WinMouse.Action(item, **QUICK)
    assert app.said("open") == []

    # The window's place is read anew by each command: a widget of a window
    # moved since the last is where the window went.
    before = screen_rect(qv, button)
    frame = xview.frame_rect(app.window.NativeWindowHandle)
    qv.Window.Move(app.window, frame[0] + 60, frame[1] + 40)
    moved = (before[0] + 60, before[1] + 40) + before[2:]
    assert wait_until(lambda: near(screen_rect(qv, button), moved), 3), (screen_rect(qv, button), moved)


# The pixel inside each corner: a corner's own point lies a pixel past the element on its right and bottom sides.
CORNERS = {"topLeft": (0, 0), "topRight": (-1, 0), "bottomLeft": (0, -1), "bottomRight": (-1, -1)}


@pytest.mark.parametrize("manager", ["openbox", "mutter"])
def test_a_scaled_window_at_an_odd_place_has_its_button_pressed_at_each_corner(qv, xview, manager):
    """GTK 3 counts its widgets from its client area's corner divided by the scale, rounded down: at an odd place
    they lie a pixel past where its logical screen coordinates times the scale put them."""
    other = mutter() if manager == "mutter" else None
    app = PlacementApp(*SCALED["GTK 3"])
    try:
        button = app.window.ButtonControl(Name="Press me")
        assert button.Exists(10)
        handle = app.window.NativeWindowHandle
        client, frame = xview.client_rect(handle), xview.frame_rect(handle)
        qv.Window.Move(app.window, frame[0] + 1 - client[0] % 2, frame[1] + 1 - client[1] % 2)
        assert wait_until(lambda: all(n % 2 for n in xview.client_rect(handle)[:2])), xview.client_rect(handle)
        client = xview.client_rect(handle)
        assert screen_rect(qv, button) == scaled(client[:2], app.button_place), client
        for corner, (dx, dy) in CORNERS.items():
            qv.WinMouse.Action(button, cursorPosition=corner, cursorOffsetX=dx, cursorOffsetY=dy, **QUICK)
            assert app.said("clicked") == [], corner
    finally:
        app.close()
        if other:
            other.close()


def test_an_item_of_a_menu_popped_up_on_its_own_is_placed_and_clicked_in_its_window(qv, xview):
    # GTK 3 lists such a menu as a top-level window of its own, which no
    # window of the window manager shows: its popup window tells its scale.
    app = PlacementApp(*SCALED["GTK 3"])
    try:
        qv.WinMouse.Action(app.window.ButtonControl(Name="Press me"), button="right", **QUICK)
        place = app.said("second")
        item = uia.MenuItemControl(Name="Second item")
        assert item.Exists(10)
        rect = screen_rect(qv, item)
        menus = xview.popup_rects(app.process.pid)
        assert any(near(rect, scaled(menu[:2], place)) for menu in menus), (rect, menus, place)
        menu = item.GetTopLevelControl().BoundingRectangle
        assert (menu.left, menu.top, menu.width(), menu.height()) in menus
        qv.WinMouse.Action('MenuItemControl(Name="Second item")', **QUICK)
        assert app.said("second") == []
    finally:
        app.close()


# --- points off the screen --------------------------------------------------------

@pytest.fixture(scope="module")
def hidden_icons():
    """tests/apps/list_app.py with its icon view hidden: GTK places the view
    nowhere and its items near the least number an int holds."""
    title = "hidden icons " + uuid.uuid4().hex[:8]
    process = subprocess.Popen([PYTHON, LIST_APP, "--title", title, "--hide-icons"], stdout=subprocess.PIPE,
                               text=True)
    assert process.stdout.readline().strip() == "ready"
    window = uia.WindowControl(searchDepth=1, Name=title)
    assert window.Exists(10)
    yield window
    end_app(process)


def template_of(control, xview, folder):
    r = control.BoundingRectangle
    pixels = np.array(xview.grab(r.left, r.top, r.width(), r.height()), dtype=np.uint8)[:, :, ::-1]
    return save_png(folder / "template.png", pixels)


OFF_SCREEN = {
    "a click on an item placed near the least int": (
        lambda qv, w, t: qv.WinMouse.Action(w.Control(AutomationId="icons").GetChildren()[0], **QUICK),
        "whose rectangle is (-21474836"),
    "a hover on it": (
        lambda qv, w, t: qv.WinMouse.Hover(w.Control(AutomationId="icons").GetChildren()[0], **QUICK),
        "whose rectangle is (-21474836"),
    "a click on the view GTK places nowhere": (
        lambda qv, w, t: qv.WinMouse.Action(w.Control(AutomationId="icons"), **QUICK),
        "placed nowhere"),
    "a click by element past the screen's edge": (
        lambda qv, w, t: qv.WinMouse.Action(w.EditControl(AutomationId="entry"), cursorOffsetX=5000, **QUICK),
        "EditControl"),
    "an image click past the screen's edge": (
        lambda qv, w, t: qv.Image.Click(t(w.EditControl(AutomationId="entry")), w.EditControl(AutomationId="entry"),
                                        cursorOffsetY=-3000, **QUICK),
        "EditControl"),
    "a click at a screen point": (lambda qv, w, t: uia.Click(70000, 10, waitTime=0), "(70000, 10)"),
    # X carries coordinates in 16 bits: 65536 more than a point of the window is that point to the server.
    "a click by element where X's coordinates wrap": (
        lambda qv, w, t: qv.WinMouse.Action(w.EditControl(AutomationId="entry"), cursorOffsetX=65536, **QUICK),
        "EditControl"),
    "an image click where they wrap": (
        lambda qv, w, t: qv.Image.Click(t(w.EditControl(AutomationId="entry")), w.EditControl(AutomationId="entry"),
                                        cursorOffsetX=65536, **QUICK),
        "EditControl"),
    "a move where they wrap": (
        lambda qv, w, t: qv.WinMouse.Move(65536 + w.BoundingRectangle.xcenter(), w.BoundingRectangle.ycenter(),
                                          **QUICK),
        "lies off the screen"),
    "the web commands' check of a page point where they wrap": (
        lambda qv, w, t: native().input.require_window_landing(
            w.NativeWindowHandle, 65536 + w.BoundingRectangle.xcenter(), w.BoundingRectangle.ycenter()),
        "lies off the screen"),
    "a drag to a screen point": (lambda qv, w, t: uia.DragDrop(10, 10, 10, -5, waitTime=0), "(10, -5)"),
    "an absolute mouse_event": (
        lambda qv, w, t: uia.mouse_event(uia.MouseEventFlag.Move | uia.MouseEventFlag.Absolute
                                         | uia.MouseEventFlag.LeftDown | uia.MouseEventFlag.LeftUp, 70000, 100),
        "(70000, 100 of 0..65535)"),
}


@pytest.mark.parametrize("case", list(OFF_SCREEN))
def test_a_point_off_the_screen_is_refused_before_the_pointer_moves(qv, hidden_icons, xview, tmp_path, case):
    command, named = OFF_SCREEN[case]
    uia.SetCursorPos(7, 9)
    with pytest.raises(ValueError) as raised:
        command(qv, hidden_icons, lambda control: template_of(control, xview, tmp_path))
    assert named in str(raised.value)
    pointer = xview.root.query_pointer()
    assert (pointer.root_x, pointer.root_y, pointer.mask & 0x1F00) == (7, 9, 0)


# X carries a window's place and size in 16 bits: past them the server would
# get the value cut, and the window would go where nobody asked.
UNCARRIED = {
    "a move past the last x": (lambda qv, w: qv.Window.Move(w, 40000, 10), "x 40000"),
    "a move past the last y": (lambda qv, w: qv.Window.Move(w, 10, 65546), "y 65546"),
    "a move through the transform pattern": (
        lambda qv, w: w.GetTransformPattern().Move(-40000, 10, waitTime=0), "x -40000"),
    "a width past the last": (lambda qv, w: qv.Window.SetSize(w, 70000, 300), "width 70000"),
    "a height past the last": (lambda qv, w: qv.Window.SetSize(w, 300, 32768), "height 32768"),
}


@pytest.mark.parametrize("case", list(UNCARRIED))
def test_a_window_place_x_cannot_carry_is_refused_before_the_window_moves(qv, hidden_icons, xview, case):
    command, named = UNCARRIED[case]
    before = xview.frame_rect(hidden_icons.NativeWindowHandle)
    with pytest.raises(ValueError) as raised:
        command(qv, hidden_icons)
    assert named in str(raised.value)
    assert xview.frame_rect(hidden_icons.NativeWindowHandle) == before


# --- items scrolled out of their view ------------------------------------------------

ROWS = 300
QT_APP = os.path.join(REPO, "tests", "apps", "qt_form_app.py")
# The program, its view of ROWS more items than it shows, the word it reports
# an activated item of that view with, and an early item of the view.
SCROLLED = {
    "GTK 3 tree view": (LIST_APP, lambda window: window.Control(AutomationId="tree"), "tree", "gamma"),
    "Qt 5 list": (QT_APP, lambda window: window.ListControl(Name="Fruits"), "fruits", "Cherry"),
}


class ScrolledList:
    """A program whose view holds ROWS more items than it shows; the items it
    reports activated (by a double click) are collected as they come."""

    def __init__(self, program, view, word, args=()):
        title = "scrolled " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, program, "--title", title, "--rows", str(ROWS)] + list(args),
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.activated = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        self.view = view(window)
        self.word = word

    def _read(self):
        for line in self.process.stdout:
            self.activated.put(line.strip())

    def item(self, name):
        return next(c for c in self.view.GetChildren() if c.Name == name)

    def double_click(self, qv, name):
        """Double-clicks the item by WinMouse.Action; True once the program activated that item."""
        while not self.activated.empty():
            self.activated.get()
        qv.WinMouse.Action(self.item(name), clickType="dblclick", **QUICK)
        try:
            return self.activated.get(timeout=5) == "activated %s %s" % (self.word, name)
        except queue.Empty:
            return False


@pytest.fixture(scope="module", params=list(SCROLLED))
def scrolled(request):
    program, view, word, early = SCROLLED[request.param]
    shown = ScrolledList(program, view, word)
    shown.early = early
    yield shown
    end_app(shown.process)


def off_screen(rect):
    """Placed nowhere (GTK 3 places the rows it does not show so), or off the screen."""
    width, height = uia.GetScreenSize()
    return rect.width() == 0 or rect.bottom <= 0 or rect.top >= height


def test_an_item_scrolled_out_of_its_view_is_scrolled_into_it_and_clicked(qv, scrolled):
    # Down the list, then back up to an item that now lies above the view.
    for name in ("row%04d" % (ROWS - 20), scrolled.early):
        assert off_screen(scrolled.item(name).BoundingRectangle)
        assert scrolled.double_click(qv, name), name
    # An item on the screen is clicked where it is: the view does not move.
    neighbour = scrolled.item("row0000")
    before = neighbour.BoundingRectangle
    assert not off_screen(before)
    assert scrolled.double_click(qv, "row0000")
    assert neighbour.BoundingRectangle == before


@pytest.mark.parametrize("scrolled", ["Qt 5 list"], indirect=True)
def test_an_item_no_scroll_shows_is_refused_with_the_view_and_pointer_put_back(qv, scrolled):
    shown = scrolled.item(scrolled.early)
    before = shown.BoundingRectangle
    uia.SetCursorPos(7, 9)
    with pytest.raises(ValueError) as raised:
        qv.WinMouse.Action(scrolled.item("Hidden"), **QUICK)
    assert '"Hidden"' in str(raised.value) and "placed nowhere" in str(raised.value)
    assert uia.GetCursorPos() == (7, 9)
    assert shown.BoundingRectangle == before


def test_a_cell_beside_a_wide_gtk_tree_view_is_scrolled_to_sideways_and_clicked(qv):
    # Twelve columns more, far wider together than the view: GTK 3 places the cells that it does not show nowhere.
    wide = ScrolledList(LIST_APP, SCROLLED["GTK 3 tree view"][1], "tree", ["--columns", "12"])
    try:
        # Right of the view in a row it shows, right and below, back left and above, then in the middle.
        for name in ("alpha/c11", "row%04d/c11" % (ROWS - 20), "beta", "row0150/c05"):
            assert wide.item(name).BoundingRectangle.width() == 0, name
            assert wide.double_click(qv, name), name
    finally:
        end_app(wide.process)


# --- a second screen ----------------------------------------------------------------

@pytest.fixture
def second_screen():
    """A display of the test's own with two screens: its name, for the screen 0."""
    with x_server("800x600x24", "1024x768x24") as name:
        yield name


ROBOT = """
from qvrpa.qvworker import WinMouse
from qvrpa import uiautomation as uia
WinMouse.Action(uia.WindowControl(searchDepth=1, Name=%r).ButtonControl(Name="Press me"), delayBefore=0,
                delayAfter=0)
"""


def test_an_element_on_the_second_screen_is_clicked_on_its_screen(second_screen, tmp_path):
    app = PlacementApp("gtk", {"DISPLAY": second_screen + ".1"})
    try:
        done = run_python(ROBOT % app.title, tmp_path, tmp_path, env={"DISPLAY": second_screen})
        assert done.returncode == 0, done.stderr
        assert app.said("clicked") == []
    finally:
        app.close()


# With a window manager on each screen: the window of a program on the second
# screen is found with its own X window, read, moved, sized, activated and
# clicked on that screen, as a second client of the display sees it there.
MANAGED_ROBOT = """
import json, sys
from qvrpa.qvworker import Image, Window, WinMouse
from qvrpa import uiautomation as uia
target = "WindowControl(searchDepth=1, Name=%r)"
window = uia.WindowControl(searchDepth=1, Name=%r)
button = window.ButtonControl(Name="Press me")
quick = {"delayBefore": 0, "delayAfter": 0}
out = {"handle": window.NativeWindowHandle,
       "colour": Image.GetColor(button, setForeground=False, beginPosition="topLeft", positionOffsetX=3,
                                positionOffsetY=3, delayBefore=0)}
WinMouse.Action(button, simulateType="message", **quick)
print("message click", flush=True)
sys.stdin.readline()
Image.Click(%r, button, **quick)
print("image click", flush=True)
sys.stdin.readline()
WinMouse.Action(button, button="right", **quick)
print("context menu", flush=True)
sys.stdin.readline()
WinMouse.Action(uia.MenuItemControl(Name="Second item"), **quick)
print("menu item", flush=True)
sys.stdin.readline()
Window.Move(target, 50, 60)
Window.SetSize(target, 500, 420)
out["active"] = Window.SetActive(target)
out["maximised"] = Window.Show(target, "max")
out["restored"] = Window.Show(target, "restore")
print(json.dumps(out), flush=True)
"""


def test_a_window_on_the_second_screen_is_found_read_moved_and_clicked_there(tmp_path):
    with x_server("800x600x24", "1024x768x24", window_managers=True) as name:
        app = PlacementApp("gtk", {"DISPLAY": name + ".1"})
        view = display.Display(name)
        try:
            screen = view.screen(1).root
            xid = [w for w in screen.get_full_property(view.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType).value
                   if view.create_resource_object("window", w).get_wm_name() == app.title][0]
            client = view.create_resource_object("window", xid)
            origin = client.translate_coords(screen, 0, 0)
            left, top, width, height = app.button_place
            left, top = left - origin.x, top - origin.y
            shown = screen.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF).data
            pixels = np.frombuffer(shown, dtype=np.uint8).reshape(height, width, 4)
            template = str(tmp_path / "button.png")
            save_png(template, pixels[height // 4:height * 3 // 4, width // 4:width * 3 // 4, :3])
            robot = subprocess.Popen([PYTHON, "-c", MANAGED_ROBOT % (app.title, app.title, template)],
                                     cwd=str(tmp_path), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     env=dict(os.environ, DISPLAY=name, PYTHONPATH=os.path.join(REPO, "python"),
                                              XDG_RUNTIME_DIR=str(tmp_path)))
            try:
                # Each step, and what the program says of it: its context menu's popup opens on the second
                # screen as well, and its item is chosen there.
                for step, word in (("message click", "clicked"), ("image click", "clicked"),
                                   ("context menu", "second"), ("menu item", "second")):
                    assert robot.stdout.readline().strip() == step, robot.stderr.read()
                    said = app.said(word)
                    assert step == "context menu" or said == [], step
                    robot.stdin.write("\n")
                    robot.stdin.flush()
                out = json.loads(robot.stdout.readline())
                assert robot.wait(60) == 0, robot.stderr.read()
            finally:
                if robot.poll() is None:
                    robot.kill()
            assert out["handle"] == xid
            blue, green, red = pixels[3, 3, :3]
            assert out["colour"] == "%02X%02X%02X" % (red, green, blue)
            frame = client
            while frame.query_tree().parent.id != screen.id:
                frame = frame.query_tree().parent
            geometry = frame.get_geometry()
            assert (geometry.x, geometry.y, geometry.width, geometry.height) == (50, 60, 500, 420)
            assert out == dict(out, active=True, maximised=True, restored=True)
        finally:
            view.close()
            app.close()
