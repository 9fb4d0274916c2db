"""The session's window manager, for tests that end or replace it: found by
its check window on the root, and started again as scripts/desktop started
it, so that the tests after them run under the window manager the session
has. Same program, arguments, environment and folder, and in the session's
own process session: one of its own would also give it a scheduling group
of its own, where under load it runs at other moments than the programs
whose windows it manages."""
import os
import subprocess

from Xlib import X, display, error
from Xlib.ext import res

from conftest import PROGRAM_START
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

    def close(self):
        self.display.close()

    def check_window(self, window):
        try:
            prop = window.get_full_property(self.check, X.AnyPropertyType)
        except error.XError:
            return None
        return prop.value[0] if prop and len(prop.value) else None

    def alive(self):
        """A window manager's check window is there and names itself."""
        named = self.check_window(self.root)
        return named is not None and self.check_window(self.display.create_resource_object("window", named)) == named

    def client_pid(self):
        """The process of the check window's client, as the server knows it."""
        named = self.check_window(self.root)
        reply = self.display.res_query_client_ids([{"client": named, "mask": res.LocalClientPIDMask}])
        return [i.value[0] for i in reply.ids if i.spec.mask & res.LocalClientPIDMask][0]

    def start_again(self):
        """The same window manager started anew, once none runs; returns once it owns the screen."""
        subprocess.Popen(self.argv, env=self.env, cwd=self.cwd, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_until(lambda: self.alive() and self.client_pid() != self.pid, PROGRAM_START), \
            "%s did not start again" % self.argv[0]
