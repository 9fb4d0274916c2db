"""Real presses by element where something lies over the point or keeps the
press from the element: its own program's open list, its tooltips and a
window of its own typed as a tooltip, another program's tooltip, the X
server's screen saver, and a modal dialog of its program that blocks its
window (keys typed there too); on GTK 3 and Qt 5 (tests/apps/cover_app.py, qt_cover_app.py). A
press goes where it reaches the element, or the call raises naming what
covers it, with nothing pressed."""
import os
import queue
import subprocess
import threading
import uuid

import pytest
from Xlib import X, Xatom

from conftest import PROGRAM_START, PYTHON, REPO, end_app
from form_app_helpers import Recorder, wait_until, xview  # noqa: F401
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
APPS = {"GTK 3": "cover_app.py", "Qt 5": "qt_cover_app.py"}


class CoverApp:
    def __init__(self, program, x=100, y=100):
        self.title = "cover " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, os.path.join(REPO, "tests", "apps", program), "--title", self.title,
                                         "--x", str(x), "--y", str(y)], stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.strip()) for line in self.process.stdout],
                         daemon=True).start()
        try:
            assert self.lines.get(timeout=PROGRAM_START) == "ready"
            self.window = uia.WindowControl(searchDepth=1, Name=self.title)
            assert self.window.Exists(PROGRAM_START) and self.button("Tip").Exists(PROGRAM_START), \
                program + " is not on the accessibility bus"
        except BaseException:
            self.close()
            raise

    def button(self, name, window=None):
        return (window or self.window).ButtonControl(Name=name)

    def said(self, wanted, timeout=5):
        """Whether the app prints `wanted` within `timeout` seconds, after whatever it printed before."""
        try:
            while True:
                if self.lines.get(timeout=timeout) == wanted:
                    return True
        except queue.Empty:
            return False

    def nothing_said(self):
        """What the app printed since the last look; nothing, where no click got through."""
        return [self.lines.get() for _ in range(self.lines.qsize())]

    def close(self):
        end_app(self.process)


@pytest.fixture(scope="module", params=list(APPS))
def app(request, qv):
    # Qt exports its elements only where the accessibility switch, which the import turns on, was on at its start.
    program = CoverApp(APPS[request.param])
    yield program
    program.close()


@pytest.fixture
def cover(app, qv):
    app.window.SetActive(waitTime=0.3)
    uia.MoveTo(5, 5, 0, waitTime=0.05)
    app.nothing_said()
    yield app
    uia.SendKeys("{Esc}", waitTime=0.05)


@pytest.fixture(scope="module")
def WinMouse(qv):
    return qv.WinMouse


def middle(control):
    r = control.BoundingRectangle
    return r.xcenter(), r.ycenter()


def top_window_at(xview, x, y):
    """The child of the root that X finds at the point, and its first _NET_WM_WINDOW_TYPE ("" for none)."""
    child = xview.root.translate_coords(xview.root, x, y).child
    if not child:
        return None, ""
    prop = child.get_full_property(xview.display.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM)
    return child, xview.display.get_atom_name(prop.value[0]) if prop and len(prop.value) else ""


def tooltip_at(xview, x, y):
    return top_window_at(xview, x, y)[1] == "_NET_WM_WINDOW_TYPE_TOOLTIP"


def show_tip(WinMouse, app, xview, at_x, over):
    """Hovers the button "Tip" at `at_x` until its tooltip shows over the point `over`. GTK now and then
    shows none for a pointer that comes back soon after a tooltip went: the pointer goes away and comes back."""
    tip = app.button("Tip")
    r = tip.BoundingRectangle
    for _ in range(3):
        WinMouse.Hover(tip, cursorPosition="topLeft", cursorOffsetX=at_x - r.left, cursorOffsetY=r.height() // 2,
                       **QUICK)
        if wait_until(lambda: tooltip_at(xview, *over), 4):
            return
        uia.MoveTo(5, 5, 0, waitTime=0.3)
    raise AssertionError("no tooltip over %s" % (over,))


