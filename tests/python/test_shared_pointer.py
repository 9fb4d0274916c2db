"""Real pointer input beside a person or another robot on one desktop.
Another client moves the pointer and holds buttons while a script clicks:
xdotool in a process of its own (a VNC server's user presses through XTest
the same way), or a second script of the package. Each recorder's own log
decides where every click went: a command that returns must have landed
all its presses, one that raises may have landed some, and none lands
where another aimed."""
import contextlib
import json
import os
import signal
import subprocess
import tempfile
import textwrap
import threading
import time
import uuid

import numpy
import pytest
from Xlib import X, Xatom, display
from Xlib import error as Xerror

import recorder_helpers
from conftest import PYTHON, PYTHONPATH, REPO, x_server
from form_app_helpers import Recorder, wait_until
from image_helpers import save_png
from vnc_viewer import VncViewer
from qvrpa import uiautomation as uia

QUICK = {"delayBefore": 0, "delayAfter": 0}
HELD = r"pointer button 1 is held down by another program or by the user"
MOVED = r"the pointer was moved by another program or by the user"


@pytest.fixture(scope="module")
def pads():
    """Two recorders side by side, each the pad of one robot."""
    left, right = Recorder(x=40, y=60), Recorder(x=560, y=60)
    yield left, right
    left.close()
    right.close()


@pytest.fixture
def pad(pads):
    rec = pads[0]
    rec.clear()
    yield rec
    rec.clear()


def presses(rec, **fields):
    return rec.events("button-press", **fields)


def settled(rec):
    """The recorder's presses once it has stopped getting any."""
    count = -1
    while count != len(presses(rec)):
        count = len(presses(rec))
        time.sleep(0.5)
    return presses(rec)


def pointer():
    conn = display.Display()
    try:
        return conn.screen().root.query_pointer()
    finally:
        conn.close()


# --- two robots at once -------------------------------------------------------------

ROBOT = textwrap.dedent("""
    import json, sys, time
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    title, seconds = sys.argv[1], float(sys.argv[2])
    window = uia.WindowControl(searchDepth=1, Name=title)
    pad = window.PaneControl(AutomationId="pad")
    rect = pad.BoundingRectangle
    done = raised = i = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        dx, dy = 20 + 7 * (i % 40), 20 + 5 * (i % 30)
        kind, i = i % 3, i + 1
        count = 2 if kind == 2 else 1
        try:
            if kind == 0:
                uia.Click(rect.left + dx, rect.top + dy, waitTime=0)
            elif kind == 1:
                q.WinMouse.Action(pad, setForeground=False, cursorPosition="topLeft", cursorOffsetX=dx,
                                  cursorOffsetY=dy, delayBefore=0, delayAfter=0)
            else:
                q.WinMouse.Action(pad, clickType="dblclick", setForeground=False, cursorPosition="topLeft",
                                  cursorOffsetX=dx, cursorOffsetY=dy, delayBefore=0, delayAfter=0)
            done += count
        except Exception as e:
            if "moved by another" not in str(e) and "held down by another" not in str(e):
                raise
            raised += count
    print(json.dumps({"done": done, "raised": raised}))
""")


def test_two_robots_clicking_at_once_land_every_click_reported_done_on_their_own_window(pads, tmp_path):
    """Each clicks, clicks by element and double clicks its own pad for a few
    seconds: a click reported done went to its own pad, not to the other's
    nor to nothing."""
    robots = []
    for rec in pads:
        rec.clear()
        runtime = tmp_path / rec.title
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(runtime))
        robots.append(subprocess.Popen([PYTHON, "-c", ROBOT, rec.title, "6"], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True))
    counts = []
    for robot in robots:
        out, err = robot.communicate(timeout=120)
        assert robot.returncode == 0, err
        counts.append(json.loads(out))
    for rec, count in zip(pads, counts):
        got = len(settled(rec))
        assert count["done"] > 0, count
        assert count["done"] <= got <= count["done"] + count["raised"], (rec.title, count, got)


# --- a person moving the pointer ------------------------------------------------------------


@contextlib.contextmanager
def moving_pointer(*points):
    """Another XTest client that moves the pointer between `points` every few
    milliseconds, as a person's mouse through a VNC server does."""
    words = []
    for _ in range(2000):
        for x, y in points:
            words += ["mousemove", str(x), str(y), "sleep", "0.002"]
    mover = subprocess.Popen(["xdotool"] + words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.2)
        yield
    finally:
        mover.kill()
        mover.wait()


