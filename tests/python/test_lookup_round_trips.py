"""What lookups and window commands ask of the accessibility bus. Every
question is a round trip to an application: a search that reads back what it
already holds (an element's parent, to tell whether a container is a window)
or a window command that lists every top-level window again for an element
it has matched before loses its speed to them. A monitor on the bus counts
the calls."""
import os
import subprocess
import threading
import time
import uuid

import pytest
from gi.repository import Gio, GLib

from conftest import PYTHON, REPO, SAMPLE_APP, end_app
from qvrpa import uiautomation as uia
from test_element_lookup import selector
from uia_helpers import wait_until

FLAGS = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
BUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
QT_FORM_APP = os.path.join(REPO, "tests", "apps", "qt_form_app.py")
GTK4_DROPDOWN_APP = os.path.join(REPO, "tests", "apps", "gtk4_dropdown_app.py")
MARKER = "qvworker.marker-"
# How long the monitor may take in no call at all while its marker is still
# to come, and in all.
STALL_SECONDS, LONGEST_SECONDS = 10, 120


def accessibility_bus_address():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


class BusMonitor:
    """The method calls on the accessibility bus, in the order the bus routes them: destination, member,
    arguments and object path."""

    def __init__(self):
        self.address = accessibility_bus_address()
        self.calls = []
        self.markers = set()
        self.lock = threading.Lock()
        self.arrived = threading.Condition(self.lock)
        self.connection = Gio.DBusConnection.new_for_address_sync(self.address, FLAGS, None, None)
        self.connection.add_filter(self._seen)
        self.connection.call_sync(BUS[0], BUS[1], "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                  GLib.Variant("(asu)", (["type='method_call'"], 0)), None,
                                  Gio.DBusCallFlags.NONE, -1, None)
        self.marker = Gio.DBusConnection.new_for_address_sync(self.address, FLAGS, None, None)

    def _seen(self, connection, message, incoming):
        # What the monitor sees is not addressed to it: never answered.
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message
        body = message.get_body()
        call = (message.get_destination(), message.get_member(), body.unpack() if body is not None else (),
                message.get_path())
        with self.arrived:
            self.calls.append(call)
            if call[1] == "NameHasOwner" and call[2][0].startswith(MARKER):
                self.markers.add(call[2][0])
            self.arrived.notify_all()
        return None

    def calls_during(self, action):
        """The calls that `action` made: everything between two marker calls."""
        start, end = self._mark(), None
        try:
            action()
        finally:
            end = self._mark()
        with self.lock:
            names = [c[2] for c in self.calls]
            return self.calls[names.index((start,)) + 1:names.index((end,))]

    def _mark(self):
        token = MARKER + uuid.uuid4().hex
        try:
            self.marker.call_sync(BUS[0], BUS[1], BUS[2], "NameHasOwner", GLib.Variant("(s)", (token,)), None,
                                  Gio.DBusCallFlags.NONE, -1, None)
        except GLib.Error:
            pass
        # The bus hands the monitor its calls in order, the marker after every
        # call before it: after a lookup of thousands of calls, on a loaded
        # machine, the monitor takes seconds to come to it. It is missed only
        # where the monitor stops taking in calls without it.
        deadline = time.monotonic() + LONGEST_SECONDS
        with self.arrived:
            while token not in self.markers:
                seen = len(self.calls)
                if not self.arrived.wait_for(lambda: len(self.calls) > seen, STALL_SECONDS):
                    raise AssertionError("the bus monitor missed its marker: it took in no call for %d s"
                                         % STALL_SECONDS)
                if time.monotonic() > deadline:
                    raise AssertionError("the bus monitor missed its marker within %d s" % LONGEST_SECONDS)
        return token

    def close(self):
        self.connection.close_sync(None)
        self.marker.close_sync(None)


@pytest.fixture
def monitor():
    m = BusMonitor()
    yield m
    m.close()


class App:
    def __init__(self, title, runtime_dir, program=SAMPLE_APP, options=()):
        self.title = title
        # Without a runtime folder the app cannot open the private socket
        # through which clients would otherwise reach it, past the monitor:
        # its toolkit makes a folder that is missing, but not one where a
        # file is.
        with open(runtime_dir, "w"):
            pass
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
        self.process = subprocess.Popen([PYTHON, program, "--title", title, *options], stdout=subprocess.PIPE,
                                        text=True, env=env)
        if self.process.stdout.readline().strip() != "ready":
            end_app(self.process)
            raise RuntimeError("the sample app did not start")


@pytest.fixture
def app(qv, tmp_path):
    started = App("round trips " + uuid.uuid4().hex[:8], str(tmp_path / "no runtime folder"))
    yield started
    end_app(started.process)


@pytest.fixture
def qt_app(qv, tmp_path):
    started = App("round trips " + uuid.uuid4().hex[:8], str(tmp_path / "no runtime folder"), QT_FORM_APP)
    yield started
    end_app(started.process)


def parent_reads(calls):
    return [c for c in calls if c[1] == "Get" and len(c[2]) == 2 and c[2][1] == "Parent"]


