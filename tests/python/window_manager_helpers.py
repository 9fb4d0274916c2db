"""The session's window manager, for tests that end or replace it: found by
its check window on the root, and started again as scripts/desktop started
it, so that the tests after them run under the window manager the session
has. Same program, arguments, environment and folder, and in the session's
own process session: one of its own would also give it a scheduling group
of its own, where under load it runs at other moments than the programs
whose windows it manages."""
import os
import signal
import subprocess
import tempfile

from Xlib import X, display, error
from Xlib.protocol import event
from Xlib.ext import res

from conftest import PROGRAM_START, stop_process
from uia_helpers import wait_until


class SessionWindowManager:
    """The window manager running now, as the server and /proc show it."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.check = self.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
        assert self.alive(), "no window manager runs"
        self.pid = self.client_pid()
        with open("/proc/%d/cmdline" % self.pid, "rb") as f:
            self.argv = [part.decode() for part in f.read().split(b"\0")[:-1]]
        with open("/proc/%d/environ" % self.pid, "rb") as f:
            self.env = dict(item.decode().split("=", 1) for item in f.read().split(b"\0") if b"=" in item)
        self.cwd = os.readlink("/proc/%d/cwd" % self.pid)
        self.workspaces = self.root_number("_NET_NUMBER_OF_DESKTOPS")

    def close(self):
        self.display.close()

    def check_window(self, window):
        try:
            prop = window.get_full_property(self.check, X.AnyPropertyType)
        except error.XError:
            return None
        return prop.value[0] if prop and len(prop.value) else None

    def name(self):
        """The name that the running window manager's check window gives, "" where none runs."""
        named = self.check_window(self.root)
        if named is None:
            return ""
        try:
            prop = self.display.create_resource_object("window", named).get_full_property(
                self.display.intern_atom("_NET_WM_NAME"), X.AnyPropertyType)
        except error.XError:
            return ""  # the check window of one that has gone
        return prop.value.decode() if prop else ""

    def alive(self):
        """A window manager's check window is there and names itself."""
        named = self.check_window(self.root)
        return named is not None and self.check_window(self.display.create_resource_object("window", named)) == named

    def client_pid(self):
        """The process of the check window's client, as the server knows it."""
        named = self.check_window(self.root)
        reply = self.display.res_query_client_ids([{"client": named, "mask": res.LocalClientPIDMask}])
        return [i.value[0] for i in reply.ids if i.spec.mask & res.LocalClientPIDMask][0]

    def root_number(self, name):
        prop = self.root.get_full_property(self.display.intern_atom(name), X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else None

    def has_workspaces(self):
        """Whether the window manager has the workspaces it had, asked for them where not: one that has just
        started may read its own count from the root after an early request."""
        if self.root_number("_NET_NUMBER_OF_DESKTOPS") == self.workspaces:
            return True
        request = event.ClientMessage(window=self.root, client_type=self.display.intern_atom(
            "_NET_NUMBER_OF_DESKTOPS"), data=(32, [self.workspaces, 0, 0, 0, 0]))
        self.root.send_event(request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.flush()
        return False

    def start_again(self):
        """The same window manager started anew, once none runs, with as many workspaces as it had; returns once
        it owns the screen. Openbox starts with the number of workspaces that the root names, which the window
        manager in its place has left there (i3's one), and tests that move a window to another workspace need
        the session's."""
        subprocess.Popen(self.argv, env=self.env, cwd=self.cwd, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_until(lambda: self.alive() and self.client_pid() != self.pid, PROGRAM_START), \
            "%s did not start again" % self.argv[0]
        if self.workspaces is not None:
            assert wait_until(self.has_workspaces, PROGRAM_START), \
                "%s kept the workspaces of the window manager before it" % self.argv[0]


class WindowManagerAway:
    """The session's window manager ended, and started again on close()."""

    def __init__(self):
        self.session_wm = SessionWindowManager()
        # It may lose a SIGTERM that comes while it is busy.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            os.kill(self.session_wm.pid, sig)
            if wait_until(lambda: not self.session_wm.alive(), 10):
                return
        raise AssertionError("%s did not end" % self.session_wm.argv[0])

    def close(self):
        try:
            self.session_wm.start_again()
        finally:
            self.session_wm.close()


class ReplacedWindowManager(WindowManagerAway):
    """Another window manager in the session's one's place, started by `argv` once that one has ended (one that
    ends as it is replaced deletes what the new one puts on the root), and naming itself `name`; the session's
    comes back after."""

    def __init__(self, argv, name):
        super().__init__()
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not wait_until(lambda: self.session_wm.name() == name, PROGRAM_START):
            self.close()
            raise AssertionError("%s did not take over" % argv[0])

    def close(self):
        stop_process(self.process)
        super().close()


def mutter():
    """GNOME's window manager, on X."""
    return ReplacedWindowManager(["mutter", "--x11", "--sm-disable"], "Mutter")


class I3(ReplacedWindowManager):
    """A tiling window manager, whose frames are override-redirect windows of its own, on a configuration of the
    test's own that starts nothing, with the lines `lines` more."""

    def __init__(self, *lines):
        self.config = tempfile.NamedTemporaryFile("w", suffix=".i3config")
        self.config.write("".join(line + "\n" for line in ("# i3 config file (v4)", "font pango:monospace 8") + lines))
        self.config.flush()
        super().__init__(["i3", "-a", "-c", self.config.name], "i3")

    def close(self):
        try:
            super().close()
        finally:
            self.config.close()