def click(qv, rec, x, y):
    uia.Click(x, y, waitTime=0)


def click_element(qv, rec, x, y):
    rect = rec.pad.BoundingRectangle
    qv.WinMouse.Action(rec.pad, setForeground=False, cursorPosition="topLeft", cursorOffsetX=x - rect.left,
                       cursorOffsetY=y - rect.top, **QUICK)


def double_click(qv, rec, x, y):
    rect = rec.pad.BoundingRectangle
    qv.WinMouse.Action(rec.pad, clickType="dblclick", setForeground=False, cursorPosition="topLeft",
                       cursorOffsetX=x - rect.left, cursorOffsetY=y - rect.top, **QUICK)


def image_click(qv, rec, x, y):
    rect = rec.pad.BoundingRectangle
    qv.Image.Click(pad_corner(rec), rec.pad, cursorPosition="topLeft", cursorOffsetX=x - rect.left,
                   cursorOffsetY=y - rect.top, setForeground=False, searchDelay=2000, **QUICK)


def pad_corner(rec, size=12):
    """A picture of the pad's top-left corner, found there by Image.Click."""
    path = os.path.join(tempfile.gettempdir(), "pad-corner-%d-%s.png" % (os.getpid(), rec.title.split()[-1]))
    if not os.path.exists(path):
        rect = rec.pad.BoundingRectangle
        shot = display.Display().screen().root.get_image(rect.left, rect.top, size, size, X.ZPixmap, 0xffffffff)
        pixels = numpy.frombuffer(shot.data, dtype=numpy.uint8).reshape(size, size, 4)[:, :, :3]
        save_png(path, pixels)
    return path


def drag(qv, rec, x, y):
    uia.DragDrop(x, y, *drop_point(x, y), moveSpeed=4, waitTime=0)


def drop_point(x, y):
    return x + 40, y + 20


@pytest.mark.parametrize("command, count", [
    (click, 1), (click_element, 1), (double_click, 2), (drag, 1), (image_click, 1),
], ids=["click", "click by element", "double click", "drag", "image click"])
def test_a_pointer_that_a_person_keeps_moving_never_takes_a_click_reported_done_elsewhere(qv, pad, command,
                                                                                         count):
    rect = pad.pad.BoundingRectangle
    points = [(rect.left + 15 + 9 * i, rect.top + 20 + 6 * i) for i in range(12)]
    ends = {drop_point(x, y) for x, y in points} if command is drag else set(points)
    done = raised = 0
    held_back = []
    # Over the desktop, beside every window, where a press lands on nothing that records it.
    with moving_pointer((1500, 900), (1700, 1000)):
        for x, y in points:
            try:
                command(qv, pad, x, y)
                done += 1
            except Exception as e:
                assert "moved by another" in str(e), e
                raised += 1
                held_back += [str(e)] if "held back" in str(e) else []
    got = settled(pad)
    assert done * count <= len(got) <= (done + raised) * count, (done, raised, got)
    # Every press it got went where one was aimed, and the releases of the
    # commands that returned where they were to end.
    assert {(e["x_root"], e["y_root"]) for e in got} <= set(points), got
    releases = [e for e in pad.events("button-release") if (e["x_root"], e["y_root"]) in ends]
    assert len(releases) >= done * count, (done, raised, [(e["x_root"], e["y_root"]) for e in pad.events("button-release")], [(e["x_root"], e["y_root"]) for e in got])
    if command in (click, click_element, image_click):
        # Whole clicks go through whatever the person does between them. A
        # window manager that holds a press back lets it go where the pointer
        # lies then, which a person's move in that moment changes (what X
        # leaves open): the call says so, and raises only then.
        assert raised == len(held_back), (raised, held_back)


