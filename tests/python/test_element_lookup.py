"""FindElement: picker selectors, target expressions, failures, diagnostics and the watchdog."""
import os
import re
import subprocess
import time
import uuid

import pytest

from conftest import PYTHON, REPO, end_app
from uia_helpers import wait_until
from qvrpa._engine import native

LATE_TREE_APP = os.path.join(REPO, "tests", "apps", "late_tree_app.py")


def selector(title, *steps):
    items = ['{"ControlType": "WindowControl", "Name": "%s"}' % title, '{"ControlType": "PaneControl"}',
             '{"ControlType": "PaneControl"}', '{"ControlType": "PaneControl"}'] + list(steps)
    return "[" + ", ".join(items) + "]"


@pytest.fixture
def app(sample_app, qv):
    return sample_app()


@pytest.fixture
def config(pb):
    saved = dict(pb.UIACONFIG)
    yield pb.UIACONFIG
    pb.UIACONFIG.clear()
    pb.UIACONFIG.update(saved)


def read_log(log_folder):
    path = os.path.join(log_folder, "@AutomationLog.txt")
    return open(path, encoding="utf-8").read() if os.path.exists(path) else ""


def test_picker_selector_finds_a_button(pb, app):
    target = "  " + selector(app.title, '{"ControlType": "ButtonControl", "Index": 2}') + " \n"
    button = pb.FindElement(target, searchDelay=3000)
    assert isinstance(button, pb.uia.ButtonControl)
    assert button.Name == "Rename"


def test_the_locator_takes_the_target_and_its_anchor_by_name(pb, app):
    find = pb.qvcore.LocatorWindows.findElement
    window = pb.FindElement('[{"ControlType": "WindowControl", "Name": "%s"}]' % app.title, searchDelay=3000)
    below = '[{"ControlType": "PaneControl"}, {"ControlType": "PaneControl"}, {"ControlType": "PaneControl"}, ' \
            '{"ControlType": "ButtonControl", "Index": 2}]'
    assert find(qvTargetStr=below, anchorsElement=window).Name == "Rename"
    assert find(qvTargetStr=below, anchorsElement=None) is None


def test_expressions_find_from_the_desktop_and_from_an_anchor(pb, app):
    window = pb.FindElement('WindowControl(searchDepth=1, Name="%s")' % app.title, searchDelay=3000)
    assert window.NativeWindowHandle != 0
    chained = pb.FindElement('WindowControl(searchDepth=1, Name="%s").ButtonControl(AutomationId="ok_button")'
                             % app.title)
    anchored = pb.FindElement("ButtonControl(Name='OK')", window)
    assert chained.GetRuntimeId() == anchored.GetRuntimeId()
    assert pb.FindElement("GetChildren()[0]", window).ControlTypeName == "PaneControl"


@pytest.mark.parametrize("target, text", [
    ("  <whatever> ", "No match found: <whatever>"),
    ("", "No match found: "),
    ('[{"ControlType": "WindowControl", "Name": "no such window"}]',
     'No match found: [{"ControlType": "WindowControl", "Name": "no such window"}]'),
    ("WindowControl(searchDepth=1, Name='no such window')", "No match found: WindowControl(searchDepth=1, Name='no such window')"),
])
def test_a_failed_lookup_names_the_stripped_target(pb, config, target, text):
    config["uiaMaxSearchSeconds"] = 0
    with pytest.raises(LookupError) as error:
        pb.FindElement(target, searchDelay=200)
    assert str(error.value) == text
    assert pb.FindElement(target, searchDelay=0, continueOnError=True) is None


@pytest.mark.parametrize("target", [None, 5])
def test_a_target_that_is_not_text_fails_before_any_attempt(pb, target):
    with pytest.raises(AttributeError):
        pb.FindElement(target, continueOnError=True)


@pytest.mark.parametrize("delay, attempts", [(0, 1), (-5, 1)])
def test_no_time_means_one_attempt(pb, monkeypatch, delay, attempts):
    calls = []
    real = pb.qvcore.LocatorWindows.findElement
    monkeypatch.setattr(pb.qvcore.LocatorWindows, "findElement",
                        staticmethod(lambda s, a: calls.append(s) or real(s, a)))
    assert pb.FindElement('[{"Name": "nothing at all"}]', searchDelay=delay, continueOnError=True) is None
    assert len(calls) == attempts


def test_the_reserved_form_retries_until_the_time_is_up(pb, monkeypatch):
    attempts = []
    real = pb._find_element
    monkeypatch.setattr(pb, "_find_element", lambda s, a=None: attempts.append(s) or real(s, a))
    assert pb.FindElement("<x>", searchDelay=350, continueOnError=True) is None
    assert len(attempts) >= 3


