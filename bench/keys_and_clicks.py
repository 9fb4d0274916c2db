#!/usr/bin/python3
"""What a keystroke and a click cost, this tree against other checkouts of
the project given as peers (bench/checkouts.py), each side in an interpreter
of its own, on one GTK window of the sample app: `WinKeyboard.InputText` of
a long text into its entry (simulated, no pause between keystrokes), and
`WinMouse.Action` on its OK button without bringing the window forward, and
`uia.Click` at points of the window, and `WinKeyboard.Input` of two keypad
keys against one (each typed on keycodes lent for the call: the pair's
change of the keymap should cost what the single key's does, as every
client, the window manager too, reloads its keyboard for it; the pair's
second keystroke is what stays, as a run with no window manager shows). With
`--no-window-manager` the session's window manager is ended for the run and
started again after. The sides take turns in each pair, the
one that goes first changing from pair to pair (a loaded machine favours
neither); each line is the median of the pairs. The app opens no private
socket, so that every question of the accessibility bus goes through the
bus, where a monitor counts those that one more click by element asks
(each side alike).

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/keys_and_clicks.py \\
        --peer 6f14a80=/tmp/6f14a80[:/its/build] [--pairs 7] [--calls 2000] [--no-window-manager]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

from checkouts import REPO, add_pair_options, results_in_turns, say_trees
from timing import report

PYTHON = "/usr/bin/python3"
SAMPLE_APP = os.path.join(REPO, "tests", "apps", "sample_app.py")
QUICK = {"delayBefore": 0, "delayAfter": 0}
# Characters of the keyboard's own keys, shifted and not.
LINE = "The quick brown fox jumps over the lazy dog, 0123456789. "
CLICKS = 100  # of each kind of click, for a typing call's --calls characters
KEYPAD_CALLS = 15  # of each keypad call
KEYPAD = {"keypad pair": "{NUMPAD1}{NUMPAD2}", "keypad key": "{NUMPAD5}"}


def keypad_call(qv, entry, keys):
    """The median seconds of a WinKeyboard.Input of `keys` into the entry,
    each call's characters checked in number only (a tree may type the pair
    as other digits)."""
    qv.WinKeyboard.InputText(entry, "n", simulateType="simulate", inputInterval=0, setForeground=False, **QUICK)
    times = []
    for _ in range(KEYPAD_CALLS):
        started = time.perf_counter()
        qv.WinKeyboard.Input(keys, simulateType="simulate", inputInterval=0, **QUICK)
        times.append(time.perf_counter() - started)
    want = 1 + KEYPAD_CALLS * keys.count("{")
    deadline = time.monotonic() + 20
    while len(entry.GetValuePattern().Value) != want:
        if time.monotonic() > deadline:
            sys.exit("the entry holds %r after %d calls of %s" % (entry.GetValuePattern().Value, KEYPAD_CALLS, keys))
        time.sleep(0.05)
    return statistics.median(times)


def measure(title, characters):
    """In the side's own interpreter: the seconds of each kind of input."""
    os.chdir(tempfile.mkdtemp())
    from qvrpa import qvworker as qv
    from qvrpa import uiautomation as uia
    window = uia.WindowControl(searchDepth=1, Name=title)
    entry = window.EditControl(AutomationId="name_entry")
    button = window.ButtonControl(Name="OK")
    assert entry.Exists(10) and button.Exists(10)
    text = (LINE * (characters // len(LINE) + 1))[:characters]
    found = {}
    started = time.perf_counter()
    qv.WinKeyboard.InputText(entry, text, simulateType="simulate", inputInterval=0, setForeground=False, **QUICK)
    found["typing"] = time.perf_counter() - started
    deadline = time.monotonic() + 20
    while entry.GetValuePattern().Value != text:
        if time.monotonic() > deadline:
            sys.exit("the entry holds %r, not the text typed" % entry.GetValuePattern().Value[:60])
        time.sleep(0.05)
    started = time.perf_counter()
    for _ in range(CLICKS):
        qv.WinMouse.Action(button, setForeground=False, **QUICK)
    found["element clicks"] = time.perf_counter() - started
    sys.path.insert(0, os.path.join(REPO, "tests", "python"))
    from test_lookup_round_trips import BusMonitor
    monitor = BusMonitor()
    found["messages"] = len(monitor.calls_during(lambda: qv.WinMouse.Action(button, setForeground=False, **QUICK)))
    monitor.close()
    rect = button.BoundingRectangle
    points = [(rect.left + 2 + i % max(rect.width() - 4, 1), rect.top + rect.height() // 2) for i in range(CLICKS)]
    started = time.perf_counter()
    for x, y in points:
        uia.Click(x, y, waitTime=0)
    found["point clicks"] = time.perf_counter() - started
    for kind, keys in KEYPAD.items():
        found[kind] = keypad_call(qv, entry, keys)
    print(json.dumps(found), flush=True)


def main():
    parser = argparse.ArgumentParser()
    add_pair_options(parser, pairs=7, calls=2000)
    parser.add_argument("--measure", help=argparse.SUPPRESS)
    parser.add_argument("--no-window-manager", action="store_true")
    args = parser.parse_args()
    if args.measure:
        measure(args.measure, args.calls)
        return
    if not args.peer:
        sys.exit("name at least one peer: --peer NAME=CHECKOUT[:BUILD]")
    say_trees(args.peer)
    away = None
    if args.no_window_manager:
        sys.path.insert(0, os.path.join(REPO, "tests", "python"))
        from window_manager_helpers import WindowManagerAway
        away = WindowManagerAway()
        print("no window manager runs", flush=True)
    try:
        run(args)
    finally:
        if away is not None:
            away.close()


def run(args):
    title = "keys and clicks " + uuid.uuid4().hex[:8]
    # Without a runtime folder the app opens no private socket.
    no_folder = os.path.join(tempfile.mkdtemp(), "no runtime folder")
    open(no_folder, "w").close()
    app = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", title], stdout=subprocess.PIPE, text=True,
                           env=dict(os.environ, XDG_RUNTIME_DIR=no_folder))
    try:
        if app.stdout.readline().strip() != "ready":
            sys.exit("the sample app did not start")
        results = results_in_turns(__file__, args.peer, args.pairs, ["--measure", title, "--calls", str(args.calls)])
        counts = {"typing": args.calls, "element clicks": CLICKS, "point clicks": CLICKS, "keypad pair": None,
                  "keypad key": None}
        what = {"typing": "InputText of %d characters" % args.calls,
                "element clicks": "%d WinMouse.Action clicks by element, no activation" % CLICKS,
                "point clicks": "%d uia.Click clicks at a point" % CLICKS,
                "keypad pair": "one Input of %s, median of %d calls" % (KEYPAD["keypad pair"], KEYPAD_CALLS),
                "keypad key": "one Input of %s, median of %d calls" % (KEYPAD["keypad key"], KEYPAD_CALLS)}
        for kind, count in counts.items():
            ours = statistics.median(r[kind] for r in results["this tree"])
            for name, _, _ in args.peer:
                theirs = statistics.median(r[kind] for r in results[name])
                report(what[kind] + " (median of %d pairs)" % args.pairs, ("this tree", ours), (name, theirs),
                       count=count)
        for name in results:
            report("%s against %s, %s (single/pair)" % (KEYPAD["keypad pair"], KEYPAD["keypad key"], name),
                   ("pair", statistics.median(r["keypad pair"] for r in results[name])),
                   ("single", statistics.median(r["keypad key"] for r in results[name])))
        print("accessibility bus messages of one WinMouse.Action click by element: " + " | ".join(
            "%s %d" % (name, statistics.median(r["messages"] for r in results[name])) for name in results),
            flush=True)
    finally:
        app.kill()
        app.wait()


if __name__ == "__main__":
    main()
