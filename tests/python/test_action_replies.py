"""Actions run through AT-SPI whose program answers late, says no, or has gone:
a GTK 4 menu item whose action takes a while before it answers
(tests/apps/gtk4_slow_action_app.py, and gnome-text-editor's "Save As…"),
a GTK 4 button that is disabled, and a program killed under a found element."""
import os
import select
import subprocess
import time

import pytest

from conftest import PROGRAM_START, PYTHON, REPO, end_app
from uia_helpers import unique_title, wait_until
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
SLOW_APP = os.path.join(REPO, "tests", "apps", "gtk4_slow_action_app.py")
# libatspi waits for the answer of a program younger than 15 s up to that
# age, and 0.8 s for an older one: the programs here are aged past it, as a
# user's are.
STARTUP_GRACE = 15.5
# 1.5 s: an answer later than libatspi waits, which comes while the command
# waits; 6 s: one that does not come while the command waits.
DELAYS = (1.5, 6.0)


def age_past_startup_grace(started):
    time.sleep(max(0.0, started + STARTUP_GRACE - time.monotonic()))


class SlowActionApp:
    """A GTK 4 window: "Menu" opens a popover whose item "Slow D" takes D s
    before it answers; "Disabled" is a button that refuses its click."""

    def __init__(self, delays=()):
        self.started = time.monotonic()
        self.title = unique_title("slow action")
        # GTK 4 joins the accessibility registry only once it runs; a look at the desktop starts it.
        uia.GetRootControl().GetChildren()
        argv = [PYTHON, SLOW_APP, "--title", self.title]
        for delay in delays:
            argv += ["--delay", str(delay)]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the GTK 4 app did not start")
        # It exports its widgets a moment after its window shows.
        assert wait_until(lambda: self.disabled().Exists(0), PROGRAM_START)

    def window(self):
        return uia.WindowControl(searchDepth=1, Name=self.title)

    def disabled(self):
        return self.window().ButtonControl(Name="Disabled")

    def menu_item(self, qv, delay):
        """The menu's item "Slow <delay>", the menu opened."""
        qv.WinMouse.Action(self.window().ButtonControl(Name="Menu"), simulateType="message", **QUICK)
        item = uia.MenuItemControl(searchDepth=12, Name="Slow %g" % delay)
        assert item.Exists(10)
        return item

    def line(self, timeout):
        """The app's next output line, or None when none comes within `timeout` s."""
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        return self.process.stdout.readline().strip() if ready else None

    def close(self):
        end_app(self.process)


@pytest.fixture(scope="module")
def slow_app():
    app = SlowActionApp(DELAYS)
    age_past_startup_grace(app.started)
    yield app
    app.close()


@pytest.mark.parametrize("delay", DELAYS)
def test_a_message_mode_click_whose_action_answers_late_returns(qv, slow_app, delay):
    item = slow_app.menu_item(qv, delay)
    started = time.monotonic()
    assert qv.WinMouse.Action(item, simulateType="message", **QUICK) is item
    returned = time.monotonic() - started
    assert slow_app.line(delay + 10) == "done %g" % delay
    if delay > 5:
        # The program is at work on it: the command did not wait for the whole action.
        assert returned < delay


def test_a_refused_action_raises_a_type_error_naming_the_element(qv, slow_app):
    disabled = slow_app.disabled()
    expected = 'the element refused the action "click": ButtonControl "Disabled" in the window "%s"' % \
        slow_app.title
    for attempt in [
        lambda: qv.WinMouse.Action(disabled, simulateType="message", **QUICK),
        lambda: disabled.GetInvokePattern().Invoke(),
    ]:
        with pytest.raises(TypeError) as raised:
            attempt()
        assert str(raised.value) == expected


def test_an_action_on_an_element_of_a_killed_program_raises_lookup_error_naming_it(qv):
    app = SlowActionApp()
    disabled = app.disabled()
    assert disabled.Name == "Disabled"
    app.close()
    for attempt in [
        # Its name asked first: the failed ask must not leave it nameless.
        lambda: disabled.Name,
        lambda: qv.WinMouse.Action(disabled, simulateType="message", **QUICK),
        lambda: qv.WinMouse.Action(disabled, simulateType="message", setForeground=False, **QUICK),
        lambda: disabled.GetLegacyIAccessiblePattern().DoDefaultAction(),
        # By real input, after a call that read the element's role: each call reads it anew.
        lambda: qv.WinMouse.Action(disabled, setForeground=False, **QUICK),
        lambda: disabled.Click(waitTime=0),
        lambda: disabled.SendKeys("a", waitTime=0),
        lambda: qv.WinKeyboard.InputText(disabled, "a", setForeground=False, **QUICK),
    ]:
        with pytest.raises(LookupError) as raised:
            attempt()
        assert 'ButtonControl "Disabled"' in str(raised.value)


@pytest.fixture
def text_editor(tmp_path):
    """gnome-text-editor with folders of its own, its window found once it has widgets."""
    env = dict(os.environ, HOME=str(tmp_path))
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
        env[name] = str(tmp_path / name.lower())
    uia.GetRootControl().GetChildren()
    started = time.monotonic()
    process = subprocess.Popen(["/usr/bin/gnome-text-editor", "--standalone"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert wait_until(lambda: uia.WindowControl(searchDepth=1, SubName="Text Editor").ButtonControl(
            Name="Menu").Exists(0), 30)
        age_past_startup_grace(started)
        yield uia.WindowControl(searchDepth=1, SubName="Text Editor")
    finally:
        process.kill()
        process.wait()


def exists_once_answered(control, seconds=10):
    """control.Exists(seconds), asked again while the program is too busy to
    answer the lookup's reads (a lookup waits 0.8 s for each; the editor takes
    longer now and then while it builds a popover or a dialog)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return control.Exists(max(0.0, deadline - time.monotonic()))
        except Exception as error:  # noqa: BLE001 - the read's own timeout has no kind of its own
            if "Did not receive a reply" not in str(error) or time.monotonic() > deadline:
                raise


def test_save_as_in_the_text_editors_main_menu_opens_its_dialog_in_message_mode(qv, text_editor):
    # The editor answers the item's action once the dialog is on its way,
    # which takes longer than libatspi waits now and then: a few tries.
    for _ in range(3):
        # GTK 4's menu button holds the button that clicks.
        menu = text_editor.ButtonControl(Name="Menu").ButtonControl(searchDepth=1, Name="Menu")
        assert exists_once_answered(menu)
        qv.WinMouse.Action(menu, simulateType="message", **QUICK)
        save_as = text_editor.MenuItemControl(Name="Save As…")
        assert exists_once_answered(save_as)
        assert qv.WinMouse.Action(save_as, simulateType="message", **QUICK) is save_as
        dialog = uia.WindowControl(searchDepth=1, Name="Save As")
        assert exists_once_answered(dialog)
        dialog.GetWindowPattern().Close()
        assert dialog.Disappears(10)
