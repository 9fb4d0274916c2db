"""Controls as search descriptions: what they find, where from, how deep,
which match, how long they wait and what they say when nothing is there."""
import os
import signal
import subprocess
import threading

import pytest

from conftest import PYTHON, PYTHONPATH, SampleApp, end_app
from qvrpa import uiautomation as uia
from uia_helpers import shared_app, shared_win, short_timeout, unique_title, window_of  # noqa: F401

MANY_WIDGETS_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "many_widgets_app.py")
GTK4_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "gtk4_entry_app.py")
LIST_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "list_app.py")
LOOPED_CACHE_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "looped_cache_app.py")


@pytest.mark.parametrize("describe, name", [
    (lambda w: w.ButtonControl(Name="OK"), "OK"),
    (lambda w: uia.ButtonControl(searchFromControl=w, Name="OK"), "OK"),
    (lambda w: w.ButtonControl(SubName="ena"), "Rename"),
    (lambda w: w.ButtonControl(AutomationId="rename_button"), "Rename"),
    (lambda w: w.CheckBoxControl(), "Remember me"),
    (lambda w: w.Control(AutomationId="remember"), "Remember me"),
    (lambda w: w.Control(ControlType="RadioButtonControl", Name="Large"), "Large"),
    (lambda w: w.ButtonControl(foundIndex=1), "OK"),
    (lambda w: w.ButtonControl(foundIndex=2), "Rename"),
    (lambda w: w.RadioButtonControl(foundIndex=2), "Large"),
    (lambda w: w.MenuBarControl().MenuItemControl(Name="File").MenuItemControl(Name="Quit"), "Quit"),
])
def test_a_description_finds_its_element_below_a_window(shared_win, describe, name):
    control = describe(shared_win)
    assert control.Exists(5)
    assert control.Name == name


def test_a_search_from_the_root_reaches_into_windows(shared_app, shared_win):
    entry = uia.EditControl(AutomationId="name_entry")
    assert entry.Exists(5)
    assert entry.ProcessId == shared_app.pid
    assert entry.GetTopLevelControl().GetRuntimeId() == shared_win.GetRuntimeId()


def test_class_name_found_is_class_name_searched(shared_win):
    for control in (shared_win, shared_win.EditControl(AutomationId="name_entry")):
        class_name = control.ClassName
        assert class_name
        if control is shared_win:
            again = uia.WindowControl(searchDepth=1, ClassName=class_name, Name=shared_win.Name)
        else:
            again = shared_win.EditControl(ClassName=class_name, AutomationId="name_entry")
        assert again.Exists(0, 0)
        assert again.GetRuntimeId() == control.GetRuntimeId()


@pytest.mark.parametrize("start, depth, found", [
    ("root", 1, False),          # a widget is never a child of the desktop
    ("root", 0xFFFFFFFF, True),
    ("window", 1, False),        # the button sits in boxes below the window
    ("window", 0xFFFFFFFF, True),
])
def test_search_depth_limits_how_far_down_a_search_goes(shared_win, start, depth, found):
    below = None if start == "root" else shared_win
    button = uia.ButtonControl(searchFromControl=below, searchDepth=depth, AutomationId="ok_button")
    assert button.Exists(0, 0) is found


def test_a_window_is_one_level_below_the_root(shared_app):
    assert uia.WindowControl(searchDepth=1, Name=shared_app.title).Exists(0, 0)
    assert uia.GetRootControl().WindowControl(searchDepth=1, Name=shared_app.title).Exists(0, 0)


def test_the_class_type_is_part_of_the_description(shared_win):
    # A check box class does not find the OK button by its id: the default
    # ControlType of the class narrows the search.
    assert not shared_win.CheckBoxControl(AutomationId="ok_button").Exists(0, 0)
    assert shared_win.Control(AutomationId="ok_button").Exists(0, 0)
    assert shared_win.ButtonControl(foundIndex=50).Exists(0, 0) is False


def test_an_element_is_found_once_and_then_held(shared_win):
    ok = shared_win.ButtonControl(Name="OK")
    first = ok.Element
    assert ok.Element is first
    assert ok.Refind(maxSearchSeconds=1)
    assert ok.GetRuntimeId() == shared_win.ButtonControl(Name="OK").GetRuntimeId()