@pytest.mark.parametrize("clickType, clicks", [("click", 1), ("dblclick", 2)])
def test_a_press_under_its_programs_tooltip_waits_for_the_tooltip_to_go(WinMouse, cover, xview, clickType, clicks):
    under = cover.button("Under")
    for round in range(3):
        # The tooltip opens below the pointer, over the middle of "Under".
        show_tip(WinMouse, cover, xview, middle(under)[0] - 20, middle(under))
        WinMouse.Action(under, clickType=clickType, **QUICK)
        for _ in range(clicks):
            assert cover.said("clicked Under"), round
        assert cover.nothing_said() == []
        uia.MoveTo(5, 5, 0, waitTime=0.05)


def test_its_programs_open_list_covers_what_it_does_not_show(WinMouse, cover):
    combo = cover.window.ComboBoxControl()
    combo.GetExpandCollapsePattern().Expand(waitTime=0.3)
    try:
        choices = combo.ListControl().GetChildren()
        assert wait_until(lambda: choices[3].BoundingRectangle.height() > 0, 5)
        # The button below the box and the box itself lie under the list: a press there would pick a choice.
        for covered in (cover.button("Below"), combo):
            uia.SetCursorPos(7, 9)
            with pytest.raises(ValueError) as raised:
                WinMouse.Action(covered, setForeground=False, **QUICK)
            assert "is covered by the popup window" in str(raised.value), str(raised.value)
            assert "of process %d" % cover.process.pid in str(raised.value)
            assert uia.GetCursorPos() == (7, 9)
        assert cover.nothing_said() == []
        # A choice that the list shows takes the press.
        WinMouse.Action(choices[3], setForeground=False, **QUICK)
        assert cover.said("changed choice03")
    finally:
        combo.GetExpandCollapsePattern().Collapse(waitTime=0.1)


def test_a_window_of_its_own_typed_as_a_tooltip_that_stays_is_named(WinMouse, cover, xview):
    under = cover.button("Under")
    WinMouse.Action(cover.button("Note"), **QUICK)
    assert cover.said("clicked Note")
    try:
        assert wait_until(lambda: tooltip_at(xview, *middle(under)), 10)
        with pytest.raises(ValueError) as raised:
            WinMouse.Action(under, **QUICK)
        text = str(raised.value)
        assert text.startswith('ButtonControl "Under" in the window "%s"' % cover.title), text
        assert "is covered by the tooltip" in text and "which stayed there after the pointer came" in text, text
        assert cover.nothing_said() == []
    finally:
        WinMouse.Action(cover.button("Note"), **QUICK)
    assert wait_until(lambda: not tooltip_at(xview, *middle(under)), 5)
    WinMouse.Action(under, **QUICK)
    assert cover.said("clicked Under")


def test_a_press_whose_element_goes_while_a_window_over_it_passes_raises_lookup_error(WinMouse, xview):
    # The GTK 3 app alone, of its own: the element goes for good.
    app = CoverApp(APPS["GTK 3"])
    try:
        goes = app.button("Goes")
        assert goes.Exists(10)
        WinMouse.Action(app.button("Lid"), **QUICK)
        assert app.said("clicked Lid")
        assert wait_until(lambda: tooltip_at(xview, *middle(goes)), 10)
        # Aimed under the window, which goes with the element once the pointer is there.
        with pytest.raises(LookupError) as raised:
            WinMouse.Action(goes, **QUICK)
        assert 'ButtonControl "Goes"' in str(raised.value), str(raised.value)
        assert app.nothing_said() == []
    finally:
        app.close()


