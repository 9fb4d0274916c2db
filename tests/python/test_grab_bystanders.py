"""Windows that show while a program's menu is open and hold no grab of their
own: the input-only window that GNOME's window manager keeps over the whole
screen for as long as it runs (where the program draws its own title bar and
has no frame of the window manager's), a notification shown over the menu,
and the small input-only window that a program maps where the pointer rests
to hide it. The menu's program holds the pointer and the keyboard grabbed:
a press on the menu's item and keys at the focus reach it, as a person's
do, and choose the item: under openbox, GNOME's, Xfce's and a tiling window
manager, and with none."""
import os
import subprocess
import uuid

import pytest
from Xlib import X, display, error

from conftest import PYTHON, REPO, end_app, stop_process
from test_grabbed_pointer import LoggedProgram, held_elsewhere, swing_form
from uia_helpers import wait_until
from window_manager_helpers import ReplacedWindowManager, WindowManagerAway, I3, mutter

QUICK = {"delayBefore": 0, "delayAfter": 0}

# Maps a 3x3 input-only override-redirect window where the pointer is, as a
# program that hides the resting pointer does, and keeps it until it ends.
POINTER_HIDER = """
from Xlib import X, display
d = display.Display()
root = d.screen().root
at = root.query_pointer()
w = root.create_window(at.root_x - 1, at.root_y - 1, 3, 3, 0, 0, X.InputOnly, X.CopyFromParent,
                       override_redirect=True)
w.map()
d.sync()
print("ready", flush=True)
input()
"""


def viewable_with_class(name):
    """Whether a mapped child of the root has the WM_CLASS `name`."""
    d = display.Display()
    try:
        for w in d.screen().root.query_tree().children:
            try:
                wm_class = w.get_wm_class()
                if wm_class and wm_class[1] == name and w.get_attributes().map_state == X.IsViewable:
                    return True
            except error.XError:
                pass  # gone meanwhile
        return False
    finally:
        d.close()


class Notification:
    """dunst, showing a notification that stays for a minute."""

    def __init__(self):
        self.daemon = subprocess.Popen(["dunst"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["notify-send", "-t", "60000", "Over the menu", "a notification"], check=True, timeout=60)
        assert wait_until(lambda: viewable_with_class("Dunst"), 30), "dunst showed no notification"

    def close(self):
        stop_process(self.daemon)


class PointerHider:
    def __init__(self):
        self.process = subprocess.Popen([PYTHON, "-c", POINTER_HIDER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def close(self):
        end_app(self.process)


class Nothing:
    def close(self):
        pass


class Openbox:
    def close(self):
        pass


WINDOW_MANAGERS = {
    "openbox": Openbox,
    "mutter": mutter,
    "xfwm4": lambda: ReplacedWindowManager(["xfwm4"], "Xfwm4"),
    "i3": I3,
    "no window manager": WindowManagerAway,
}
# What shows over the menu once it is open.
BYSTANDERS = {"none": Nothing, "a notification": Notification, "a small input-only window": PointerHider}
# The program's argv, with a title; GTK's draws its own title bar under mutter, which leaves it unframed.
PROGRAMS = {
    "GTK 3": lambda title, manager, tmp_path: [PYTHON, os.path.join(REPO, "tests", "apps", "sample_app.py"),
                                               "--edit-menu", "--title", title] +
                                              (["--header-bar"] if manager == "mutter" else []),
    "Qt 5": lambda title, manager, tmp_path: [PYTHON, os.path.join(REPO, "tests", "apps", "qt_form_app.py"),
                                              "--menus", "--title", title],
    # Draws its menus inside its own frame.
    "Swing": lambda title, manager, tmp_path: swing_form(tmp_path, title),
}
CASES = [("GTK 3", "mutter", "none"), ("GTK 3", "openbox", "a notification"),
         ("GTK 3", "openbox", "a small input-only window"), ("GTK 3", "mutter", "a notification"),
         ("Qt 5", "openbox", "a notification"), ("Qt 5", "openbox", "a small input-only window"),
         ("GTK 3", "xfwm4", "a notification"), ("Qt 5", "i3", "a small input-only window"),
         ("GTK 3", "no window manager", "a notification"), ("Qt 5", "no window manager", "a small input-only window"),
         ("Swing", "openbox", "a notification"), ("Swing", "mutter", "a notification"), ("Swing", "i3", "none")]


def choose_by_press(qv, program):
    qv.WinMouse.Action(program.window.MenuItemControl(Name="Open"), **QUICK)
    return "chosen Open"


def choose_by_keys(qv, program):
    qv.WinKeyboard.Input("{Down}{Enter}", simulateType="simulate", **QUICK)
    return "chosen Open"


CHOICES = {"a press on the item": choose_by_press, "keys at the focus": choose_by_keys}


@pytest.mark.parametrize("choice", list(CHOICES))
@pytest.mark.parametrize("toolkit, manager, bystander", CASES, ids=["%s, %s, %s" % case for case in CASES])
def test_the_item_of_an_open_menu_is_chosen_whatever_shows_over_it(qv, tmp_path, toolkit, manager, bystander,
                                                                   choice):
    window_manager = WINDOW_MANAGERS[manager]()
    title = "bystanders " + uuid.uuid4().hex[:8]
    program = LoggedProgram(PROGRAMS[toolkit](title, manager, tmp_path), title)
    shown = None
    try:
        qv.WinMouse.Action(program.window.MenuItemControl(Name="File"), **QUICK)
        assert program.said("shown File"), program.lines
        assert wait_until(held_elsewhere, 10), "the menu holds no grab"
        shown = BYSTANDERS[bystander]()
        chosen = CHOICES[choice](qv, program)
        assert program.said(chosen), program.lines
    finally:
        if shown:
            shown.close()
        program.close()
        window_manager.close()