def test_a_pointer_moved_between_the_notches_of_the_wheel_makes_it_raise(pad):
    """The notches after the first turn where it turned, or not at all."""
    rect = pad.pad.BoundingRectangle
    x, y = rect.left + 30, rect.top + 30
    uia.MoveTo(x, y, moveSpeed=0, waitTime=0)
    mover = subprocess.Popen(["xdotool", "sleep", "0.3", "mousemove", "1500", "900"])
    try:
        with pytest.raises(Exception, match=MOVED + r" after this call had put it in place for pointer button 5 "
                                                    r"at \(%d, %d\) \(it lay at \(1500, 900\)\)" % (x, y)):
            uia.WheelDown(5, interval=0.2, waitTime=0)
    finally:
        mover.wait()
    time.sleep(0.5)
    turns = pad.events("scroll")
    assert 1 <= len(turns) < 5 and {(e["x_root"], e["y_root"]) for e in turns} == {(x, y)}, turns


# --- a button that another client holds -------------------------------------------------------


@contextlib.contextmanager
def holding_button(x, y, seconds=None):
    """Another XTest client holds the left button down at (x, y), over the
    desktop, as a person dragging through a VNC server; for `seconds` only
    when given."""
    words = ["mousemove", str(x), str(y), "mousedown", "1"]
    if seconds is None:
        subprocess.run(["xdotool"] + words, check=True)
        holder = None
    else:
        holder = subprocess.Popen(["xdotool"] + words + ["sleep", str(seconds), "mouseup", "1"])
        assert wait_until(lambda: pointer().mask & X.Button1Mask, 5)
    try:
        yield
    finally:
        if holder is None:
            subprocess.run(["xdotool", "mouseup", "1"], check=True)
        else:
            holder.wait()


def test_a_click_never_ends_a_button_that_another_client_holds(qv, pad):
    """It waits a few seconds, then raises naming the held button: the drag
    stays held where its holder has it, and nothing lands."""
    rect = pad.pad.BoundingRectangle
    with holding_button(1500, 900):
        started = time.monotonic()
        with pytest.raises(Exception, match=HELD + r" \(.*\) and was not let go within 5 s: nothing was pressed"):
            uia.Click(rect.left + 30, rect.top + 30, waitTime=0)
        # Its 5 s, not until the holder lets go, which it never does here.
        assert 4.5 < time.monotonic() - started < 30
        state = pointer()
        assert state.mask & X.Button1Mask and (state.root_x, state.root_y) == (1500, 900)
    assert presses(pad) == []


@pytest.mark.parametrize("command, count", [
    (click, 1), (click_element, 1), (double_click, 2), (drag, 1), (image_click, 1),
], ids=["click", "click by element", "double click", "drag", "image click"])
def test_a_press_waits_for_a_button_that_another_client_lets_go(qv, pad, command, count):
    rect = pad.pad.BoundingRectangle
    x, y = rect.left + 30, rect.top + 30
    with holding_button(1500, 900, seconds=1):
        started = time.monotonic()
        command(qv, pad, x, y)
        assert time.monotonic() - started > 0.5
    got = settled(pad)
    assert [(e["x_root"], e["y_root"]) for e in got] == [(x, y)] * count


# --- another script's turn at the pointer ---------------------------------------------------------


@contextlib.contextmanager
def turn_held():
    """The scripts' turn at the pointer, held by this process as a script
    holds it (a script stopped in the middle of a click holds it so): the
    passive grab of button 255 with every modifier on the root window, and
    the lock's selection owned by a window that names the process."""
    conn = display.Display()
    root = conn.screen(0).root
    lock = conn.intern_atom("QV_RECORDS_LOCK")
    mark = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                              override_redirect=True)
    mark.change_property(lock, Xatom.CARDINAL, 32, [os.getpid()])
    root.grab_button(255, 0xFF, False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE)
    mark.set_selection_owner(lock, X.CurrentTime)
    conn.sync()
    try:
        yield
    finally:
        conn.close()


def marked_by(pid):
    """Whether the script `pid` has made the window that marks it as a holder
    of the turn: it makes it right before its first attempt to take it."""
    conn = display.Display()
    try:
        lock = conn.intern_atom("QV_RECORDS_LOCK")
        for window in conn.screen(0).root.query_tree().children:
            try:
                named = window.get_full_property(lock, Xatom.CARDINAL)
            except Xerror.BadWindow:
                continue
            if named is not None and list(named.value) == [pid]:
                return True
        return False
    finally:
        conn.close()


WAITER = textwrap.dedent("""
    import sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    title, command = sys.argv[1:]
    pad = uia.WindowControl(searchDepth=1, Name=title).PaneControl(AutomationId="pad")
    rect = pad.BoundingRectangle
    x, y = rect.left + 30, rect.top + 30
    print("ready", flush=True)
    exec(command)
""")


