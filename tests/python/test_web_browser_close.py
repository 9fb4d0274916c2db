"""Closing the browser: what the browser made for itself while it ran goes
with it, whether it could end by itself or had to be killed."""
import os
import shutil
import signal
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import QUIET, running_browser  # noqa: E402


def browser_leftovers(folder):
    return sorted(n for n in os.listdir(folder) if n.lstrip(".").startswith("org.chromium.Chromium."))


def instance_lock(profile):
    return sorted(n for n in os.listdir(profile) if n.startswith("Singleton"))


@pytest.fixture
def temp_folder(monkeypatch):
    """A temporary folder of the test's own for the browser: a short path,
    since the browser puts a socket there and socket paths are short."""
    folder = tempfile.mkdtemp(prefix="qvweb", dir="/tmp")
    monkeypatch.setenv("TMPDIR", folder)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def test_rounds_of_start_and_close_leave_nothing_in_the_temporary_folder(qv, tmp_path, temp_folder):
    import qvrpa.qvworker._web as web
    temp = temp_folder
    W = web.Web
    with running_browser(web, str(tmp_path / "browser"), "a.html") as (server, profile, downloads):
        # The last round's browser hangs: it has to be killed, and what it
        # leaves is removed for it.
        for n, hangs in enumerate([False, False, True]):
            if n:
                W.CreateBrowser(server.url + "a.html", userData=profile, otherStartupParam=QUIET, delayAfter=0)
            assert W.GetTitle() == "Page A"
            assert len(browser_leftovers(temp)) == 1 and instance_lock(profile)
            if hangs:
                os.kill(W._BROWSERPROCESS.pid, signal.SIGSTOP)
            W.CloseBrowser(userData=profile)
            assert W.IsRunning() is False
            assert browser_leftovers(temp) == [], n
            assert instance_lock(profile) == [], n