def test_a_picker_selector_tells_types_without_reading_parents(pb, app, monitor):
    target = selector(app.title, '{"ControlType": "ButtonControl", "Index": 2}')
    assert pb.FindElement(target, searchDelay=3000).Name == "Rename"
    calls = monitor.calls_during(lambda: pb.FindElement(target, searchDelay=0))
    assert parent_reads(calls) == []


def test_a_search_level_by_level_tells_types_without_reading_parents(app, monitor):
    window = uia.WindowControl(searchDepth=1, Name=app.title)
    assert window.Exists(3)
    calls = monitor.calls_during(lambda: window.PaneControl(searchDepth=2, foundIndex=3).Exists(0))
    assert parent_reads(calls) == []


def test_window_commands_match_a_held_window_once(qv, app, monitor):
    window = uia.WindowControl(searchDepth=1, Name=app.title)
    qv.Window.Move(window, 120, 90)
    registry = monitor.calls_during(lambda: qv.Window.Move(window, 140, 90))
    registry = [c for c in registry if c[0] == "org.a11y.atspi.Registry"]
    assert registry == []


def members(calls):
    return [c[1] for c in calls]


def window_with_elements(title):
    """The window titled `title` once its program shows its elements: a
    window found before its program registers is searched as a bare one,
    which asks nothing."""
    window = uia.WindowControl(searchDepth=1, Name=title)
    assert wait_until(lambda: window.Exists(0) and window.GetChildren(), 10)
    return window


# A search below a window reads what the window's program keeps of its tree
# in one question; below a program that keeps none (Qt's bridge), each
# element's children in one question, not one question for each child.
def test_a_search_below_a_window_takes_its_tree_from_its_program_in_one_question(app, monitor):
    window = window_with_elements(app.title)
    calls = monitor.calls_during(lambda: window.ButtonControl(Name="Nope").Exists(0))
    assert members(calls).count("GetItems") == 1
    assert "GetChildAtIndex" not in members(calls)


def test_a_search_below_a_window_whose_program_keeps_no_tree_asks_for_all_children_at_once(qt_app, monitor):
    window = window_with_elements(qt_app.title)
    calls = monitor.calls_during(lambda: window.ButtonControl(Name="Nope").Exists(0))
    assert "GetChildren" in members(calls)
    assert "GetChildAtIndex" not in members(calls)
    # Qt's bridge takes a GetAll for a Get and reads an argument it lacks.
    assert "GetAll" not in members(calls)


def property_reads(calls, name):
    return [c for c in calls if c[1] == "Get" and len(c[2]) == 2 and c[2][1] == name]


# A look at the desktop asks each program for all its top-levels at once, and
# a search from the desktop takes each frame's name and role from that read.
def test_a_search_from_the_desktop_reads_each_frame_once_and_no_child_by_index(app, qt_app, monitor):
    window_with_elements(app.title)
    window_with_elements(qt_app.title)
    calls = monitor.calls_during(lambda: uia.WindowControl(searchDepth=1, Name=qt_app.title).Exists(0))
    assert "GetChildAtIndex" not in members(calls)
    assert property_reads(calls, "ChildCount") == []
    for program in {c[0] for c in calls if c[1] == "GetState"}:
        of = [c for c in calls if c[0] == program]
        frames = members(of).count("GetState")
        assert (len(property_reads(of, "Name")), members(of).count("GetRole")) == (frames, frames), program


# A search for a menu by name reads the items of the menus before it (File's
# Open and Quit, which ATK's bridge holds, though not how many a menu has),
# and nothing past its match once what comes before is read: not the items
# of the menu found (Edit's Copy). A role is asked only of an element whose
# name could be the one looked for.
def test_a_search_for_a_menu_by_name_reads_nothing_past_it(qv, tmp_path, monitor):
    started = App("menus " + uuid.uuid4().hex[:8], str(tmp_path / "no runtime folder"), options=["--edit-menu"])
    try:
        window = window_with_elements(started.title)
        edit = window.MenuItemControl(Name="Edit")
        calls = monitor.calls_during(lambda: edit.Exists(0))
        assert edit.Exists(0)
        after = calls[members(calls).index("GetItems") + 1:]
        children = [c[3] for c in after if c[1] == "GetChildren"]
        file_menu = window.MenuItemControl(Name="File").GetRuntimeId()[2]
        assert children[-1] == file_menu and "GetRole" not in members(after), "\n".join(map(str, after))
    finally:
        end_app(started.process)


@pytest.fixture(scope="module")
def calc_on_the_bus(tmp_path_factory):
    """LibreOffice Calc whose toolkit answers through the bus, where the
    monitor sees it: without a runtime folder it opens no private socket."""
    from desktop_programs import Office, office_on_the_bus
    if not Office.installed("calc"):
        pytest.skip("needs libreoffice-calc with libreoffice-gtk3, which are not installed")
    office = office_on_the_bus("calc", str(tmp_path_factory.mktemp("calc")))
    yield office
    office.close()