def interrupted_waiter(pad, tmp_path, command, pause=0.0):
    """Runs `command` in a script while this process holds the turn, and
    sends it Ctrl-C `pause` seconds after it tried to take the turn: its
    standard error and how long it took to end after the signal."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(tmp_path))
    with turn_held():
        waiter = subprocess.Popen([PYTHON, "-c", WAITER, pad.title, command], cwd=str(tmp_path), env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert waiter.stdout.readline().strip() == "ready", waiter.stderr.read()
            assert wait_until(lambda: marked_by(waiter.pid), 10), "the script never tried to take its turn"
            time.sleep(pause)
            waiter.send_signal(signal.SIGINT)
            signalled = time.monotonic()
            _, err = waiter.communicate(timeout=30)
            return err, time.monotonic() - signalled
        finally:
            if waiter.poll() is None:
                waiter.kill()
                waiter.communicate()


@pytest.mark.parametrize("command", [
    "uia.Click(x, y, waitTime=0)",
    "q.WinMouse.Action(pad, setForeground=False, delayBefore=0, delayAfter=0)",
    "uia.WheelDown(1, waitTime=0)",
    "uia.PressKey(0x01, waitTime=0)",
    "uia.mouse_event(0x2 | 0x4, 0, 0)",
], ids=["click at a point", "click by element", "wheel", "button as a key", "mouse_event"])
def test_ctrl_c_ends_a_press_that_waits_for_another_scripts_turn_at_the_pointer(pad, tmp_path, command):
    """Another script holds the turn (it may be stopped, and is waited for up
    to 10 s): Ctrl-C ends the waiting call at once with KeyboardInterrupt,
    and nothing is pressed."""
    err, took = interrupted_waiter(pad, tmp_path, command)
    assert "KeyboardInterrupt" in err, err
    # A call that waited out the turn would end about 10 s after the signal.
    assert took < 6, err
    assert presses(pad) == []


def test_the_status_line_redrawn_while_a_click_waits_for_another_scripts_turn_holds_up_nothing(pad, tmp_path):
    """The status line's thread redraws while the click waits for another
    script's turn, the engine's display connection held: the click still
    ends on Ctrl-C, and the script with it."""
    # The redraw comes half a second into the wait, a second before the signal.
    command = ("import threading; threading.Timer(0.5, q.PrintToScreen.DrawText, ['waiting']).start(); "
               "uia.Click(x, y, waitTime=0)")
    err, _ = interrupted_waiter(pad, tmp_path, command, pause=1.5)
    assert "KeyboardInterrupt" in err, err
    assert presses(pad) == []


@contextlib.contextmanager
def another_programs_grab():
    """Another program (no script) that holds the passive grab of button 255 on the root window, with any
    modifier: the grab that the scripts take in turn."""
    conn = display.Display()
    conn.screen(0).root.grab_button(255, X.AnyModifier, False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE,
                                    X.NONE)
    conn.sync()
    try:
        yield
    finally:
        conn.close()


def pad_middle(pad):
    r = pad.pad.BoundingRectangle
    return r.xcenter(), r.ycenter()


POINTER_CALLS = {
    "Move": lambda qv, pad: qv.WinMouse.Move(*pad_middle(pad), **QUICK),
    "Click": lambda qv, pad: qv.WinMouse.Click(**QUICK),
    "Action": lambda qv, pad: qv.WinMouse.Action(pad.pad, setForeground=False, **QUICK),
}


def held_input_written_over():
    """Another client appends an item of no entry's shape to the list of what scripts hold down: the next call
    mends the list, under the scripts' turn, before it does its own work."""
    conn = display.Display()
    try:
        conn.screen(0).root.change_property(conn.intern_atom("QV_INPUT_HOLDERS"), Xatom.CARDINAL, 32, [7],
                                            X.PropModeAppend)
        conn.sync()
    finally:
        conn.close()


