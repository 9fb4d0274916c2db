"""The Window commands on the form app's real top-level windows, checked
through the window manager's own properties as a second X client reads them."""
import json
import os
import socket
import subprocess
import uuid

import pytest
from Xlib import X

from conftest import PROGRAM_START, PYTHON, REPO, SAMPLE_APP, end_app, run_python, x_server
from desktop_programs import DesktopProgram
from form_app_helpers import (busy_window_manager, form, fresh_form, put_away, resumed_once_asked,  # noqa: F401
                              wait_until, xview)
from qvrpa import uiautomation as uia
from window_manager_helpers import mutter


@pytest.fixture(scope="module")
def Window(qv):
    return qv.Window


def test_show_states_are_the_window_managers(Window, fresh_form, xview):
    xid = fresh_form.window.NativeWindowHandle
    maximized = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
    assert Window.Show(fresh_form.target, "max") is True
    assert wait_until(lambda: maximized <= xview.net_wm_state(xid))
    # Already maximised: answered at once, and still so.
    assert Window.Show(fresh_form.target, "max") is True
    assert maximized <= xview.net_wm_state(xid)
    assert Window.Show(fresh_form.target, "restore") is True
    assert wait_until(lambda: not maximized & xview.net_wm_state(xid))
    assert Window.Show(fresh_form.target, "min") is True
    assert wait_until(lambda: "_NET_WM_STATE_HIDDEN" in xview.net_wm_state(xid))
    assert Window.Show(fresh_form.target, "min") is True
    assert Window.Show(fresh_form.target, "restore") is True
    assert wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in xview.net_wm_state(xid))
    assert Window.Show(fresh_form.target, "hide") is True
    assert wait_until(lambda: not xview.is_viewable(xid))
    assert Window.Show(fresh_form.window, "show") is True
    assert wait_until(lambda: xview.is_viewable(xid))


