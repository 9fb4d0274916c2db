"""Closing the browser: what the browser made for itself while it ran goes
with it, whether it could end by itself or had to be killed."""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import QUIET, running_browser  # noqa: E402


NOBODY = 65534


class StandIns:
    """Processes under the names of the browser and its host: a shell copied
    to that name, waiting on its input, with a browser's switches as its mere
    arguments. In a folder others may enter, so that another user can run them."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qvstand", dir="/tmp")
        os.chmod(self.folder, 0o755)
        for name in ("chromium", "qvchrome"):
            shutil.copy("/bin/sh", os.path.join(self.folder, name))
        self.processes = []

    def start(self, name, *switches, uid=None, host=False):
        """`name` with `switches`; as user `uid` when given; with `host`, with
        a host below it."""
        script = "read x"
        if host:
            script = 'exec 3<&0; "$0" -c "read x <&3" & read x'
        command = [os.path.join(self.folder, name), "-c", script, os.path.join(self.folder, "qvchrome")]
        command += list(switches)
        if uid is not None:
            command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"] + command
        process = subprocess.Popen(command, stdin=subprocess.PIPE)
        self.processes.append(process)
        wait_for(lambda: process_name(process.pid) == name and (not host or children(process.pid)))
        return process.pid

    def close(self):
        for process in self.processes:
            with contextlib.suppress(OSError):
                for child in children(process.pid):
                    os.kill(child, signal.SIGKILL)
            process.kill()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return None


def live(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            state = [line.split()[1] for line in f if line.startswith("State:")][0]
    except OSError:
        return False
    return state not in ("Z", "X")


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except OSError:
                pass
    return found


def wait_for(condition, seconds=10):
    end = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < end, "timed out"
        time.sleep(0.02)


@pytest.fixture
def stand_ins():
    made = StandIns()
    yield made
    made.close()


@pytest.fixture
def link(qv, tmp_path, monkeypatch):
    """The web module with a config folder of the test's own and the link on
    Chromium, with no browser started."""
    import qvrpa.qvworker._web as web
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setattr(web.Web, "_BROWSER_INFO_KEY", "chromium")
    monkeypatch.setattr(web.Web, "_BROWSERPROCESS", None)
    monkeypatch.setattr(web, "_QV_CHROME_INI_PATH", str(tmp_path / "config" / "none.ini"))
    return web.Web


def the_standard_profile():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "chromium")


COMMANDS = [
    ("CloseBrowser", lambda W, profile: W.CloseBrowser(delayBefore=0, delayAfter=0)),
    ("CloseBrowser with userData", lambda W, profile: W.CloseBrowser(userData=profile, delayBefore=0, delayAfter=0)),
    ("ChangeBrowser", lambda W, profile: W.ChangeBrowser("chromium")),
]


@pytest.mark.parametrize("command", [c[1] for c in COMMANDS], ids=[c[0] for c in COMMANDS])
def test_the_browser_commands_leave_other_users_and_other_profiles_alone(link, stand_ins, tmp_path, command):
    profile = str(tmp_path / "profile")
    keep = [stand_ins.start("chromium", "--user-data-dir=" + str(tmp_path / "other"), host=True),
            stand_ins.start("chromium", "--user-data-dir=/elsewhere", "--", "--user-data-dir=" + profile)]
    if os.geteuid() == 0:
        # Another user's, on the link's own profiles: root could end them,
        # and must not.
        keep += [stand_ins.start("chromium", "--user-data-dir=" + profile, uid=NOBODY),
                 stand_ins.start("chromium", uid=NOBODY, host=True),
                 stand_ins.start("qvchrome", uid=NOBODY)]
    keep += [child for pid in keep for child in children(pid)]
    command(link, profile)
    assert [pid for pid in keep if not live(pid)] == []


def test_close_ends_the_current_users_browsers_on_the_links_profile_and_stray_hosts(link, stand_ins, tmp_path):
    profile = str(tmp_path / "profile")
    named = stand_ins.start("chromium", "--user-data-dir=" + profile, host=True)
    named_host = children(named)
    standard = stand_ins.start("chromium")
    stray_host = stand_ins.start("qvchrome")
    link.CloseBrowser(userData=profile, delayBefore=0, delayAfter=0)
    assert [live(pid) for pid in [named] + named_host + [stray_host, standard]] == [False, False, False, True]
    link.CloseBrowser(delayBefore=0, delayAfter=0)
    assert not live(standard)


def test_change_browser_ends_a_lone_browser_on_the_links_profile_only(link, stand_ins, tmp_path):
    other = stand_ins.start("chromium", "--user-data-dir=" + str(tmp_path / "other"))
    lone = stand_ins.start("chromium", "--user-data-dir=" + the_standard_profile())
    link.ChangeBrowser("chromium")
    assert (live(lone), live(other)) == (False, True)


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


@contextlib.contextmanager
def another_browser(web, user_data):
    """A real Chromium of the current user on a profile of its own, as a
    person or another robot on the same machine runs one."""
    command = [web._engine.web.browser_executable("chromium"), "--user-data-dir=" + user_data] + QUIET
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    # Its own temporary folder: the tests count what the link's browser leaves there.
    browser = subprocess.Popen(command + ["about:blank"], env=dict(os.environ, TMPDIR="/tmp"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield browser
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()


def test_start_and_close_leave_other_browsers_running(qv, tmp_path, stand_ins):
    import qvrpa.qvworker._web as web
    W = web.Web
    with another_browser(web, str(tmp_path / "theirs")) as theirs:
        wait_for(lambda: children(theirs.pid))
        with running_browser(web, str(tmp_path / "browser"), "a.html") as (server, profile, downloads):
            foreign = None
            if os.geteuid() == 0:
                foreign = stand_ins.start("chromium", "--user-data-dir=" + profile, uid=NOBODY)
            W.CreateBrowser(server.url + "a.html", userData=profile, otherStartupParam=QUIET, delayAfter=0)
            assert W.GetTitle() == "Page A"
            started = W._BROWSERPROCESS.pid
            W.CloseBrowser(userData=profile)
            assert not os.path.exists("/proc/%d" % started), "the started browser is reaped"
            assert theirs.poll() is None, "a browser on another profile runs on"
            assert foreign is None or live(foreign), "another user's process runs on"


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
            started = W._BROWSERPROCESS.pid
            W.CloseBrowser(userData=profile)
            assert W.IsRunning() is False
            assert not os.path.exists("/proc/%d" % started), "the started browser is reaped"
            assert browser_leftovers(temp) == [], n
            assert instance_lock(profile) == [], n