def test_expressions_are_never_run_as_code(pb, config, tmp_path):
    config["uiaMaxSearchSeconds"] = 0
    marker = tmp_path / "ran"
    for target in ('__import__("os").system("touch %s")' % marker,
                   'WindowControl(Name=open("%s", "w").write("x"))' % marker,
                   "WindowControl().__class__.__subclasses__()",
                   "WindowControl(Name='a' + 'b')"):
        assert pb.FindElement(target, searchDelay=0, continueOnError=True) is None
    assert not marker.exists()


STAMP = r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]"


@pytest.mark.parametrize("target, line", [
    ("Keys", STAMP + r"\[qvworker str error\] qvTargetStr error <Keys>"),
    ("NoSuchControl()", STAMP + r"\[qvworker unknown error\] .+ <NoSuchControl\(\)>"),
    ("[not json", STAMP + r"\[qvcore error\] .+\S<\[not json>"),
])
def test_debug_lines_for_failed_attempts(pb, config, log_folder, target, line):
    config["qvTargetStrDebug"] = True
    before = read_log(log_folder)
    pb.FindElement(target, searchDelay=0, continueOnError=True)
    written = read_log(log_folder)[len(before):].splitlines()
    assert len(written) == 1 and re.fullmatch(line, written[0]), written


def test_an_unexpected_locator_error_is_an_unknown_error(pb, config, log_folder, monkeypatch):
    def broken(selector, anchor):
        raise RuntimeError("locator broke")

    monkeypatch.setattr(pb.qvcore.LocatorWindows, "findElement", staticmethod(broken))
    config["qvTargetStrDebug"] = True
    before = read_log(log_folder)
    assert pb.FindElement("[{}]", searchDelay=0, continueOnError=True) is None
    written = read_log(log_folder)[len(before):].splitlines()
    assert re.fullmatch(STAMP + r"\[unknown error\] locator broke <\[\{\}\]>", written[0])


def test_no_lines_without_debugging(pb, config, log_folder):
    before = read_log(log_folder)
    pb.FindElement("Keys", searchDelay=0, continueOnError=True)
    assert read_log(log_folder) == before


def test_the_core_logger_ends_at_debug_after_a_picker_lookup(pb):
    logger = pb.qvcore.loggers["qvcore"]
    logger.setLevel("WARNING")
    pb.FindElement('[{"Name": "nothing"}]', searchDelay=0, continueOnError=True)
    assert logger.level == pb.DEBUG