def test_a_window_that_gnomes_window_manager_minimises_is_answered_minimised(Window, xview):
    """GNOME's window manager keeps a minimised window mapped, and leaves it out of what it draws: the window is
    minimised once the window manager says it is hidden."""
    manager = mutter()
    title = "minimised " + uuid.uuid4().hex[:8]
    process = subprocess.Popen(["/usr/bin/xlogo", "-title", title], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(PROGRAM_START)
        target = "WindowControl(searchDepth=1, Name='%s')" % title
        assert Window.Show(target, "min") is True
        assert "_NET_WM_STATE_HIDDEN" in xview.net_wm_state(window.NativeWindowHandle)
        assert Window.Show(target, "restore") is True
        assert "_NET_WM_STATE_HIDDEN" not in xview.net_wm_state(window.NativeWindowHandle)
    finally:
        end_app(process)
        manager.close()


def test_window_commands_answer_what_they_did_to_a_window_not_on_the_screen(Window, qv, put_away, xview, tmp_path):
    """The window manager keeps the window on a workspace not shown, or
    minimised: it is maximised and restored where it is, and activating it
    shows it, the workspace it is on included."""
    xid, elsewhere = put_away.xid, xview.workspace_of(put_away.xid) == 1
    maximized = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
    if elsewhere:
        assert Window.Show(put_away.target, "max") is True
        assert maximized <= xview.net_wm_state(xid)
        assert Window.Show(put_away.target, "restore") is True
        assert not maximized & xview.net_wm_state(xid)
        assert Window.Show(put_away.target, "show") is True
        assert (xview.workspace_shown(), xview.workspace_of(xid)) == (0, 1)
        assert not xview.is_viewable(xid)
    # An element capture brings its window forward first, and reads it.
    picture = tmp_path / "window.png"
    assert qv.WinElement.ScreenCapture(put_away.target, str(picture), delayBefore=0, delayAfter=0) is True
    assert xview.is_viewable(xid) and xview.active_window() == xid
    assert xview.workspace_shown() == (1 if elsewhere else 0)
    size = Window.GetSize(put_away.target)
    centre = (size["x"] + size["width"] // 2, size["y"] + size["height"] // 2)
    assert qv.Image.GetColor(put_away.target, setForeground=False, delayBefore=0) == \
        "%02X%02X%02X" % xview.grab(*centre, 1, 1)[0][0]
    if elsewhere:
        xview.ask_window_manager(xview.root.id, "_NET_CURRENT_DESKTOP", 0, X.CurrentTime)
        assert wait_until(lambda: xview.workspace_shown() == 0 and not xview.is_viewable(xid))
    else:
        assert Window.Show(put_away.target, "min") is True
    assert Window.SetActive(put_away.target) is True
    assert xview.is_viewable(xid) and xview.active_window() == xid


def test_a_widget_target_acts_on_its_window(Window, fresh_form, xview):
    xid = fresh_form.window.NativeWindowHandle
    button = fresh_form.widget_target("apply_button", "ButtonControl")
    assert Window.TopMost(button) is True
    assert wait_until(lambda: "_NET_WM_STATE_ABOVE" in xview.net_wm_state(xid))
    assert Window.TopMost(button, False) is True
    assert wait_until(lambda: "_NET_WM_STATE_ABOVE" not in xview.net_wm_state(xid))
    assert Window.GetClass(button) == xview.wm_class(xid)
    assert Window.GetPID(button) == fresh_form.pid
    assert Window.Exists(button) is True


def test_set_active_and_get_active(Window, fresh_form, xview):
    for control in (fresh_form.details, fresh_form.window):
        xid = control.NativeWindowHandle
        assert Window.SetActive(control) is True
        assert wait_until(lambda: xview.active_window() == xid)
        assert Window.GetActive() == xid
        active = Window.GetActive(False)
        assert isinstance(active, uia.WindowControl)
        assert active.GetRuntimeId() == control.GetRuntimeId()


# Programs of four kinds: GTK, which names its process (_NET_WM_PID); Tk,
# which does not; xlogo and xeyes, which do not either and come with an X
# border of their own that the window manager takes off.
TK_WINDOW = "import sys, tkinter; root = tkinter.Tk(); root.title(sys.argv[1]); root.mainloop()"
PROGRAMS = {
    "gtk": lambda title: [PYTHON, SAMPLE_APP, "--title", title],
    "tk": lambda title: [PYTHON, "-c", TK_WINDOW, title],
    "xlogo": lambda title: ["/usr/bin/xlogo", "-title", title],
    "xeyes": lambda title: ["/usr/bin/xeyes", "-title", title],
}
MORE_PROGRAMS = {
    "qt": lambda title: [PYTHON, os.path.join(REPO, "tests", "apps", "qt_form_app.py"), "--title", title],
}


class ProgramWindow:
    def __init__(self, kind, *options):
        self.title = "%s %s" % (kind, uuid.uuid4().hex[:8])
        self.argv = {**PROGRAMS, **MORE_PROGRAMS}[kind](self.title) + list(options)
        self.process = subprocess.Popen(self.argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.target = "WindowControl(searchDepth=1, Name='%s')" % self.title
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        if not self.window.Exists(10):
            self.close()
            raise RuntimeError("no window of " + kind)

    def close(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(params=sorted(PROGRAMS))
def program(request):
    window = ProgramWindow(request.param)
    yield window
    window.close()


def test_pid_and_path_of_a_window_that_names_no_process(Window, program):
    assert Window.GetPID(program.target) == program.process.pid
    assert Window.GetPath(program.target) == os.path.realpath(program.argv[0])


def set_properties(xid, properties):
    for name, (form, value) in properties.items():
        subprocess.run(["xprop", "-id", str(xid), "-f", name, form, "-set", name, value], check=True)


# A process id counts on the host the window names (WM_CLIENT_MACHINE): from
# another host it names some unrelated local process, and the process the
# server knows for such a window is the relay that carries it here. On this
# host the server's process counts, whatever the window declares.
@pytest.mark.parametrize("machine, declares_pid, known", [
    ("otherhost", True, False),
    ("otherhost", False, False),
    (socket.gethostname(), True, True),
])
def test_a_window_of_another_host_names_no_process(Window, qv, machine, declares_pid, known):
    sleeper = subprocess.Popen(["/usr/bin/sleep", "60"])
    window = ProgramWindow("tk")
    try:
        properties = {"WM_CLIENT_MACHINE": ("8s", machine)}
        if declares_pid:
            properties["_NET_WM_PID"] = ("32c", str(sleeper.pid))
        set_properties(window.window.NativeWindowHandle, properties)
        expected = window.process.pid if known else 0
        assert Window.GetPID(window.target) == expected
        if not known:
            with pytest.raises(ValueError):
                qv.App.Kill(Window.GetPID(window.target))
            assert sleeper.poll() is None and window.process.poll() is None
    finally:
        window.close()
        sleeper.kill()
        sleeper.wait()


def check_moves(Window, qv, program, xview, steps):
    # The window's rectangle is its frame's, as X has it: a move puts its
    # corner where asked (negative coordinates count as 0), a resize gives
    # it the size asked, and the size read back is that same rectangle.
    xid = program.window.NativeWindowHandle
    expected = list(xview.frame_rect(xid))
    for command, a, b in steps:
        getattr(Window, command)(program.target, a, b)
        at = 0 if command == "Move" else 2
        expected[at:at + 2] = [max(a, 0), max(b, 0)]
        assert wait_until(lambda: list(xview.frame_rect(xid)) == expected), (command, a, b)
        size = Window.GetSize(program.target)
        assert [size["x"], size["y"], size["width"], size["height"]] == expected, (command, a, b)
        rect = qv.WinElement.GetRect(program.target, "screen", delayBefore=0, delayAfter=0)
        assert [rect["x"], rect["y"], rect["width"], rect["height"]] == expected, (command, a, b)


def test_move_and_set_size_place_the_rectangle_that_get_size_reads(Window, qv, program, xview):
    check_moves(Window, qv, program, xview, [("Move", 300, 240), ("SetSize", 430, 340), ("Move", -100, 20),
                                             ("SetSize", 480, 360), ("Move", 610, -5)])


# Toolkits that report their window's place in their own way: Qt 5 gives the
# client area inside the window manager's frame, GTK 4 its content inside its
# resize border, at 0,0 wherever the window is. The rectangle is X's all the same.
FOREIGN_STEPS = {
    "featherpad": [("Move", 101, 77), ("SetSize", 900, 640), ("Move", 300, 240)],
    "gnome-calculator": [("Move", 200, 150), ("Move", 610, 40)],
}


@pytest.fixture(params=sorted(FOREIGN_STEPS))
def foreign(request):
    program = DesktopProgram(request.param)
    program.steps = FOREIGN_STEPS[request.param]
    yield program
    program.close()


def test_move_and_set_size_of_qt_and_gtk4_windows_read_back(Window, qv, foreign, xview):
    check_moves(Window, qv, foreign, xview, foreign.steps)


# The window manager keeps a window's place in the terms of the gravity the
# window declares (WM_NORMAL_HINTS): a request in other terms (NorthWest,
# the frame's corner) left openbox reading the place wrong later, so that
# a Static window (KWrite, which restores its place) came back from a
# maximise off by its frame's sides and a move back to where it had been
# moved nothing; a resize shifted it. Openbox reckons the middle gravities
# otherwise than their definition does, which a second request makes good.
GRAVITY_WINDOWS = {
    "GTK 3, NorthWest": lambda: ProgramWindow("gtk"),
    "GTK 3, Static": lambda: ProgramWindow("gtk", "--gravity", "static"),
    "GTK 3, Center": lambda: ProgramWindow("gtk", "--gravity", "center"),
    "GTK 3, SouthEast": lambda: ProgramWindow("gtk", "--gravity", "south_east"),
    "Qt 5, NorthWest": lambda: ProgramWindow("qt"),
    "KWrite, Static": lambda: DesktopProgram("kwrite"),
}


@pytest.fixture(params=sorted(GRAVITY_WINDOWS))
def gravity_window(request):
    window = GRAVITY_WINDOWS[request.param]()
    yield window
    window.close()


# A fresh window is resized first, then moved; one moved, maximised and
# restored is moved back to where it was (which the restore has put it back
# to), then resized and moved.
@pytest.mark.parametrize("before, steps", [
    (None, [("SetSize", 700, 500), ("Move", 400, 300), ("SetSize", 720, 510)]),
    ([("Move", 400, 300)], [("Move", 400, 300), ("SetSize", 720, 510), ("Move", 150, 120)]),
], ids=["as shown", "after a maximise and a restore"])
def test_a_window_of_any_gravity_is_placed_and_sized_where_asked(Window, qv, gravity_window, xview, before, steps):
    if before:
        check_moves(Window, qv, gravity_window, xview, before)
        assert Window.Show(gravity_window.target, "max") is True
        assert Window.Show(gravity_window.target, "restore") is True
    check_moves(Window, qv, gravity_window, xview, steps)


# A window that sizes in steps, as a terminal by its character cells, within
# a least and a largest size: xlogo takes its shell's size hints as resources.
STEPS = {"baseWidth": 2, "baseHeight": 2, "widthInc": 9, "heightInc": 17, "minWidth": 281, "minHeight": 206,
         "maxWidth": 1001, "maxHeight": 801}


@pytest.fixture
def stepped():
    window = ProgramWindow("xlogo", *[word for name, value in STEPS.items() for word in ("-xrm", "*%s: %d" % (name, value))])
    yield window
    window.close()


@pytest.mark.parametrize("width, height", [(800, 600), (100, 100), (1500, 1000)],
                         ids=["rounded to its steps", "its least size", "its largest size"])
def test_a_window_that_sizes_in_steps_gets_the_size_its_steps_allow(Window, stepped, xview, width, height):
    xid = stepped.window.NativeWindowHandle
    frame, client = xview.frame_rect(xid), xview.client_rect(xid)
    asked = (width - (frame[2] - client[2]), height - (frame[3] - client[3]))
    assert Window.SetSize(stepped.target, width, height) is None
    got = xview.client_rect(xid)[2:]
    for side, base, step, least, most in ((0, "baseWidth", "widthInc", "minWidth", "maxWidth"),
                                          (1, "baseHeight", "heightInc", "minHeight", "maxHeight")):
        wanted = min(max(asked[side], STEPS[least]), STEPS[most])
        assert (got[side] - STEPS[base]) % STEPS[step] == 0 and abs(got[side] - wanted) < STEPS[step], (got, asked)
    size = Window.GetSize(stepped.target)
    assert (size["width"], size["height"]) == xview.frame_rect(xid)[2:]


# Without a window manager nobody keeps a window to its size steps but its
# program: GTK sizes its window to them a moment after the server sized it
# as asked. The size is judged once the program has done so, and a program
# that keeps another size is named as the keeper (tests/apps' sample app with
# steps; a plain Xlib program that sizes itself back).
KEEPER = """
import sys
from Xlib import X, Xutil, display
d = display.Display()
w = d.screen().root.create_window(100, 100, 300, 200, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                                  event_mask=X.StructureNotifyMask)
w.set_wm_name(sys.argv[1])
w.set_wm_normal_hints(flags=Xutil.PResizeInc, width_inc=10, height_inc=10)
w.map()
d.sync()
print("ready", flush=True)
while True:
    e = d.next_event()
    if e.type == X.ConfigureNotify and (e.width, e.height) != (300, 200):
        w.configure(width=300, height=200)
        d.sync()
"""

@pytest.fixture
def no_window_manager():
    with x_server("1280x1024x24") as name:
        yield name


def set_sizes_without_a_window_manager(name, title, sizes, tmp_path):
    """SetSize of the window titled `title` to each size, by a script on the display `name`; gives per size the
    window's size read by another client right after the call returned, or the call's error."""
    robot = """
import json, sys
from Xlib import display
from qvrpa.qvworker import Window
from qvrpa import uiautomation as uia
view = display.Display()
window = uia.WindowControl(searchDepth=1, Name=%r)
xid = window.NativeWindowHandle
for width, height in %r:
    try:
        Window.SetSize(window, width, height)
    except RuntimeError as raised:
        print(json.dumps(str(raised)), flush=True)
        continue
    geometry = view.create_resource_object("window", xid).get_geometry()
    print(json.dumps([geometry.width, geometry.height]), flush=True)
""" % (title, sizes)
    done = run_python(robot, tmp_path, tmp_path, timeout=120, env={"DISPLAY": name})
    assert done.returncode == 0, done.stderr
    return [json.loads(line) for line in done.stdout.splitlines()]


def test_set_size_without_a_window_manager_is_judged_by_the_programs_own_steps(no_window_manager, tmp_path):
    title = "stepped " + uuid.uuid4().hex[:8]
    app = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", title, "--width-step", "9", "--height-step", "17"],
                           stdout=subprocess.PIPE, text=True, env=dict(os.environ, DISPLAY=no_window_manager))
    try:
        assert app.stdout.readline().strip() == "ready"
        sizes = [(700, 500), (640, 420), (701, 333), (455, 299), (700, 500), (640, 420)]
        for (width, height), got in zip(sizes, set_sizes_without_a_window_manager(no_window_manager, title, sizes,
                                                                                 tmp_path)):
            assert isinstance(got, list), got
            # Base 2x2, steps 9x17: what GTK makes of the request.
            assert (got[0] - 2) % 9 == 0 and (got[1] - 2) % 17 == 0, (width, height, got)
            assert abs(got[0] - width) < 9 and abs(got[1] - height) < 17, (width, height, got)
    finally:
        end_app(app)


def test_a_program_that_keeps_its_size_is_named_where_no_window_manager_runs(no_window_manager, tmp_path):
    title = "keeper " + uuid.uuid4().hex[:8]
    app = subprocess.Popen([PYTHON, "-c", KEEPER, title], stdout=subprocess.PIPE, text=True,
                           env=dict(os.environ, DISPLAY=no_window_manager))
    try:
        assert app.stdout.readline().strip() == "ready"
        # Off its steps: the program's answer is waited for.
        assert set_sizes_without_a_window_manager(no_window_manager, title, [(505, 403)], tmp_path) == [
            'its program kept the window at {"height": 200, "width": 300, "x": 100, "y": 100} instead of width 505, '
            'height 403']
    finally:
        end_app(app)


def test_a_window_manager_at_work_for_a_moment_is_waited_for(Window, xview):
    window = ProgramWindow("xlogo")
    try:
        xid = window.window.NativeWindowHandle
        for command, a, b, at in (("Move", 300, 200, 0), ("SetSize", 500, 400, 2)):
            expected = list(xview.frame_rect(xid))
            expected[at:at + 2] = [a, b]
            with busy_window_manager(xview, 1.5):
                assert getattr(Window, command)(window.target, a, b) is None
            assert list(xview.frame_rect(xid)) == expected, command
        # One that does not answer at all is not said to have kept the window.
        with busy_window_manager(xview):
            with pytest.raises(TimeoutError) as raised:
                Window.Move(window.target, 150, 120)
        assert str(raised.value) == "the window manager did not answer within 5 s when asked for x 150, y 120"
        assert wait_until(lambda: xview.frame_rect(xid)[:2] == (150, 120))
    finally:
        window.close()


def test_an_activation_is_judged_by_the_window_not_by_what_a_stopped_window_manager_wrote_last(Window, sample_app,
                                                                                               xview):
    """Hidden and shown again by its program while the window manager is
    stopped, the window stays unmapped (its map waits for the window manager)
    and has lost the input focus, while the root still names it active."""
    app = sample_app()
    window = uia.WindowControl(searchDepth=1, Name=app.title)
    xid = window.NativeWindowHandle
    assert Window.SetActive(window) is True
    with busy_window_manager(xview):
        xview.withdraw(xid)
        xview.display.create_resource_object("window", xid).map()
        xview.display.sync()
        assert xview.active_window() == xid and not xview.is_viewable(xid)
        with pytest.raises(TimeoutError) as raised:
            Window.SetActive(window)
        assert str(raised.value) == "the window manager did not answer within 5 s when asked to activate the window"
        assert not xview.is_viewable(xid)
    # The window manager back at work shows the window (the map it held, once a loaded machine lets it get
    # there), and activates it.
    assert wait_until(lambda: xview.is_viewable(xid), 30)
    assert Window.SetActive(window) is True
    assert xview.is_viewable(xid) and xview.active_window() == xid
    # GTK puts the focus on a child window of its own.
    focus = xview.display.get_input_focus().focus
    assert xid in (focus.id, focus.query_tree().parent.id)


def test_a_request_for_what_a_middle_gravity_window_has_is_judged_once_the_window_manager_dealt_with_it(Window,
                                                                                                       xview):
    # Openbox reckons a Center window's request otherwise than its
    # definition and moves the window by the difference, also where the
    # request names the place or size it has: read before openbox got to
    # it, the window looked done already and was moved off a moment later.
    window = ProgramWindow("gtk", "--gravity", "center")
    try:
        xid = window.window.NativeWindowHandle
        Window.Move(window.target, 400, 300)
        asked = [400, 300] + list(xview.frame_rect(xid))[2:]
        for command, a, b in (("Move", 400, 300), ("SetSize", asked[2], asked[3])):
            with busy_window_manager(xview, 0.5):
                assert getattr(Window, command)(window.target, a, b) is None
            assert not wait_until(lambda: list(xview.frame_rect(xid)) != asked, 1.5), command
    finally:
        window.close()


def titled(xview, title):
    """The ids of the root's children titled `title`."""
    found = []
    for child in xview.root.query_tree().children:
        try:
            if child.get_wm_name() == title:
                found.append(child.id)
        except Exception:
            pass  # gone meanwhile
    return found


@pytest.mark.parametrize("shown", ["new, by its element", "new, by its id", "again"])
def test_a_window_that_the_window_manager_has_yet_to_take_on_is_waited_for(Window, sample_app, xview, shown):
    """A window shown while the window manager is at work: it lists the
    window only once it gets to it, and shows a window before it lists it."""
    if shown == "again":
        window = uia.WindowControl(searchDepth=1, Name=sample_app().title)
        xid = window.NativeWindowHandle
        assert Window.Show(window, "hide") is True
        assert wait_until(lambda: xid not in xview.clients())
    process = None
    try:
        with busy_window_manager(xview):
            if shown == "again":
                # The program shows it itself.
                xview.display.create_resource_object("window", xid).map()
                xview.display.sync()
            else:
                title = "sample " + uuid.uuid4().hex[:8]
                process = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", title], stdout=subprocess.PIPE)
                window = uia.WindowControl(searchDepth=1, Name=title)
                assert window.Exists(10)
                assert wait_until(lambda: titled(xview, title))
                xid = titled(xview, title)[0]
            with resumed_once_asked(xview):
                if shown == "new, by its id":
                    window = uia.ControlFromHandle(xid)
                    assert window is not None
                assert Window.Show(window, "max") is True
        assert "_NET_WM_STATE_MAXIMIZED_HORZ" in xview.net_wm_state(window.NativeWindowHandle)
    finally:
        if process:
            end_app(process)


# A search for any type finds the window as a window.
@pytest.mark.parametrize("kind", ["WindowControl", "Control"])
def test_close_ends_only_the_window_it_names(Window, fresh_form, xview, kind):
    details = fresh_form.details.NativeWindowHandle
    main = fresh_form.window.NativeWindowHandle
    assert Window.Close(fresh_form.details_target.replace("WindowControl(", kind + "(", 1)) is None
    assert wait_until(lambda: not xview.exists(details))
    assert Window.Exists(fresh_form.details_target) is False
    assert xview.exists(main)
    # Closing the main window by one of its widgets ends the program.
    Window.Close(fresh_form.widget("apply_button", "ButtonControl"))
    assert fresh_form.process.wait(10) == 0


def test_windows_are_found_again_after_a_rename_and_never_in_a_closed_ones_id(Window, qv, sample_app, xview):
    # Which X window shows a window element is remembered; a renamed window
    # and a new window that took a closed one's id must not mislead it.
    app = sample_app(x=200, y=150)
    kept = uia.WindowControl(searchDepth=1, Name=app.title)
    xid = kept.NativeWindowHandle

    def size_of(xid):
        left, top, width, height = xview.frame_rect(xid)
        return {"height": height, "width": width, "x": left, "y": top}

    qv.WinMouse.Action(kept.ButtonControl(AutomationId="rename_button"), simulateType="message", delayBefore=0,
                       delayAfter=0)
    renamed = "WindowControl(searchDepth=1, Name='%s renamed')" % app.title
    assert wait_until(lambda: Window.Exists(renamed))
    assert Window.GetSize(renamed) == Window.GetSize(kept) == size_of(xid)
    assert uia.WindowControl(searchDepth=1, Name=app.title + " renamed").NativeWindowHandle == xid

    app.close()
    assert wait_until(lambda: not xview.exists(xid))
    with pytest.raises(LookupError):
        Window.GetSize(kept)
    # The server gives a new client the ids of one that has left: usually the
    # same window id.
    second = sample_app(x=600, y=400)
    second_window = uia.WindowControl(searchDepth=1, Name=second.title)
    assert Window.GetSize(second_window) == size_of(second_window.NativeWindowHandle)
    with pytest.raises(LookupError):
        Window.GetSize(kept)
    assert kept.Exists(0) is False


def test_path_and_pid_of_the_program(Window, form):
    assert Window.GetPID(form.target) == form.pid
    assert Window.GetPath(form.target) == os.path.realpath("/usr/bin/python3")


def test_path_of_a_program_that_has_ended(Window):
    ended = subprocess.Popen(["/bin/true"])
    ended.wait()

    class EndedWindow(_StubWindow):
        ProcessId = ended.pid

    with pytest.raises(ProcessLookupError):
        Window.GetPath(EndedWindow(True))


def test_exists(Window, form):
    assert Window.Exists(form.target) is True
    assert Window.Exists(form.window) is True
    # One attempt, without waiting for the window to come.
    assert Window.Exists("WindowControl(searchDepth=1, Name='no such window here')") is False
    with pytest.raises(ValueError) as raised:
        Window.Exists(uia.WindowControl(element=form.widget("apply_button").Element))
    assert str(raised.value) == "目标元素不是顶级元素"


class UnnamedSampleApp:
    """The sample app whose window shows its title on the X side only: its
    accessible name is empty."""

    def __init__(self):
        self.title = "unnamed " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", self.title, "--unnamed"],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def close(self):
        end_app(self.process)


@pytest.fixture(params=["speedcrunch", "gtk"])
def named_by_x(request, tmp_path):
    program = DesktopProgram("speedcrunch", home=tmp_path) if request.param == "speedcrunch" else UnnamedSampleApp()
    yield program
    program.close()


def test_a_window_without_an_accessible_name_goes_by_its_title(Window, qv, named_by_x, xview):
    """Qt names a minimised window by its icon text, which is mostly empty; the
    GTK window has no accessible name at all. Each is found, read and restored
    by the title it shows, as it was minimised by it."""
    title = named_by_x.title
    window = uia.WindowControl(searchDepth=1, Name=title)
    assert window.Exists(10)
    xid = window.NativeWindowHandle
    assert Window.Show(window, "min") is True
    assert wait_until(lambda: "_NET_WM_STATE_HIDDEN" in xview.net_wm_state(xid))
    target = "WindowControl(searchDepth=1, Name='%s')" % title
    assert Window.Exists(window) is True
    assert Window.Exists(target) is True
    picked = qv.WinElement.FindElementByQv(json.dumps([{"ControlType": "WindowControl", "Name": title}]),
                                           searchDelay=2000, delayBefore=0, delayAfter=0)
    assert picked.NativeWindowHandle == xid
    assert qv.WinElement.GetValue(picked, "name", delayBefore=0, delayAfter=0) == title
    assert Window.Show(target, "restore") is True
    assert wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in xview.net_wm_state(xid))


def test_a_minimised_window_goes_by_the_name_it_had_when_shown(Window, qv):
    """KDE's programs: Qt adds the program's name to the title bar, while the
    accessible name is the window's own title, and names a minimised window by
    its icon text, which is mostly empty."""
    name = "copy \u00e9 %s.txt *" % uuid.uuid4().hex[:8]
    process = subprocess.Popen([PYTHON, os.path.join(REPO, "tests", "apps", "qt_form_app.py"), "--title", name,
                                "--app-name", "KWrite"], stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "ready"
        by_name = "WindowControl(searchDepth=1, Name='%s')" % name
        by_title = "WindowControl(searchDepth=1, Name='%s \u2014 KWrite')" % name
        assert Window.GetPID(by_name) == process.pid
        assert Window.Show(by_name, "min") is True
        assert Window.GetPID(by_name) == Window.GetPID(by_title) == process.pid
        assert uia.WindowControl(searchDepth=1, Name=name).Name == name
        assert Window.Show(by_name, "restore") is True
        assert Window.Show(by_title, "min") is True
        assert Window.Show(by_name, "restore") is True
    finally:
        end_app(process)


class _StubWindow(uia.WindowControl):
    """A top-level window whose window calls answer what the test sets: the
    layer's real calls only ever answer booleans."""

    def __init__(self, answer):
        super().__init__(Name="stub")
        self.answer = answer

    def IsTopLevel(self):
        return True

    def IsMaximize(self):
        return False

    def Show(self):
        return self.answer

    Hide = Maximize = Minimize = Restore = Show


class _StubPane(uia.PaneControl):
    def IsTopLevel(self):
        return True


@pytest.mark.parametrize("answer, expected", [(0, True), (7, True), (True, True), (False, False)])
def test_show_maps_the_answer_of_the_layer(Window, answer, expected):
    assert Window.Show(_StubWindow(answer), "max") is expected


def test_show_refuses_an_answer_of_another_kind(Window):
    with pytest.raises(TypeError) as raised:
        Window.Show(_StubWindow("done"), "hide")
    assert str(raised.value) == "showStatus is \u201chide\u201d and result is done,the result type is str"


def test_close_and_exists_refuse_a_top_level_control_of_another_kind(Window):
    with pytest.raises(TypeError) as raised:
        Window.Close(_StubPane(Name="pane"))
    assert str(raised.value) == "_StubPane is not WindowControl,only WindowControl can be closed"
    with pytest.raises(TypeError) as raised:
        Window.Exists(_StubPane(Name="pane"))
    assert str(raised.value).endswith(" type should be str or WindowControl")


@pytest.mark.parametrize("call, kind, text", [
    (lambda W: W.Close(12345), TypeError, "12345 type should be str or Control"),
    (lambda W: W.SetActive(None), TypeError, "None type should be str or Control"),
    (lambda W: W.GetActive(1), TypeError, "1 type should be bool"),
    (lambda W: W.Show("x", 3), TypeError, "3 type should be str"),
    (lambda W: W.Show("x", "Max"), ValueError,
     '"Max" is wrong,it can only be "show" or "hide" or "max" or "min" or "restore"'),
    (lambda W: W.Exists(5), TypeError, "5 type should be str or WindowControl"),
    (lambda W: W.GetSize(b"x"), TypeError, "b'x' type should be str or Control"),
    (lambda W: W.SetSize("x", 5.0, 300), TypeError, "5.0 type should be int"),
    (lambda W: W.SetSize("x", 300, "5"), TypeError, "5 type should be int"),
    (lambda W: W.Move("x", 1.5, 0), TypeError, "1.5 type should be int"),
    (lambda W: W.TopMost("x", 1), TypeError, "1 type should be bool"),
    (lambda W: W.GetClass(0x400001), TypeError, "4194305 type should be str or Control"),
    (lambda W: W.GetPID([]), TypeError, "[] type should be str or Control"),
    (lambda W: W.GetPath(1.0), TypeError, "1.0 type should be str or Control"),
])
def test_bad_arguments_fail_before_any_lookup(Window, call, kind, text):
    # "x" would take the full ten seconds of a lookup: failing at once shows
    # that the checks come first.
    with pytest.raises(kind) as raised:
        call(Window)
    assert type(raised.value) is kind
    assert str(raised.value) == text
