#!/usr/bin/python3
"""What one short typing call costs: the UI Automation layer's SendKeys of a
word, of characters the keyboard lacks (typed on lent keycodes) and of
Ctrl+A into a GTK entry, with no pause between keystrokes,
against xdotool's `type` and `key` (its peer on X11, a process per call), in
the same run on the same window; first with no input method, then with IBus
running libpinyin in its Chinese mode, which the word's call switches to
direct input and back. Each line is the median of many calls: the cost of
asking the input methods, keeping their connections and recording their
switches shows as a higher time for ours at the same peer.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/typing_call_cost.py
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "python"))

from qvrpa import uiautomation as uia  # noqa: E402
from timing import report, timed  # noqa: E402

ROUNDS = 40
WORD = "hello"
LACKED = "\u00e4\u00f6\u00fc\u4e2d\u6587"


def wait_for(what, read, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = read()
        if value:
            return value
        time.sleep(0.1)
    sys.exit(what + " did not come up")


def start_ibus(folder):
    """ibus-daemon on a settings folder of its own, its global engine libpinyin in its Chinese mode."""
    os.environ["XDG_CONFIG_HOME"] = folder
    daemon = subprocess.Popen(["ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--xim",
                               "--cache=none"], env=dict(os.environ, GSETTINGS_BACKEND="memory"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = os.path.join(folder, "ibus", "bus")
    name = wait_for("the IBus address", lambda: os.path.isdir(bus) and os.listdir(bus))[0]
    with open(os.path.join(bus, name)) as lines:
        address = [line.split("=", 1)[1].strip() for line in lines if line.startswith("IBUS_ADDRESS=")][0]

    def connect():
        try:
            return Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        except GLib.Error:
            return None

    conn = wait_for("the IBus bus", connect)
    # An engine switched to starts in its starting mode: libpinyin's is Chinese.
    for engine in ("xkb:us::eng", "libpinyin"):
        conn.call_sync("org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.IBus", "SetGlobalEngine",
                       GLib.Variant("(s)", (engine,)), None, Gio.DBusCallFlags.NONE, 10000, None)
    conn.close_sync(None)
    return daemon


def measure(label, entry):
    def emptied():
        entry.GetValuePattern().SetValue("")

    def arrived(text):
        def check(_):
            deadline = time.monotonic() + 5
            while entry.GetValuePattern().Value != text and time.monotonic() < deadline:
                time.sleep(0.01)
        return check

    for what, ours, peer, check in [
            ("a word", lambda: entry.SendKeys(WORD, interval=0, waitTime=0),
             ["xdotool", "type", "--delay", "0", WORD], arrived(WORD)),
            ("lent characters", lambda: entry.SendKeys(LACKED, interval=0, waitTime=0),
             ["xdotool", "type", "--delay", "0", LACKED], arrived(LACKED)),
            ("Ctrl+A", lambda: entry.SendKeys("{Ctrl}a", interval=0, waitTime=0),
             ["xdotool", "key", "ctrl+a"], None)]:
        mine, _ = timed(ours, rounds=ROUNDS, pick=statistics.median, before=emptied, check=check)
        # xdotool's word comes converted where IBus converts: nothing is waited for there.
        theirs, _ = timed(lambda: subprocess.run(peer, check=True), rounds=ROUNDS, pick=statistics.median,
                          before=emptied)
        report("%s, %s (median of %d)" % (what, label, ROUNDS), ("uia SendKeys", mine),
               ("xdotool", theirs))


def with_entry(env, run):
    title = "typing cost " + uuid.uuid4().hex[:8]
    app = subprocess.Popen(["/usr/bin/python3", os.path.join(REPO, "tests", "apps", "form_app.py"),
                            "--title", title], env=env, stdout=subprocess.PIPE, text=True)
    try:
        if app.stdout.readline().strip() != "ready":
            sys.exit("the form app did not start")
        window = uia.WindowControl(searchDepth=1, Name=title)
        window.SetActive()
        entry = window.EditControl(AutomationId="name_entry")
        entry.Click(simulateMove=False, waitTime=0.2)
        run(entry)
    finally:
        app.kill()
        app.wait()


def main():
    if shutil.which("xdotool") is None:
        sys.exit("xdotool is missing: scripts/install-deps installs it")
    with_entry(dict(os.environ, GTK_IM_MODULE="gtk-im-context-simple"), lambda e: measure("no input method", e))
    with tempfile.TemporaryDirectory() as folder:
        daemon = start_ibus(folder)
        try:
            with_entry(dict(os.environ, GTK_IM_MODULE="ibus"), lambda e: measure("IBus (libpinyin)", e))
        finally:
            daemon.terminate()
            daemon.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