@pytest.mark.parametrize("records", ["as they are", "written over"])
@pytest.mark.parametrize("call", list(POINTER_CALLS))
def test_a_pointer_call_refused_for_another_programs_grab_of_the_scripts_turn_says_what_it_blocks(qv, pad, call,
                                                                                                  records):
    """Another program that holds the grab which the scripts take in turn at the pointer is no stopped script:
    the call raises saying who holds it and that it blocks every script's moves, clicks and presses, and
    nothing is pressed; also where the call first mends the records of what scripts hold down."""
    if records == "written over":
        held_input_written_over()
    with another_programs_grab():
        with pytest.raises(Exception) as raised:
            POINTER_CALLS[call](qv, pad)
    text = str(raised.value)
    assert text.startswith("the pointer cannot be moved or pressed: another program (no script of this package) "
                           "holds the passive grab of pointer button 255"), text
    assert "it blocks every script's moves, clicks and presses on this display" in text, text
    assert presses(pad) == []


# --- a person at a VNC viewer of an X server with the VNC server built in ------------------------

POINTER_OF = """
import sys
from Xlib import display
state = display.Display(sys.argv[1]).screen().root.query_pointer()
print(state.mask, state.root_x, state.root_y)
"""


def pointer_of(name):
    """The mask and place of the pointer of the display `name`, read in an
    interpreter of its own: python-xlib keeps one table of extension events
    for all its connections, and Xvnc's extensions number theirs otherwise."""
    out = subprocess.run([PYTHON, "-c", POINTER_OF, name], check=True, capture_output=True, text=True).stdout
    return tuple(int(word) for word in out.split())


VNC_ROBOT = textwrap.dedent("""
    import json, sys
    from qvrpa import uiautomation as uia
    done = raised = 0
    for i in range(int(sys.argv[1])):
        try:
            uia.Click(100 + 9 * (i % 20), 130 + 4 * (i % 20), waitTime=0)
            done += 1
        except Exception as e:
            if "by another" not in str(e):
                raise
            print(e, file=sys.stderr)
            raised += 1
    print(json.dumps({"done": done, "raised": raised}))
""")


@pytest.mark.parametrize("person", ["moving", "holding"])
def test_a_person_at_a_vnc_viewer_keeps_the_pointer_and_the_button_they_hold(tmp_path, person):
    """Xvnc takes the viewer's input between the requests of any client: a
    click reported done landed, and the person's held button stays held where
    they hold it."""
    path = str(tmp_path / "rfb")
    with x_server("1280x800x24", window_managers=True, vnc_socket=path) as name:
        rec = recorder_helpers.Recorder("vnc " + uuid.uuid4().hex[:8], x=40, y=60, display=name)
        viewer = VncViewer(path)
        stop = threading.Event()

        def move():
            i = 0
            while not stop.is_set():
                viewer.pointer(0, 900 + 200 * (i % 2), 600 + 100 * (i % 2))
                i += 1
                time.sleep(0.002)

        mover = threading.Thread(target=move)
        try:
            if person == "moving":
                mover.start()
            else:
                viewer.pointer(0, 900, 600)
                viewer.pointer(1, 900, 600)
                assert wait_until(lambda: pointer_of(name)[0] & X.Button1Mask, 5)
            env = dict(os.environ, PYTHONPATH=PYTHONPATH, DISPLAY=name)
            robot = subprocess.run([PYTHON, "-c", VNC_ROBOT, "40" if person == "moving" else "1"], env=env,
                                   capture_output=True, text=True, timeout=60)
            assert robot.returncode == 0, robot.stderr
            count = json.loads(robot.stdout)
            if person == "holding":
                mask, x, y = pointer_of(name)
                assert mask & X.Button1Mask and (x, y) == (900, 600)
                assert count == {"done": 0, "raised": 1} and "held down by another" in robot.stderr
        finally:
            stop.set()
            if mover.is_alive():
                mover.join()
            viewer.pointer(0, 900, 600)
            viewer.close()
        got = settled(rec)
        rec.close()
    assert count["done"] <= len(got) <= count["done"] + count["raised"], (count, got)
    if person == "moving":
        assert count["done"] > 0, count


BUTTON_ROBOT = textwrap.dedent("""
    import json, sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    button = uia.WindowControl(searchDepth=1, Name=sys.argv[1]).ButtonControl(Name="Press me")
    done = raised = 0
    for i in range(int(sys.argv[2])):
        try:
            if i % 2 and len(sys.argv) > 3:
                q.Image.Click(sys.argv[3], button, setForeground=False, searchDelay=2000, delayBefore=0,
                              delayAfter=0)
            else:
                q.WinMouse.Action(button, setForeground=False, delayBefore=0, delayAfter=0)
            done += 1
        except Exception as e:
            print(e, file=sys.stderr)
            raised += 1
    print(json.dumps({"done": done, "raised": raised}))
""")