def property_of(monitor, bus, path, name):
    reply = monitor.marker.call_sync(bus, path, "org.freedesktop.DBus.Properties", "Get",
                                     GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", name)), None,
                                     Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def name_of(monitor, bus, path):
    return property_of(monitor, bus, path, "Name")


CALC = 'WindowControl(searchDepth=1, ClassName="libreoffice-calc")'
# Calc's menu bar of its toolkit comes first, and holds about 400 items
# before its menu "Format": each one's name and child count, with its
# children where it has some.
MENU_MOST = 2300


# Calc's window is read a level at a time, never through the one question
# that reads all its bridge holds (which ends the office once one of its
# dialogs has closed); the menus' items (hundreds in its menu bars) are
# asked about only where one of them could be what is looked for, and then
# the role only of one whose name does not rule it out: not of a nameless
# one without children (a separator), which no label inside names. `most`:
# the bound of the questions; a menu item by name reads the items of the
# menus before its match, a lookup of anything else none.
@pytest.mark.parametrize("target, most", [
    (".TableControl()", 700),
    ('.ToolBarControl(Name="Standard")', 700),
    ('.ToolBarControl(Name="Formula Tool Bar").ComboBoxControl()', 700),
    ('.MenuItemControl(Name="Format")', MENU_MOST),
])
def test_a_calc_lookup_reads_the_window_a_level_at_a_time_and_no_menu_past_its_match(pb, calc_on_the_bus, monitor,
                                                                                        target, most):
    assert pb.FindElement(CALC + target, searchDelay=30000) is not None
    # With time to find it: a lookup of no time left has a second for all the
    # questions of its one round, which hundreds of them to Calc outlast on a
    # loaded machine. A round that a late answer cut short is made again.
    calls = monitor.calls_during(lambda: pb.FindElement(CALC + target, searchDelay=30000))
    assert "GetItems" not in members(calls)
    if target.startswith(".MenuItemControl"):
        roles = {(c[0], c[3]) for c in calls if c[1] == "GetRole"}
        names = {role: name_of(monitor, *role) for role in roles}
        # The window's own role tells whether a menu lies right below it.
        assert set(names.values()) <= {"", "Format", calc_on_the_bus.window.Name}
        assert [r for r, n in names.items() if n == "" and property_of(monitor, *r, "ChildCount") == 0] == []
    assert len(calls) <= most, sorted(set(members(calls)))


# WinMouse.Action aims before it holds its modifier keys, and clicks where
# that aim found: the element, its menus and its views are read once a click,
# and each one's role once, the aim's and the click's engine calls together.
@pytest.mark.parametrize("keys", [None, ["Shift"]])
def test_a_click_by_element_aims_once(qv, app, monitor, keys):
    from qvrpa.qvworker import _pb
    button = window_with_elements(app.title).ButtonControl(Name="OK")
    quick = dict(setForeground=False, delayBefore=0, delayAfter=0, keyModifiers=keys)
    qv.WinMouse.Action(button, **quick)
    aim = monitor.calls_during(lambda: _pb._engine.input.aim_at(button.Element, None, None, 0.5, 0.5))
    click = monitor.calls_during(lambda: qv.WinMouse.Action(button, **quick))
    # The aim's own reads: the element's ancestors and the rectangles of the
    # element and its views. What the landing check asks after the press
    # (the element's state, role and process) it asks again on a loaded
    # machine while the press is still on its way, and is not counted.
    def aim_reads(calls):
        return sorted((c[1], c[3]) for c in calls if c[1] == "GetExtents" or property_reads([c], "Parent"))
    assert aim_reads(aim) and aim_reads(click) == aim_reads(aim), " ".join("%s:%s" % (c[1], c[3]) for c in click)
    roles = [c[3] for c in click if c[1] == "GetRole"]
    assert sorted(roles) == sorted(set(roles))


@pytest.fixture
def gtk4_app(qv, tmp_path):
    # GTK 4 joins the accessibility registry once a look at the desktop starts it.
    uia.GetRootControl().GetChildren()
    started = App("round trips " + uuid.uuid4().hex[:8], str(tmp_path / "no runtime folder"), GTK4_DROPDOWN_APP)
    yield started
    end_app(started.process)


# GetSelect reads what a combo box shows once: it asks what GetValue asks of
# the box's Value, and whether the box tells its choice only in its list
# (LibreOffice's list box), and nothing more.
@pytest.mark.parametrize("program, find", [
    ("app", lambda window: window.ComboBoxControl(AutomationId="colour_combo")),
    ("qt_app", lambda window: window.ComboBoxControl()),
    ("gtk4_app", lambda window: window.ComboBoxControl(Name="Base")),
], ids=["gtk3", "qt5", "gtk4 drop-down"])
def test_get_select_of_a_combo_box_reads_what_it_shows_once(qv, request, monitor, program, find):
    box = find(window_with_elements(request.getfixturevalue(program).title))
    quick = dict(delayBefore=0, delayAfter=0)
    assert qv.WinElement.GetSelect(box, **quick) in ("Red", "Octal")
    select = monitor.calls_during(lambda: qv.WinElement.GetSelect(box, **quick))
    value = monitor.calls_during(lambda: qv.WinElement.GetValue(box, "value", **quick))
    in_list = monitor.calls_during(box.GetChoiceFromList)
    assert len(select) <= len(value) + len(in_list), members(select)