def test_a_missing_element_raises_lookup_error_after_the_global_timeout(shared_win, short_timeout):
    missing = shared_win.ButtonControl(Name="No such button")
    with pytest.raises(LookupError) as error:
        missing.Name
    assert str(error.value) == "Find Control Timeout(0.5s): {ControlType: ButtonControl, Name: 'No such button'}"
    assert uia.TIME_OUT_SECOND == short_timeout


def test_a_missing_ancestor_is_named_in_the_error(short_timeout):
    title = unique_title("ghost")
    with pytest.raises(LookupError) as error:
        uia.WindowControl(searchDepth=1, Name=title).ButtonControl(Name="OK").Element
    assert str(error.value) == "Find Control Timeout(0.5s): {ControlType: WindowControl, Name: '%s'}" % title


def test_refind_answers_instead_of_raising_when_asked(shared_win):
    missing = shared_win.EditControl(AutomationId="no_such_entry")
    assert missing.Refind(maxSearchSeconds=0, searchIntervalSeconds=0, raiseException=False) is False
    with pytest.raises(LookupError, match=r"^Find Control Timeout\(0s\): "):
        missing.Refind(maxSearchSeconds=0, searchIntervalSeconds=0)


def test_exists_and_disappears_follow_an_application_that_quits():
    app = SampleApp(unique_title("quits"))
    try:
        win = window_of(app)
        entry = win.EditControl(AutomationId="name_entry")
        held = uia.Control(element=entry.Element)
        assert entry.Exists(0, 0) and held.Exists(0, 0)
        assert entry.Disappears(0, 0) is False
        assert held.Disappears(0, 0) is False
    finally:
        app.close()
    assert win.Disappears(10)
    assert entry.Disappears(5)
    assert held.Disappears(5)
    assert win.Exists(0, 0) is False
    assert entry.Exists(0, 0) is False
    assert held.Exists(0, 0) is False
    with pytest.raises(LookupError):
        held.Name


def test_a_window_whose_program_does_not_answer_is_read_once_it_answers():
    # A stopped program answers no question: its window is found from what X
    # knows of it, and what it holds is asked of the program once it answers.
    app = SampleApp(unique_title("stopped"))
    try:
        window = uia.WindowControl(searchDepth=1, Name=app.title)
        assert window.Exists(5)
        os.kill(app.pid, signal.SIGSTOP)
        try:
            assert window.Refind(0, 0)
            assert uia.ControlFromHandle(window.NativeWindowHandle).Name == app.title
        finally:
            os.kill(app.pid, signal.SIGCONT)
        assert window.ButtonControl(Name="OK").Exists(5)
    finally:
        app.close()


