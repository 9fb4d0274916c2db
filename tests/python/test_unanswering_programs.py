"""A program that answers no accessibility question (stopped, hung): its
windows are still found from what X knows of them, a search below one says
that the program did not answer instead of finding nothing, a search that
passes its window finds what the programs that answer hold, and no search
waits past its time limit for it."""
import os
import signal
import threading
import time

import pytest

from gi.repository import GLib

from conftest import SampleApp, end_app
from qvrpa import uiautomation as uia
from test_lookup_round_trips import BUS, App, monitor  # noqa: F401
from uia_helpers import short_timeout, unique_title, wait_until, window_of  # noqa: F401


@pytest.fixture(scope="module")
def stopped():
    """One sample window whose program is stopped for the module's tests."""
    app = SampleApp(unique_title("stopped"))
    try:
        app.window = window_of(app)  # holds the window's element from before the stop
        app.handle = app.window.NativeWindowHandle
        os.kill(app.pid, signal.SIGSTOP)
        try:
            yield app
        finally:
            os.kill(app.pid, signal.SIGCONT)
    finally:
        app.close()


def _window(app):
    return 'WindowControl(searchDepth=1, Name="%s")' % app.title


def _button(app):
    return _window(app) + '.ButtonControl(Name="OK")'


PICKER_BUTTON = '[{"ControlType": "ButtonControl", "Name": "OK"}]'
QUICK = {"delayAfter": 0, "delayBefore": 0}


# The window, addressed by its title or its handle: what X knows of it is enough.
@pytest.mark.parametrize("read, expected", [
    (lambda qv, app: qv.Window.GetPID(_window(app)), "pid"),
    (lambda qv, app: uia.ControlFromHandle(app.handle).Name, "title"),
], ids=["title", "handle"])
def test_a_stopped_programs_window_is_found_from_x(qv, stopped, read, expected):
    assert read(qv, stopped) == {"pid": stopped.pid, "title": stopped.title}[expected]


# A search below the window could not read it: no command takes that for
# "not there", and none waits for the program past its own time limit (1 s
# here: a target expression's attempt takes that long) by more than the
# desktop listing's wait and the short wait of an attempt begun late. The
# window is found anew from X, or held from before the stop.
@pytest.mark.parametrize("look", [
    lambda qv, app: qv._pb.FindElement(_button(app), searchDelay=1000),
    lambda qv, app: qv._pb.FindElement(PICKER_BUTTON, anchorsElement=app.window, searchDelay=1000),
    lambda qv, app: app.window.ButtonControl(Name="OK").Element,
    lambda qv, app: qv.WinElement.Wait(_button(app), "hide", searchDelay=0, delayAfter=0, delayBefore=0),
    lambda qv, app: qv.WinElement.Wait(app.window.ButtonControl(Name="OK"), "hide", searchDelay=1000, **QUICK),
    lambda qv, app: qv.WinElement.Wait(app.window.ButtonControl(Name="OK"), "show", searchDelay=1000, **QUICK),
], ids=["expression", "picker selector", "control", "wait hide", "wait hide of a control", "wait show of a control"])
def test_a_search_below_a_stopped_programs_window_says_it_did_not_answer_in_time(qv, stopped, look, short_timeout):
    uia.SetGlobalSearchTimeout(1)
    started = time.monotonic()
    with pytest.raises((LookupError, TimeoutError), match="did not answer within 1 s") as error:
        look(qv, stopped)
    # A fraction of a second past it, a few on a loaded machine: far less than what a call waits for a
    # program without a limit of the command's (10 s) or libatspi for a program it saw start (15 s).
    assert time.monotonic() - started < 1 + 6
    assert '"%s"' % stopped.title in str(error.value)


# An existence test answers a bool after its time: what a program did not
# answer in the time is not found. Of an element below the stopped window as
# well.
@pytest.mark.parametrize("exists, seconds", [
    (lambda qv, app: qv.WinElement.Exists('ButtonControl(Name="Nope")', **QUICK), 1),
    (lambda qv, app: qv.WinElement.Exists(uia.ButtonControl(Name="Nope"), **QUICK), 1),
    (lambda qv, app: uia.ButtonControl(Name="Nope").Exists(2, 0.5), 2),
    (lambda qv, app: qv.WinElement.Exists(_button(app), **QUICK), 1),
    (lambda qv, app: app.window.ButtonControl(Name="OK").Exists(1), 1),
], ids=["expression", "control", "control's own", "expression below it", "control below it"])
def test_exists_beside_or_below_a_stopped_program_answers_false(qv, stopped, exists, seconds):
    started = time.monotonic()
    assert exists(qv, stopped) is False
    assert time.monotonic() - started >= seconds


