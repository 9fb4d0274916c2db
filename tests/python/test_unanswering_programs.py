"""A program that answers no accessibility question (stopped, hung): its
windows are still found from what X knows of them, a search below one says
that the program did not answer instead of finding nothing, and no search
waits past its time limit for it."""
import os
import signal
import time

import pytest

from conftest import SampleApp
from qvrpa import uiautomation as uia
from uia_helpers import unique_title, window_of


@pytest.fixture(scope="module")
def stopped():
    """One sample window whose program is stopped for the module's tests."""
    app = SampleApp(unique_title("stopped"))
    try:
        app.handle = window_of(app).NativeWindowHandle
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


def _picker_button(app):
    return '[{"ControlType": "WindowControl", "Name": "%s"}, {"ControlType": "ButtonControl"}]' % app.title


# The window, addressed by its title or its handle: what X knows of it is enough.
@pytest.mark.parametrize("read, expected", [
    (lambda qv, app: qv.Window.Exists(_window(app)), True),
    (lambda qv, app: qv.Window.GetPID(_window(app)), "pid"),
    (lambda qv, app: qv.Window.GetSize(_window(app))["width"] > 0, True),
    (lambda qv, app: uia.WindowControl(searchDepth=1, Name=app.title).Exists(0, 0), True),
    (lambda qv, app: uia.ControlFromHandle(app.handle).Name, "title"),
    (lambda qv, app: qv.Window.GetPID(uia.ControlFromHandle(app.handle)), "pid"),
])
def test_a_stopped_programs_window_is_found_from_x(qv, stopped, read, expected):
    expected = {"pid": stopped.pid, "title": stopped.title}.get(expected, expected)
    assert read(qv, stopped) == expected


# A search below the window could not read it: no command says "not there".
@pytest.mark.parametrize("look", [
    lambda qv, app: qv._pb.FindElement(_button(app), searchDelay=0),
    lambda qv, app: qv._pb.FindElement(_picker_button(app), searchDelay=0),
    lambda qv, app: uia.WindowControl(searchDepth=1, Name=app.title).ButtonControl(Name="OK").Refind(0, 0),
    lambda qv, app: qv.WinElement.Wait(_button(app), "show", searchDelay=0, delayAfter=0, delayBefore=0),
    lambda qv, app: qv.WinElement.Wait(_button(app), "hide", searchDelay=0, delayAfter=0, delayBefore=0),
], ids=["expression", "picker selector", "control", "wait show", "wait hide"])
def test_a_search_below_a_stopped_programs_window_says_it_did_not_answer(qv, stopped, look):
    with pytest.raises((LookupError, TimeoutError), match=r'"%s": its program \(process %d\) did not answer'
                       % (stopped.title, stopped.pid)):
        look(qv, stopped)


# Every read of an attempt shares the lookup's time: the program's silence
# costs the limit once, plus the short wait that a program that answers gets.
@pytest.mark.parametrize("look", [
    lambda qv, app: uia.WindowControl(searchDepth=1, Name=app.title).ButtonControl(Name="OK").Exists(1),
    lambda qv, app: qv._pb.FindElement(_button(app), searchDelay=1000),
    lambda qv, app: qv._pb.FindElement(_picker_button(app), searchDelay=1000),
], ids=["Exists", "expression", "picker selector"])
def test_a_search_keeps_its_time_limit_with_a_stopped_program(qv, stopped, look):
    started = time.monotonic()
    with pytest.raises((LookupError, TimeoutError), match="did not answer"):
        look(qv, stopped)
    assert time.monotonic() - started < 1 + 2 * 0.8 + 0.4
