"""Real double clicks as the programs of the desktop take them: they open the
items of GTK list and icon views (a GTK 2 file manager, whose toolkit counts
a double click within 250 ms; GTK 3 views and file chooser, 400 ms) and of a
Qt list whose items lie below its short view, over other widgets, and still
select a word in an entry."""
import os
import subprocess
import threading
import uuid

import pytest

from conftest import PYTHON, REPO, end_app
from qvrpa import uiautomation as uia
from uia_helpers import wait_until

LIST_APP = os.path.join(REPO, "tests", "apps", "list_app.py")
QT_FORM_APP = os.path.join(REPO, "tests", "apps", "qt_form_app.py")
QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def WinMouse(qv):
    return qv.WinMouse


def named(root, name, depth=14):
    """The first element under `root` with that name, searched breadth first."""
    level = [root]
    for _ in range(depth):
        following = []
        for element in level:
            for child in element.GetChildren():
                if child.Name == name:
                    return child
                following.append(child)
        level = following
    return None


def top_level_names():
    return [w.Name for w in uia.GetRootControl().GetChildren()]


@pytest.fixture
def folder(tmp_path):
    """A folder holding the folder "inner", itself holding "deep"."""
    (tmp_path / "inner" / "deep").mkdir(parents=True)
    (tmp_path / "other").mkdir()
    return tmp_path


@pytest.fixture
def file_manager(folder):
    """Its detailed list view, whose rows have the files' names."""
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "pcmanfm", "default")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "pcmanfm.conf"), "w") as f:
        f.write("[ui]\nview_mode=list\n")
    process = subprocess.Popen(["pcmanfm", str(folder)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = uia.WindowControl(searchDepth=1, Name=folder.name)
    try:
        assert window.Exists(20), "the file manager did not show its window"
        assert wait_until(lambda: named(window, "inner") is not None, 10)
        yield window
    finally:
        process.kill()
        process.wait()


@pytest.mark.parametrize("how", ["Action", "Click"])
def test_a_double_click_opens_a_folder_of_a_gtk2_file_manager(WinMouse, file_manager, how):
    item = named(file_manager, "inner")
    if how == "Action":
        WinMouse.Action(item, clickType="dblclick", **QUICK)
    else:
        r = item.BoundingRectangle
        WinMouse.Move(r.xcenter(), r.ycenter(), **QUICK)
        WinMouse.Click(clickType="dblclick", **QUICK)
    assert wait_until(lambda: "inner" in top_level_names(), 5), top_level_names()


class ListApp:
    """tests/apps/list_app.py; the items it reports activated are collected as they come."""

    def __init__(self):
        title = "list " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, LIST_APP, "--title", title], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.activated = []
        threading.Thread(target=self._read, daemon=True).start()
        self.window = uia.WindowControl(searchDepth=1, Name=title)
        assert self.window.Exists(10)

    def _read(self):
        for line in self.process.stdout:
            self.activated.append(line.strip())

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


@pytest.fixture(scope="module")
def list_app():
    app = ListApp()
    yield app
    app.close()


@pytest.mark.parametrize("view, index, item", [("tree", 2, "beta"), ("icons", 2, "gamma")])
def test_a_double_click_activates_an_item_of_a_gtk3_view(WinMouse, list_app, view, index, item):
    """The tree's rows are its children after the header; the icon view's
    items, which have no names, its children in order."""
    element = list_app.window.Control(AutomationId=view).GetChildren()[index]
    list_app.activated.clear()
    WinMouse.Action(element, clickType="dblclick", **QUICK)
    assert wait_until(lambda: "activated %s %s" % (view, item) in list_app.activated, 5), list_app.activated


def test_a_double_click_still_selects_a_word_in_an_entry(WinMouse, list_app):
    entry = list_app.window.EditControl(AutomationId="entry")
    entry.GetValuePattern().SetValue("first second third")
    r = entry.BoundingRectangle
    # "second" starts after "first ": about a third of the way in, for the entry's font.
    WinMouse.Action(entry, clickType="dblclick", cursorPosition="topLeft", cursorOffsetX=60,
                    cursorOffsetY=r.height() // 2, **QUICK)
    uia.SendKeys("X", waitTime=0)
    assert wait_until(lambda: entry.GetValuePattern().Value == "first X third"), entry.GetValuePattern().Value


def test_a_double_click_opens_a_folder_in_a_gtk3_file_chooser(WinMouse, folder):
    title = "choose " + uuid.uuid4().hex[:8]
    process = subprocess.Popen(["zenity", "--file-selection", "--title=" + title, "--filename=%s/" % folder],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        dialog = uia.WindowControl(searchDepth=1, Name=title)
        assert dialog.Exists(20)
        assert wait_until(lambda: named(dialog, "inner") is not None, 10)
        WinMouse.Action(named(dialog, "inner"), clickType="dblclick", **QUICK)
        assert wait_until(lambda: named(dialog, "deep") is not None, 5), "the chooser did not open the folder"
    finally:
        process.kill()
        process.wait()
        process.stdout.close()


@pytest.fixture
def qt_rows():
    """tests/apps/qt_form_app.py with 40 more rows in its first list than its short view shows; the lines it
    prints as they come."""
    title = "qt rows " + uuid.uuid4().hex[:8]
    process = subprocess.Popen([PYTHON, QT_FORM_APP, "--title", title, "--rows", "40"], stdout=subprocess.PIPE,
                               text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        lines = []
        threading.Thread(target=lambda: lines.extend(line.strip() for line in process.stdout), daemon=True).start()
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        yield window, lines
    finally:
        end_app(process)


def selected(view):
    return [item.Name for item in view.GetChildren() if item.GetSelectionItemPattern().IsSelected]


def test_a_double_click_on_a_row_below_a_qt_view_scrolls_it_in_and_opens_only_it(WinMouse, qt_rows):
    """Qt places the rows below its view where they would lie, on the screen over the widgets that follow:
    the tags list, the Apply button."""
    window, lines = qt_rows
    fruits, tags = window.ListControl(Name="Fruits"), window.ListControl(Name="Tags")
    apply_rect = window.ButtonControl(Name="Apply").BoundingRectangle
    tags_before = selected(tags)
    rows = fruits.GetChildren()
    below = [next(r for r in rows if tags.BoundingRectangle.contains(r.BoundingRectangle.xcenter(),
                                                                      r.BoundingRectangle.ycenter())),
             next(r for r in rows if apply_rect.contains(r.BoundingRectangle.xcenter(),
                                                         r.BoundingRectangle.ycenter()))]
    for row in below:
        name = row.Name
        WinMouse.Action(row, clickType="dblclick", **QUICK)
        assert wait_until(lambda: "activated fruits " + name in lines, 5), lines
    assert "clicked" not in lines
    assert selected(tags) == tags_before
