"""Closing the browser: what the browser made for itself while it ran goes
with it, whether it could end by itself or had to be killed."""
import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import (QUIET, PageServer, assert_no_browser_runs, free_port, running_browser,  # noqa: E402
                          write_settings)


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

    def start(self, name, *switches, uid=None, host=False, lock=None):
        """`name` with `switches`; as user `uid` when given; with `host`, with
        a host below it; with `lock`, holding that user-data folder's
        single-instance lock, as a browser running on it does."""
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
        if lock is not None:
            os.makedirs(lock, exist_ok=True)
            os.symlink("%s-%d" % (socket.gethostname(), process.pid), os.path.join(lock, "SingletonLock"))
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
    other = str(tmp_path / "other")
    keep = [stand_ins.start("chromium", "--user-data-dir=" + other, host=True, lock=other),
            stand_ins.start("chromium", "--user-data-dir=/elsewhere", "--", "--user-data-dir=" + profile)]
    if os.geteuid() == 0:
        # Another user's, on the link's own profiles: root could end them,
        # and must not.
        keep += [stand_ins.start("chromium", "--user-data-dir=" + profile, uid=NOBODY, lock=profile),
                 stand_ins.start("chromium", uid=NOBODY, host=True, lock=the_standard_profile()),
                 stand_ins.start("qvchrome", uid=NOBODY)]
    keep += [child for pid in keep for child in children(pid)]
    command(link, profile)
    assert [pid for pid in keep if not live(pid)] == []


def test_close_ends_the_current_users_browsers_on_the_links_profile_and_stray_hosts(link, stand_ins, tmp_path):
    profile = str(tmp_path / "profile")
    named = stand_ins.start("chromium", "--user-data-dir=" + profile, host=True, lock=profile)
    named_host = children(named)
    standard = stand_ins.start("chromium", lock=the_standard_profile())
    stray_host = stand_ins.start("qvchrome")
    link.CloseBrowser(userData=profile, delayBefore=0, delayAfter=0)
    assert [live(pid) for pid in [named] + named_host + [stray_host, standard]] == [False, False, False, True]
    link.CloseBrowser(delayBefore=0, delayAfter=0)
    assert not live(standard)