# A search from the desktop passes over the stopped program's window: an
# element found in no program that answers is gone, and one that a program
# that answers holds is found.
@pytest.mark.parametrize("target", [
    lambda: 'ButtonControl(Name="Nope")',
    lambda: uia.ButtonControl(Name="Nope"),
], ids=["expression", "control"])
def test_wait_for_an_element_to_hide_ends_when_no_program_that_answers_shows_it(qv, stopped, target):
    assert qv.WinElement.Wait(target(), "hide", searchDelay=3000, **QUICK) is None


def test_a_search_from_the_desktop_finds_an_element_beside_a_stopped_program(qv, stopped, sample_app):
    other = sample_app()
    found = uia.ButtonControl(Name="Rename")
    assert found.Exists(10)
    assert found.ProcessId == other.pid


def _pid_on_bus(monitor, name):
    """The process of the program that `name` names on the accessibility bus, or None."""
    try:
        reply = monitor.marker.call_sync(BUS[0], BUS[1], BUS[2], "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                                         GLib.VariantType("(u)"), 0, -1, None)
    except GLib.Error:
        return None
    return reply.unpack()[0]


# Stopped programs beside one that answers: a lookup of the live program's button finds it, and once a look at the
# desktop has found them silent, the next asks them nothing until they answer again (every look would wait for
# them again). One that goes on again is read at a look soon after. Their questions go through the bus, where the
# monitor sees them.
def test_stopped_programs_are_not_asked_again_until_they_answer(qv, monitor, tmp_path):
    silent = [App(unique_title("silent %d" % i), str(tmp_path / ("runtime %d" % i))) for i in range(6)]
    live = App(unique_title("live"), str(tmp_path / "runtime live"))
    try:
        for app in silent:
            window_of(app)
            os.kill(app.process.pid, signal.SIGSTOP)
        button = _button(live)
        assert qv.WinElement.Exists(button, **QUICK)
        calls = monitor.calls_during(lambda: qv.WinElement.Exists(button, **QUICK))
        asked = {_pid_on_bus(monitor, name) for name, *_ in calls if name and name.startswith(":")}
        assert live.process.pid in asked
        assert asked.isdisjoint(app.process.pid for app in silent)
        woken = silent[0]
        os.kill(woken.process.pid, signal.SIGCONT)
        window = uia.WindowControl(searchDepth=1, Name=woken.title)
        assert wait_until(lambda: window.Exists(0, 0) and window.GetRuntimeId()[0] == "atspi")
        assert window.ButtonControl(Name="OK").Exists(5)
    finally:
        for app in silent + [live]:
            os.kill(app.process.pid, signal.SIGCONT)
            end_app(app.process)


# A program (the accessibility registry, or the element's own program) that is stopped for longer than a round of
# the desktop's listing waits for all programs at once, and goes on within the command's searchDelay: the command
# waits for it, as a person would for a busy desktop, and clicks. The element's window has a new X window since
# the element was found (a toolkit gives it one when it changes its visual), so the click's aim looks at the
# desktop again.
@pytest.mark.parametrize("stopped_one", ["registry", "program"])
def test_a_click_waits_its_search_delay_for_a_program_stopped_past_a_round(qv, monitor, tmp_path, stopped_one):
    app = App(unique_title("late"), str(tmp_path / "runtime"))
    try:
        window = uia.WindowControl(searchDepth=1, Name=app.title)
        button = window.ButtonControl(Name="OK")
        assert button.Exists(10)
        status = window.TextControl(AutomationId="status_label")
        os.kill(app.process.pid, signal.SIGUSR1)
        assert app.process.stdout.readline().strip() == "recreated"
        pid = _pid_on_bus(monitor, "org.a11y.atspi.Registry") if stopped_one == "registry" else app.process.pid
        os.kill(pid, signal.SIGSTOP)
        goes_on = threading.Timer(2, os.kill, (pid, signal.SIGCONT))
        goes_on.start()
        try:
            qv.WinMouse.Action(button, searchDelay=20000, **QUICK)
        finally:
            goes_on.cancel()
            os.kill(pid, signal.SIGCONT)
        assert wait_until(lambda: status.Name == "clicked 1")
    finally:
        os.kill(app.process.pid, signal.SIGCONT)
        end_app(app.process)