@pytest.fixture(scope="module")
def treeless(qv):
    """The title of an Xt program's window: X gives it, AT-SPI knows nothing of it."""
    title = "no tree " + uuid.uuid4().hex[:8]
    process = subprocess.Popen(["/usr/bin/xlogo", "-title", title], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        assert qv._pb.uia.WindowControl(searchDepth=1, Name=title).Exists(10)
        yield title
    finally:
        process.kill()
        process.wait()


def _treeless_targets(title):
    return {
        "expression": 'WindowControl(searchDepth=1, Name="%s").ButtonControl(Name="OK")' % title,
        "picker selector": '[{"ControlType": "WindowControl", "Name": "%s"}, {"ControlType": "ButtonControl"}]'
                           % title,
    }


@pytest.mark.parametrize("form", ["expression", "picker selector"])
def test_a_search_below_a_window_without_elements_says_so(pb, treeless, form):
    target = _treeless_targets(treeless)[form]
    with pytest.raises(LookupError) as raised:
        pb.FindElement(target, searchDelay=300)
    assert str(raised.value) == ('No match found: %s: the window "%s" has no elements (its program exports no '
                                 'accessibility tree)' % (target, treeless))
    # A typo below it is a typo again once the window is not searched below.
    with pytest.raises(LookupError) as raised:
        pb.FindElement("WindowControl(searchDepth=1, Name='no such window').ButtonControl()", searchDelay=0)
    assert str(raised.value) == "No match found: WindowControl(searchDepth=1, Name='no such window').ButtonControl()"


def test_a_control_below_a_window_without_elements_says_so(pb, treeless):
    button = pb.uia.WindowControl(searchDepth=1, Name=treeless).ButtonControl(Name="OK")
    with pytest.raises(LookupError, match=r'^Find Control Timeout\(.*: the window "%s" has no elements '
                                          r'\(its program exports no accessibility tree\)$' % treeless):
        button.Refind(0.2)


@pytest.fixture
def late_tree(qv):
    """A window found while it is still bare: its program exports its tree
    only a while after the window shows."""
    title = "late tree " + uuid.uuid4().hex[:8]
    process = subprocess.Popen([PYTHON, LATE_TREE_APP, "--title", title], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, env=dict(os.environ, NO_AT_BRIDGE="1"))
    try:
        assert process.stdout.readline().strip() == "ready"
        window = qv._pb.uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        assert native().desktop.runtime_id(window.Element)[0] == "x11"
        yield window, process
    finally:
        end_app(process)


def test_a_window_found_bare_shows_the_tree_its_program_exports_later(late_tree):
    # The control keeps the window it found; a search below it finds what
    # is in the program's frame for it once there is one.
    window, process = late_tree
    late = window.EditControl(Name="Late")
    assert late.Exists(10)
    assert process.stdout.readline().strip() == "joined"
    assert late.GetTopLevelControl().Name == window.Name


def test_a_window_found_bare_shows_its_programs_widgets_as_its_children_later(late_tree):
    # A walk down the tree from the control held since the window was bare
    # (GetChildren level by level) reaches them too, not only a search.
    window, process = late_tree
    assert process.stdout.readline().strip() == "joined"

    def walked_names():
        level, names = [window], []
        for _ in range(4):
            level = [c for e in level for c in e.GetChildren()]
            names += [c.Name for c in level]
        return names

    assert wait_until(lambda: "Late" in walked_names(), 10)
    assert window.GetFirstChildControl() is not None


@pytest.fixture
def victim(tmp_path):
    """A process with an image name of its own (`name`), for the watchdog to end: the watchdog ends every process
    of that name on the machine, another suite's beside this one too."""
    link = tmp_path / ("qv_victim_" + uuid.uuid4().hex[:8])
    os.symlink("/bin/sleep", link)
    process = subprocess.Popen([str(link), "300"])
    process.name = link.name
    yield process
    process.kill()
    process.wait()


def test_the_watchdog_ends_the_program_when_an_attempt_hangs(pb, config, log_folder, victim):
    config["processName"] = victim.name
    config["noResponseTimeoutSeconds"] = 0.2
    config["uiaMaxSearchSeconds"] = 1.5
    before = read_log(log_folder)
    pb.FindElement("WindowControl(searchDepth=1, Name='never there')", searchDelay=0, continueOnError=True)
    assert victim.wait(10) == -9
    written = read_log(log_folder)[len(before):].splitlines()
    assert any(re.fullmatch(STAMP + r"\[Warning\] Search timeout \(0\.2s\), qvTargetStr did not complete\. "
                            r"<WindowControl\(searchDepth=1, Name='never there'\)>", w) for w in written), written


def test_no_watchdog_acts_for_an_empty_process_name(pb, config, log_folder, victim):
    config["processName"] = ""
    config["noResponseTimeoutSeconds"] = 0.1
    config["uiaMaxSearchSeconds"] = 0.5
    before = read_log(log_folder)
    pb.FindElement("WindowControl(searchDepth=1, Name='never there')", searchDelay=0, continueOnError=True)
    time.sleep(0.3)
    assert victim.poll() is None
    assert read_log(log_folder) == before


@pytest.mark.parametrize("flags, answers", [
    ((3, 4), True), ((4, 3), True), ((2, 6), True), ((12, 1), True), ((True, 12), True),
    ((3, 5), False), ((3.0, 4), False), ((None, None), False),
])
def test_gnh_answers_only_for_its_flags(pb, app, flags, answers):
    button = pb.FindElement('WindowControl(searchDepth=1, Name="%s").ButtonControl(Name="OK")' % app.title)
    control, handle = pb.Gnh(button, *flags)
    if answers:
        window = button.GetTopLevelControl()
        assert control.GetRuntimeId() == window.GetRuntimeId()
        assert handle == window.NativeWindowHandle != 0
    else:
        assert (control, handle) == (None, None)


def test_gnh_on_a_window_a_string_and_a_vanished_element(pb, sample_app):
    app = sample_app()
    window = pb.FindElement('WindowControl(searchDepth=1, Name="%s")' % app.title)
    control, handle = pb.Gnh(window, 3, 4)
    assert control is window and handle == window.NativeWindowHandle
    assert pb.Gnh("WindowControl()", 3, 4) == (None, None)
    button = window.ButtonControl(Name="OK")
    assert button.Exists(3)
    app.close()
    assert pb.Gnh(button, 3, 4) == (None, None)