def test_a_window_that_its_programs_modal_dialog_blocks_is_refused(WinMouse, cover):
    WinMouse.Action(cover.button("Ask"), **QUICK)
    dialog = uia.WindowControl(searchDepth=1, Name="Question")
    assert dialog.Exists(10)
    try:
        for call in (lambda: WinMouse.Action(cover.button("Under"), **QUICK),
                     lambda: WinMouse.Action(cover.button("Under"), setForeground=False, clickType="dblclick",
                                             **QUICK)):
            with pytest.raises(ValueError) as raised:
                call()
            text = str(raised.value)
            assert text.startswith('ButtonControl "Under" in the window "%s"' % cover.title), text
            assert ('lies in a window that the modal dialog "Question" of process %d' % cover.process.pid) in text
            assert "takes no press there until the dialog is closed" in text
        assert cover.nothing_said() == ["clicked Ask"]
        # The dialog itself takes presses, and once it is closed the window does.
        WinMouse.Action(cover.button("Close", dialog), **QUICK)
        assert cover.said("clicked Close")
    finally:
        if dialog.Exists(0):
            dialog.GetWindowPattern().Close()
    assert wait_until(lambda: not dialog.Exists(0), 5)
    WinMouse.Action(cover.button("Under"), **QUICK)
    assert cover.said("clicked Under")


def test_keys_into_a_window_that_its_programs_modal_dialog_blocks_raise(WinMouse, cover, qv):
    field = cover.window.EditControl(Name="Field")
    assert field.Exists(5)
    WinMouse.Action(cover.button("Ask"), **QUICK)
    dialog = uia.WindowControl(searchDepth=1, Name="Question")
    assert dialog.Exists(10)
    try:
        with pytest.raises(ValueError) as raised:
            qv.WinKeyboard.InputText(field, "kept", **QUICK)
        text = str(raised.value)
        assert ('lies in a window that the modal dialog "Question" of process %d' % cover.process.pid) in text, text
        assert "takes no keys there until the dialog is closed" in text
        assert cover.nothing_said() == ["clicked Ask"]
    finally:
        dialog.GetWindowPattern().Close()
    assert wait_until(lambda: not dialog.Exists(0), 5)
    qv.WinKeyboard.InputText(field, "kept", **QUICK)
    assert cover.said("text kept")


# --- covers that the pointer's coming sends away, over another program's window ----------------

@pytest.fixture
def rec():
    """The recorder right of the cover app, where the tooltip of "Tip" spills over its pad."""
    recorder = Recorder(x=380, y=100)
    yield recorder
    recorder.close()


def pad_presses(rec):
    events = rec.wait_for(lambda ev: [e for e in ev if e["type"] == "button-release"], 10)
    return [(e["widget"], e["x_root"], e["y_root"]) for e in events if e["type"] == "button-press"]


def test_another_programs_tooltip_over_the_point_goes_when_the_pointer_comes(WinMouse, cover, rec, xview):
    pad = rec.pad.BoundingRectangle
    tip = cover.button("Tip").BoundingRectangle
    for round in range(2):
        cover.window.SetActive(waitTime=0.2)
        show_tip(WinMouse, cover, xview, tip.right - 6, (pad.left + 5, tip.bottom + 40))
        rec.clear()
        # Not activated: the recorder's window coming to the front would not send the tooltip away.
        WinMouse.Action(rec.pad, setForeground=False, cursorPosition="topLeft", cursorOffsetX=5,
                        cursorOffsetY=tip.bottom + 40 - pad.top, **QUICK)
        assert pad_presses(rec) == [("pad", pad.left + 5, tip.bottom + 40)], round
        uia.MoveTo(5, 5, 0, waitTime=0.05)


def test_the_x_servers_screen_saver_goes_when_the_pointer_comes(WinMouse, qv, rec, xview):
    saved = xview.display.get_screen_saver()
    try:
        # As `xset s noblank; xset s activate`: the server covers the screen with a window of its own.
        xview.display.set_screen_saver(0, 0, X.DontPreferBlanking, X.DefaultExposures)
        xview.display.force_screen_saver(X.ScreenSaverActive)
        xview.display.sync()
        point = middle(rec.pad)
        assert wait_until(lambda: top_window_at(xview, *point)[0] is not None
                          and top_window_at(xview, *point)[0].get_attributes().override_redirect, 5)
        rec.clear()
        WinMouse.Action(rec.pad, setForeground=False, **QUICK)
        assert pad_presses(rec) == [("pad",) + point]
    finally:
        xview.display.set_screen_saver(saved.timeout, saved.interval, saved.prefer_blanking, saved.allow_exposures)
        xview.display.force_screen_saver(X.ScreenSaverReset)
        xview.display.sync()