def run_button_robot(title, calls, display_name, runtime, template=None):
    """BUTTON_ROBOT on `display_name`: what it reports and the texts of its errors."""
    runtime.mkdir(mode=0o700, exist_ok=True)
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, DISPLAY=display_name, XDG_RUNTIME_DIR=str(runtime))
    return subprocess.Popen([PYTHON, "-c", BUTTON_ROBOT, title, str(calls)] + ([template] if template else []),
                            cwd=str(runtime), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def robot_result(robot):
    out, err = robot.communicate(timeout=300)
    assert robot.returncode == 0, err
    return json.loads(out), [line for line in err.splitlines() if line.strip()]


def assert_clicked_as_reported(window, count, errors, refusals):
    """Every call reported done clicked the button, and every one that
    raised said why, from `refusals`."""
    settled(window)
    clicked = window.events("clicked")
    assert count["done"] > 0, (count, errors)
    assert count["done"] <= len(clicked) <= count["done"] + count["raised"], (count, errors, window.events())
    assert len(errors) == count["raised"] and all(any(r in e for r in refusals) for e in errors), errors


@pytest.mark.parametrize("person", ["clicking", "moving"])
def test_a_vnc_users_clicks_and_the_robots_clicks_by_element_each_land_in_their_own_window(tmp_path, person):
    """The person clicks in their own window every 0.12 s (or moves the
    pointer every 10 ms) at a VNC viewer while the robot clicks a button of
    its own: every click the robot reports done clicked its button, none of
    its presses went to the person's window where they had not clicked."""
    path = str(tmp_path / "rfb")
    with x_server("1280x800x24", window_managers=True, vnc_socket=path) as name:
        robot_window = recorder_helpers.Recorder("robot " + uuid.uuid4().hex[:8], x=40, y=60, display=name)
        own = recorder_helpers.Recorder("person " + uuid.uuid4().hex[:8], x=640, y=60, display=name)
        viewer = VncViewer(path)
        stop = threading.Event()
        aimed = []

        def act():
            i = 0
            while not stop.is_set():
                x, y = 700 + 9 * (i % 20), 150 + 4 * (i % 20)
                if person == "clicking":
                    viewer.pointer(0, x, y)
                    viewer.pointer(1, x, y)
                    viewer.pointer(0, x, y)
                    aimed.append((x, y))
                    time.sleep(0.12)
                else:
                    viewer.pointer(0, x, y)
                    time.sleep(0.01)
                i += 1

        hand = threading.Thread(target=act)
        try:
            hand.start()
            robot = run_button_robot(robot_window.title, 40, name, tmp_path / "robot")
            count, errors = robot_result(robot)
        finally:
            stop.set()
            hand.join()
            viewer.close()
        robot_presses, person_presses = settled(robot_window), settled(own)
        try:
            assert_clicked_as_reported(robot_window, count, errors, ["counts as not done"])
        finally:
            robot_window.close()
            own.close()
    assert {e["widget"] for e in robot_presses} <= {"button"}, robot_presses
    # Nothing of the robot's reached the person's window where they had not clicked.
    assert {(e["x_root"], e["y_root"]) for e in person_presses} <= set(aimed), (errors, person_presses)


MOVER = textwrap.dedent("""
    import sys, time
    from Xlib import X, Xatom, display
    view = display.Display()
    root = view.screen().root
    ids = root.get_full_property(view.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType).value
    window = [w for w in map(lambda i: view.create_resource_object("window", i), ids)
              if w.get_wm_name() == sys.argv[1]][0]
    i = 0
    while True:
        window.configure(x=40 + 300 * (i % 2), y=500)
        view.flush()
        i += 1
        time.sleep(0.05)
""")


def test_a_window_moved_while_it_is_clicked_takes_every_click_reported_done(tmp_path):
    """Another program moves the window every 0.05 s while the robot clicks its
    button and Image.Clicks it: a call reported done clicked the button."""
    window = recorder_helpers.Recorder("moved " + uuid.uuid4().hex[:8], x=40, y=500)
    try:
        rect = uia.WindowControl(searchDepth=1, Name=window.title).ButtonControl(Name="Press me").BoundingRectangle
        w, h = rect.right - rect.left, rect.bottom - rect.top
        shot = display.Display().screen().root.get_image(rect.left + w // 4, rect.top + h // 4, w // 2, h // 2,
                                                         X.ZPixmap, 0xffffffff)
        template = str(tmp_path / "button.png")
        save_png(template, numpy.frombuffer(shot.data, dtype=numpy.uint8).reshape(h // 2, w // 2, 4)[:, :, :3])
        mover = subprocess.Popen([PYTHON, "-c", MOVER, window.title])
        try:
            count, errors = robot_result(run_button_robot(window.title, 40, os.environ["DISPLAY"],
                                                          tmp_path / "robot", template))
        finally:
            mover.kill()
            mover.wait()
        assert_clicked_as_reported(window, count, errors, [
            "counts as not done", "lies outside its window", "lies on no window of its program", "is covered by",
            "未匹配到图片"])
    finally:
        window.close()


CLOSING_APP = os.path.join(REPO, "tests", "apps", "closing_window_app.py")


def test_a_click_that_closes_its_window_is_reported_done(qv):
    """Ten windows, each closed by its program at the press as a dialog's
    Close button closes it, clicked by element one after the other: openbox
    lets each press through late, and the window it took away by the look
    after the click is no window that moved before it."""
    title = "closing " + uuid.uuid4().hex[:8]
    app = subprocess.Popen([PYTHON, CLOSING_APP, "--title", title, "--count", "10"], stdout=subprocess.PIPE,
                           text=True)
    try:
        for n in range(1, 11):
            assert app.stdout.readline().split() == ["shown", str(n)]
            qv.WinMouse.Action(uia.WindowControl(searchDepth=1, Name="%s %d" % (title, n)), **QUICK)
            assert app.stdout.readline().split() == ["closed", str(n)]
    finally:
        app.kill()
        app.wait()


HOVER_ROBOT = textwrap.dedent("""
    import json, sys
    import qvrpa.qvworker as q
    from qvrpa import uiautomation as uia
    button = uia.WindowControl(searchDepth=1, Name=sys.argv[1]).ButtonControl(Name="Press me")
    for i in range(int(sys.argv[2])):
        q.WinMouse.Hover(button, setForeground=False, cursorPosition="topLeft" if i % 2 else "center",
                         moveSmoothly=False, delayBefore=0, delayAfter=0)
    print(json.dumps({"done": 0, "raised": 0}))
""")


@pytest.mark.parametrize("other", ["clicking", "hovering"])
def test_two_robots_on_two_screens_of_one_display_click_what_they_report(tmp_path, other):
    """A robot clicks the button of its own screen by element while another
    clicks (or hovers over) the button of the other screen, openbox on each
    taking every press through a grab that freezes the pointer they share:
    every call answers done and clicked its own button, and no button got a
    click that its robot did not report (the other's press, sent while the
    pointer was frozen on this screen, went to this button)."""
    with x_server("1024x768x24", "1024x768x24", window_managers=True) as name:
        windows = [recorder_helpers.Recorder("screen %d %s" % (n, uuid.uuid4().hex[:8]), x=100, y=100,
                                             display="%s.%d" % (name, n)) for n in (0, 1)]
        try:
            robots = [run_button_robot(windows[0].title, 30, name + ".0", tmp_path / "0")]
            if other == "clicking":
                robots.append(run_button_robot(windows[1].title, 30, name + ".1", tmp_path / "1"))
            else:
                (tmp_path / "1").mkdir(mode=0o700)
                env = dict(os.environ, PYTHONPATH=PYTHONPATH, DISPLAY=name + ".1", XDG_RUNTIME_DIR=str(tmp_path / "1"))
                robots.append(subprocess.Popen([PYTHON, "-c", HOVER_ROBOT, windows[1].title, "60"], cwd=str(tmp_path / "1"),
                                               env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
            results = [robot_result(robot) for robot in robots]
            for w, (count, errors), calls in zip(windows, results, (30, 30 if other == "clicking" else 0)):
                settled(w)
                # The robots take turns at the pointer: neither has a reason to refuse a click.
                assert count == {"done": calls, "raised": 0} and len(w.events("clicked")) == calls, (
                    w.title, count, errors, w.events())
        finally:
            for w in windows:
                w.close()