def test_a_window_held_before_its_program_exported_its_elements_is_searched_once_it_does():
    # GTK 4 exports its tree seconds after its window maps: a window held
    # from before then is a bare window, searched again at each attempt.
    title = unique_title("gtk4")
    process = subprocess.Popen([PYTHON, GTK4_APP, "--title", title], stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        if window.GetRuntimeId()[0] != "x11":
            pytest.skip("the program exported its elements before its window was seen")
        assert window.EditControl(Name="Second").Exists(30)
    finally:
        end_app(process)


def test_a_search_that_runs_out_of_time_in_a_program_that_answers_finds_nothing():
    # Five thousand widgets take longer to walk than a search attempt's time;
    # the rows' unnamed boxes read after it are answers, not silence.
    title = unique_title("many")
    process = subprocess.Popen([PYTHON, MANY_WIDGETS_APP, "--title", title, "--rows", "555"],
                               stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        assert window.Control(Name="no such widget").Exists(1) is False
    finally:
        end_app(process)


@pytest.mark.parametrize("use", ["Exists", "Element"])
def test_a_window_that_was_reopened_is_looked_for_again(use):
    title = unique_title("reopened")
    first = SampleApp(title)
    try:
        win = window_of(first)
        ok = win.ButtonControl(Name="OK")
        assert ok.Exists(5)
    finally:
        first.close()
    # Waited on through another description, so that `win` still holds the
    # element of the window that is gone.
    assert uia.WindowControl(searchDepth=1, Name=title).Disappears(10)
    second = SampleApp(title)
    try:
        if use == "Exists":
            assert ok.Exists(10)
        else:
            assert win.ButtonControl(Name="OK").Element is not None
        assert win.ProcessId == second.pid
    finally:
        second.close()


def test_exists_searches_its_whole_time_when_the_window_it_searches_goes_away():
    # The window closes while Exists looks below it, and another of its
    # title comes, which holds the button.
    title = unique_title("replaced")
    first = subprocess.Popen([PYTHON, LIST_APP, "--title", title, "--exit-after", "2"], stdout=subprocess.PIPE,
                             text=True)
    later = []

    def replace():
        first.wait()
        later.append(SampleApp(title))

    thread = threading.Thread(target=replace)
    thread.start()
    try:
        assert first.stdout.readline().strip() == "ready"
        win = uia.WindowControl(searchDepth=1, Name=title)
        assert win.Exists(10)
        assert win.ButtonControl(Name="Rename").Exists(30)
        # The new program's window can show before its start has returned.
        thread.join(30)
        assert win.ProcessId == later[0].pid
    finally:
        end_app(first)
        thread.join()
        for app in later:
            app.close()


@pytest.mark.parametrize("kwargs, error, text", [
    ({"Nme": "OK"}, TypeError, "'Nme'"),
    ({"name": "OK"}, TypeError, "'name'"),
    ({"RegexName": "O.*"}, TypeError, "'RegexName'"),
    ({"Name": 3}, TypeError, "Name must be str"),
    ({"ControlType": "NoSuchControl"}, ValueError, "'NoSuchControl'"),
    ({"foundIndex": 0}, ValueError, "foundIndex"),
    ({"searchDepth": 0}, ValueError, "searchDepth"),
    ({"searchInterval": -1}, ValueError, "searchInterval"),
    ({"searchFromControl": "window"}, TypeError, "searchFromControl"),
    ({"element": "not an element"}, TypeError, "element"),
])
def test_a_bad_description_is_refused_when_made(kwargs, error, text):
    with pytest.raises(error) as caught:
        uia.ButtonControl(**kwargs)
    assert text in str(caught.value)


def test_a_control_method_refuses_an_unknown_property_too(shared_win):
    with pytest.raises(TypeError, match="'Title'"):
        shared_win.ButtonControl(Title="OK")


@pytest.mark.parametrize("seconds, error", [(-1, ValueError), ("5", TypeError), (None, TypeError)])
def test_the_global_timeout_refuses_bad_values(seconds, error):
    before = uia.TIME_OUT_SECOND
    with pytest.raises(error):
        uia.SetGlobalSearchTimeout(seconds)
    assert uia.TIME_OUT_SECOND == before


def test_the_global_timeout_can_be_assigned_as_a_module_name(short_timeout):
    uia.TIME_OUT_SECOND = 2
    try:
        missing = uia.WindowControl(searchDepth=1, Name=unique_title("absent"))
        with pytest.raises(LookupError, match=r"^Find Control Timeout\(2s\)"):
            missing.Element
    finally:
        uia.SetGlobalSearchTimeout(short_timeout)


# Looks below a window whose program names its elements in a loop (its cache names a panel as the window's parent
# and the window as the panel's, and the panel names the window as its child): each ends, below the window and from
# the desktop, with what is there found. In a process of their own: a walk round the loop would not end, or
# would end that process.
LOOPED_LOOKUPS = r"""
import sys
from qvrpa import uiautomation as uia
window = uia.WindowControl(searchDepth=1, Name=sys.argv[1])
print(window.ButtonControl(Name="Target").Exists(5), window.ButtonControl(Name="Missing").Exists(0.5),
      uia.ButtonControl(Name="Missing").Exists(0.5), flush=True)
"""


def test_a_search_through_elements_that_name_each_other_in_a_loop_ends(tmp_path):
    title = unique_title("looped")
    app = subprocess.Popen([PYTHON, LOOPED_CACHE_APP, "--title", title], stdout=subprocess.PIPE, text=True)
    try:
        assert app.stdout.readline().strip() == "ready"
        done = subprocess.run([PYTHON, "-c", LOOPED_LOOKUPS, title], env=dict(os.environ, PYTHONPATH=PYTHONPATH),
                              cwd=str(tmp_path), capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stdout) == (0, "True False False\n"), done.stderr
    finally:
        end_app(app)
