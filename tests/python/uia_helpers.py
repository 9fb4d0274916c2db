"""Helpers shared by the UI Automation layer tests: one sample window per
module for tests that only read, and a wait for changes that the toolkit
applies from its main loop."""
import time
import uuid

import pytest

from conftest import PROGRAM_START, SampleApp
from qvrpa import uiautomation as uia


def wait_until(predicate, timeout=10.0):
    """True as soon as predicate() is; GTK runs accessible actions from an
    idle callback, so their effect shows a moment after the call returns."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def unique_title(prefix="uia"):
    return "%s %s" % (prefix, uuid.uuid4().hex[:8])


def window_of(app):
    win = uia.WindowControl(searchDepth=1, Name=app.title)
    assert win.Exists(PROGRAM_START), "the sample window is not on the accessibility bus"
    return win


@pytest.fixture(scope="module")
def shared_app():
    app = SampleApp(unique_title("shared"))
    yield app
    app.close()


@pytest.fixture(scope="module")
def shared_win(shared_app):
    return window_of(shared_app)


@pytest.fixture
def short_timeout():
    """A short global search timeout, put back afterwards."""
    old = uia.TIME_OUT_SECOND
    uia.SetGlobalSearchTimeout(0.5)
    yield 0.5
    uia.SetGlobalSearchTimeout(old)
