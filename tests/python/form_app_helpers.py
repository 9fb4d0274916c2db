"""What the window and element command tests share: the GTK form app
(tests/apps/form_app.py), target strings for its widgets, and a view of the X
server of its own (python3-xlib) that checks what the commands did without
going through the engine."""
import contextlib
import os
import select
import signal
import struct
import subprocess
import threading
import time
import uuid

import pytest
from Xlib import X, display
from Xlib.ext import res
from Xlib.protocol import event

import recorder_helpers
from conftest import PROGRAM_START, PYTHON, REPO
from qvrpa import uiautomation as uia

FORM_APP = os.path.join(REPO, "tests", "apps", "form_app.py")


class FormApp:
    """The form's main window titled `title` and its second window `title + " details"`; `args`: more options
    of the app's own."""

    def __init__(self, title=None, x=100, y=100, args=()):
        self.title = title or "form " + uuid.uuid4().hex[:8]
        self.process = subprocess.Popen([PYTHON, FORM_APP, "--title", self.title, "--x", str(x), "--y", str(y),
                                         *args], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the form app did not start")
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        self.details = uia.WindowControl(searchDepth=1, Name=self.title + " details")
        assert self.window.Exists(PROGRAM_START) and self.details.Exists(PROGRAM_START), \
            "the form is not on the accessibility bus"

    @property
    def pid(self):
        return self.process.pid

    @property
    def target(self):
        """A target expression for the main window."""
        return "WindowControl(searchDepth=1, Name='%s')" % self.title

    @property
    def details_target(self):
        return "WindowControl(searchDepth=1, Name='%s details')" % self.title

    def widget_target(self, ident, kind="Control"):
        """A target expression for the widget whose accessible id is `ident`."""
        return "%s.%s(AutomationId='%s')" % (self.target, kind, ident)

    def widget(self, ident, kind="Control"):
        """The widget as a control of class `kind`, found at once."""
        control = getattr(self.window, kind)(AutomationId=ident)
        assert control.Exists(5), ident
        return control

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


@pytest.fixture(scope="module")
def form():
    """One form for the tests of a module that leave it as they found it."""
    app = FormApp()
    yield app
    app.close()


@pytest.fixture
def fresh_form():
    """A form of its own, for tests that change windows or widgets for good."""
    app = FormApp()
    yield app
    app.close()


class XView:
    """The X server as a second client sees it."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root

    def close(self):
        self.display.close()

    def _atom(self, name):
        return self.display.intern_atom(name)

    def _window(self, xid):
        return self.display.create_resource_object("window", xid)

    def net_wm_state(self, xid):
        """The names in the window's _NET_WM_STATE."""
        prop = self._window(xid).get_full_property(self._atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {self.display.get_atom_name(a) for a in prop.value} if prop else set()

    def active_window(self):
        prop = self.root.get_full_property(self._atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else 0

    def clients(self):
        """The window manager's client list."""
        prop = self.root.get_full_property(self._atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        return list(prop.value) if prop else []

    def is_viewable(self, xid):
        return self._window(xid).get_attributes().map_state == X.IsViewable

    def exists(self, xid):
        try:
            self._window(xid).get_geometry()
            return True
        except Exception:
            return False

    def client_rect(self, xid):
        """(left, top, width, height) of the client window on the screen."""
        window = self._window(xid)
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def frame_rect(self, xid):
        """(left, top, width, height) of the window manager's frame around the client: the sides it declares
        (_NET_FRAME_EXTENTS) around the client, else its frame window. mutter's frame window reaches past the
        sides it declares by invisible borders to resize by, which are no part of the window a person sees."""
        sides = self._window(xid).get_full_property(self._atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
        if sides and len(sides.value) == 4 and self._window(xid).query_tree().parent.id != self.root.id:
            left, right, top, bottom = sides.value
            x, y, width, height = self.client_rect(xid)
            return (x - left, y - top, width + left + right, height + top + bottom)
        window = self._window(xid)
        while True:
            parent = window.query_tree().parent
            if parent.id == self.root.id:
                break
            window = parent
        geometry = window.get_geometry()
        return (geometry.x, geometry.y, geometry.width, geometry.height)

    def pid_of(self, xid):
        """The process that the window names (_NET_WM_PID); 0 when it names none."""
        owner = self._window(xid).get_full_property(self._atom("_NET_WM_PID"), X.AnyPropertyType)
        return owner.value[0] if owner else 0

    def popup_rects(self, pid):
        """(left, top, width, height) of each shown override-redirect window of the process `pid`: its menus."""
        rects = []
        for window in self.root.query_tree().children:
            attrs = window.get_attributes()
            owner = window.get_full_property(self._atom("_NET_WM_PID"), X.AnyPropertyType)
            if attrs.override_redirect and attrs.map_state == X.IsViewable and owner and owner.value[0] == pid:
                rects.append(self.client_rect(window.id))
        return rects

    def window_manager(self):
        """The name that the running window manager gives itself, "" when none runs."""
        check = self.root.get_full_property(self._atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
        if not check or not len(check.value):
            return ""
        try:
            name = self._window(check.value[0]).get_full_property(self._atom("_NET_WM_NAME"), X.AnyPropertyType)
        except Exception:
            return ""  # the check window of one that has gone
        return name.value.decode() if name else ""

    def window_manager_pid(self):
        """The process of the running window manager, as the server knows its check window's client."""
        check = self.root.get_full_property(self._atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType).value[0]
        return client_pid(self.display, check)

    def wm_class(self, xid):
        return self._window(xid).get_wm_class()[1]

    def ask_window_manager(self, xid, message, *data):
        """An EWMH request about the window `xid` (the root for the desktop's own), as a pager sends it."""
        request = event.ClientMessage(window=self._window(xid), client_type=self._atom(message),
                                      data=(32, (list(data) + [0] * 5)[:5]))
        self.root.send_event(request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.flush()

    def withdraw(self, xid):
        """Withdraws the window as ICCCM has it done (XWithdrawWindow): unmapped, and the window manager told to let
        go of it; its program still counts it as shown."""
        window = self._window(xid)
        window.unmap()
        notice = event.UnmapNotify(window=window, event=self.root, from_configure=False)
        self.root.send_event(notice, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.flush()

    def workspace_of(self, xid):
        prop = self._window(xid).get_full_property(self._atom("_NET_WM_DESKTOP"), X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else None

    def workspace_shown(self):
        prop = self.root.get_full_property(self._atom("_NET_CURRENT_DESKTOP"), X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else None

    def grab(self, left, top, width, height):
        """The screen's pixels as rows of (r, g, b)."""
        image = self.root.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        stride = len(data) // height
        return [[(data[row * stride + 4 * col + 2], data[row * stride + 4 * col + 1], data[row * stride + 4 * col])
                 for col in range(width)] for row in range(height)]


@pytest.fixture
def xview():
    view = XView()
    yield view
    view.close()


@pytest.fixture(params=["on another workspace", "minimised", "withdrawn"])
def put_away(request, sample_app, xview):
    """A sample window that is not on the screen: the window manager keeps it
    on its second workspace while the first shows, or minimised; or it is
    withdrawn (hidden by another client), and no window manager keeps it.
    Gives the app, with its `window`, `xid` and `target`; the first workspace
    shows again after the test."""
    app = sample_app()
    app.window = uia.WindowControl(searchDepth=1, Name=app.title)
    app.xid = app.window.NativeWindowHandle
    app.target = "WindowControl(searchDepth=1, Name='%s')" % app.title
    if request.param == "minimised":
        xview.ask_window_manager(app.xid, "WM_CHANGE_STATE", 3)  # IconicState
    elif request.param == "withdrawn":
        xview.withdraw(app.xid)
        assert wait_until(lambda: app.xid not in xview.clients())
    else:
        xview.ask_window_manager(app.xid, "_NET_WM_DESKTOP", 1, 2)
        assert wait_until(lambda: xview.workspace_of(app.xid) == 1)
    assert wait_until(lambda: not xview.is_viewable(app.xid))
    yield app
    xview.ask_window_manager(xview.root.id, "_NET_CURRENT_DESKTOP", 0, X.CurrentTime)
    assert wait_until(lambda: xview.workspace_shown() == 0)


def read_bmp(path):
    """A 24- or 32-bit uncompressed BMP file as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"BM", "not a BMP file"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits in (24, 32), bits
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for row in range(abs(height)):
        start = offset + row * stride
        rows.append([(data[start + step * col + 2], data[start + step * col + 1], data[start + step * col])
                     for col in range(width)])
    if height > 0:
        rows.reverse()
    return rows


def wait_until(predicate, timeout=10.0):
    """True as soon as predicate() is: the window manager and GTK apply
    requests from their own main loops, a moment after the call returns."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


class Recorder(recorder_helpers.Recorder):
    """The recording app under a title of its own, with its widgets found."""

    def __init__(self, x=200, y=150):
        super().__init__("recorder " + uuid.uuid4().hex[:8], x, y)
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        assert self.window.Exists(PROGRAM_START)
        self.pad = self.window.PaneControl(AutomationId="pad")
        self.entry = self.window.EditControl(AutomationId="entry")
        self.button = self.window.ButtonControl(AutomationId="button")
        assert all(widget.Exists(PROGRAM_START) for widget in (self.pad, self.entry, self.button))

    @property
    def target(self):
        return "WindowControl(searchDepth=1, Name='%s')" % self.title


@pytest.fixture(scope="module")
def recorder():
    app = Recorder()
    yield app
    app.close()


def keys_down(view):
    """The names of the modifier keys the X server holds down."""
    keymap = view.display.query_keymap()
    down = set()
    for name in ("Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Super_L", "Super_R"):
        from Xlib import XK
        code = view.display.keysym_to_keycode(XK.string_to_keysym(name))
        if code and keymap[code // 8] & (1 << (code % 8)):
            down.add(name)
    return down


def client_pid(conn, xid):
    """The process of the client that made the window `xid`, as the server knows it; 0 when unknown."""
    reply = conn.res_query_client_ids([{"client": xid, "mask": res.LocalClientPIDMask}])
    return next((i.value[0] for i in reply.ids if i.spec.mask & res.LocalClientPIDMask), 0)


@contextlib.contextmanager
def resumed_once_asked(xview):
    """The stopped window manager let go on once this process has asked it
    something, or at the end of the block: the engine asks behind what it
    waits for in a window of its own at the root and gives the answer a
    bounded time, all of which the window manager then has to catch up. A
    fixed moment instead would spend part of that time, and a loaded machine
    the rest."""
    pid = xview.window_manager_pid()
    watch = display.Display()
    watch.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    watch.sync()
    done = threading.Event()

    def resume():
        try:
            while not done.is_set():
                while watch.pending_events():
                    made = watch.next_event()
                    if made.type == X.CreateNotify and client_pid(watch, made.window.id) == os.getpid():
                        return
                select.select([watch], [], [], 0.05)
        finally:
            os.kill(pid, signal.SIGCONT)

    thread = threading.Thread(target=resume, daemon=True)
    thread.start()
    try:
        yield
    finally:
        done.set()
        thread.join()
        watch.close()


@contextlib.contextmanager
def busy_window_manager(xview, seconds=None):
    """The session's window manager stopped, for `seconds` or for the block."""
    pid = xview.window_manager_pid()
    os.kill(pid, signal.SIGSTOP)
    timer = threading.Timer(seconds, os.kill, (pid, signal.SIGCONT)) if seconds else None
    try:
        if timer:
            timer.start()
        yield
    finally:
        if timer:
            timer.cancel()
        os.kill(pid, signal.SIGCONT)