def test_change_browser_ends_a_lone_browser_on_the_links_profile_only(link, stand_ins, tmp_path):
    other = stand_ins.start("chromium", "--user-data-dir=" + str(tmp_path / "other"), lock=str(tmp_path / "other"))
    lone = stand_ins.start("chromium", "--user-data-dir=" + the_standard_profile(), lock=the_standard_profile())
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
def another_browser(web, user_data=None, switches=(), variables=None, cwd=None):
    """A real Chromium of the current user on a profile of its own, as a
    person or another robot on the same machine runs one: on `user_data`, or
    as `switches`, the environment's `variables` (None: unset) and its
    current folder `cwd` settle it."""
    command = [web._engine.web.browser_executable("chromium")] + list(switches) + QUIET
    if user_data is not None:
        command.append("--user-data-dir=" + user_data)
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    # Its own temporary folder: the tests count what the link's browser leaves there.
    env = dict(os.environ, TMPDIR="/tmp")
    for name, value in (variables or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    browser = subprocess.Popen(command + ["about:blank"], env=env, cwd=cwd,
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
            assert_no_browser_runs(web)
            assert not os.path.exists("/proc/%d" % started), "the started browser is reaped"
            assert browser_leftovers(temp) == [], n
            assert instance_lock(profile) == [], n


# How a browser's own switches, environment and current folder settle its
# user-data folder, each case as the real browser settles it: the folder it
# locks ("b" is the browser's current folder), then the link's settings that
# lead to the same folder: (the script's variables, its current folder,
# userData). A browser whose standard folder is relative takes its lock there
# and then stops itself (Chromium needs that folder absolute): only the
# others stay to be ended.
SETTLED = {
    "CHROME_CONFIG_HOME": (
        [], {"CHROME_CONFIG_HOME": "{tmp}/cc"}, "cc/chromium", ({"CHROME_CONFIG_HOME": "{tmp}/cc"}, "s", None)),
    "a bare switch after a folder": (
        ["--user-data-dir={tmp}/x", "--user-data-dir"], {}, "config/chromium", ({}, "s", "")),
    "CHROME_USER_DATA_DIR": (
        [], {"CHROME_USER_DATA_DIR": "{tmp}/y"}, "y", ({"CHROME_USER_DATA_DIR": "{tmp}/y"}, "s", None)),
    "a relative XDG_CONFIG_HOME": (
        [], {"XDG_CONFIG_HOME": "rel"}, "b/rel/chromium", ({"XDG_CONFIG_HOME": "rel"}, "b", None)),
    "a relative HOME": (
        [], {"HOME": "home", "XDG_CONFIG_HOME": None}, "b/home/.config/chromium",
        ({"HOME": "home", "XDG_CONFIG_HOME": None}, "b", None)),
}
STEADY = ["CHROME_CONFIG_HOME", "a bare switch after a folder", "CHROME_USER_DATA_DIR"]

# The same browsers as another reading of their settings would place them:
# links on these folders must leave them running.
ELSEWHERE = {
    "CHROME_CONFIG_HOME": ({}, "s", None),
    "a bare switch after a folder": ({}, "s", "{tmp}/x"),
    "CHROME_USER_DATA_DIR": ({}, "s", None),
}


@contextlib.contextmanager
def settled_browser(web, tmp_path, case):
    """A real Chromium set up as `case`, once it holds its lock; yields it
    and a function that fills "{tmp}" in."""
    switches, variables, locked, _ = SETTLED[case]
    tmp = str(tmp_path)
    fill = lambda text: text if text is None else text.format(tmp=tmp)  # noqa: E731
    for folder in ("b", "s", "home"):
        (tmp_path / folder).mkdir()
    with another_browser(web, switches=[fill(s) for s in switches], cwd=tmp + "/b",
                         variables={name: fill(value) for name, value in variables.items()}) as theirs:
        wait_for(lambda: os.path.islink(os.path.join(tmp, locked, "SingletonLock")), 30)
        yield theirs, fill


@contextlib.contextmanager
def script_settings(monkeypatch, tmp_path, fill, settings):
    """The script's variables and current folder as `settings` give them;
    yields its userData."""
    variables, cwd, user_data = settings
    with monkeypatch.context() as script:
        for name, value in variables.items():
            if value is None:
                script.delenv(name)
            else:
                script.setenv(name, fill(value))
        script.chdir(tmp_path / cwd)
        yield fill(user_data)


@pytest.mark.parametrize("case", list(SETTLED))
def test_the_links_user_data_folder_is_where_the_browser_settles(link, tmp_path, monkeypatch, case):
    import qvrpa.qvworker._web as web
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    with settled_browser(web, tmp_path, case) as (theirs, fill):
        with script_settings(monkeypatch, tmp_path, fill, SETTLED[case][3]) as user_data:
            # The profile that the close repairs and GetDownloadPath reads.
            profile = web._GetDefaultPath(user_data)
    assert profile == str(tmp_path / SETTLED[case][2] / "Default")


@pytest.mark.parametrize("case", STEADY)
def test_the_browser_commands_end_a_browser_by_the_folder_it_settled_on(link, tmp_path, monkeypatch, case):
    import qvrpa.qvworker._web as web
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    with settled_browser(web, tmp_path, case) as (theirs, fill):
        for settings, survives in ((ELSEWHERE[case], True), (SETTLED[case][3], False)):
            with script_settings(monkeypatch, tmp_path, fill, settings) as user_data:
                link.CloseBrowser(userData=user_data, delayBefore=0, delayAfter=0)
            assert (theirs.poll() is None) == survives, settings


def test_the_links_own_profile_follows_the_browsers_environment(link, tmp_path, monkeypatch):
    # With CHROME_CONFIG_HOME set, the browser the link starts runs there:
    # the extension's host is found there, and its profile is repaired there.
    import qvrpa.qvworker._web as web
    profile = tmp_path / "cc" / "chromium" / "Default"
    profile.mkdir(parents=True)
    (profile / "Preferences").write_text(json.dumps(
        {"download": {"default_directory": "/d", "prompt_for_download": False}, "profile": {"exit_type": "Crashed"}}))
    monkeypatch.setenv("CHROME_CONFIG_HOME", str(tmp_path / "cc"))
    monkeypatch.setattr(web, "_QV_CHROME_INI_PATH", write_settings(str(tmp_path / "config"), free_port()))
    assert link.GetDownloadPath() == "/d"
    server = PageServer()
    try:
        link.CreateBrowser(server.url + "a.html", otherStartupParam=QUIET, delayAfter=0)
        assert link.GetTitle() == "Page A"
        assert os.path.islink(tmp_path / "cc" / "chromium" / "SingletonLock")
    finally:
        link.CloseBrowser(continueOnError=True)
        server.stop()
    assert json.loads((profile / "Preferences").read_text())["profile"]["exit_type"] == "Normal"


def test_create_browser_first_ends_the_browser_on_the_folder_its_switches_settle(link, stand_ins, tmp_path):
    # The last user-data switch counts, also one among otherStartupParam: the
    # browser about to start would hand over to the one already on it.
    given, switched = str(tmp_path / "given"), str(tmp_path / "switched")
    on_given = stand_ins.start("chromium", lock=given)
    on_switched = stand_ins.start("chromium", lock=switched)
    link.CreateBrowser(browserExePath="/bin/true", userData=given, otherStartupParam=["--user-data-dir=" + switched],
                       delayTime=0, delayBefore=0, delayAfter=0, continueOnError=True)
    assert (live(on_given), live(on_switched)) == (True, False)
