#!/usr/bin/python3
"""Typing speed: 5,000 characters of mixed Latin and CJK text typed with no
pause between keystrokes into one GTK text view, by the UI Automation
layer's SendKeys and by xdotool's `type` (its peer on X11), in the same run
on the same window. Prints both times, their ratio, and how much of the text
arrived for each: a tool that is fast but drops characters has not typed.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/type_text.py
"""
import os
import shutil
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "python"))

from qvrpa import uiautomation as uia  # noqa: E402
from timing import report, timed  # noqa: E402

LENGTH = 5000
LATIN = "The quick brown fox jumps over the lazy dog, 0123456789. "
CJK = "自动化测试在桌面上输入文字，每个字符都必须准确到达目标窗口。机器人流程需要稳定可靠的键盘输入！"


def sample_text():
    parts = []
    while sum(len(p) for p in parts) < LENGTH:
        parts.append(LATIN)
        parts.append(CJK)
    return "".join(parts)[:LENGTH]


def arrived(view, text, timeout=120.0):
    """Waits until the view holds the text or stops changing; answers what it holds."""
    deadline = time.monotonic() + timeout
    last, still = None, 0
    while time.monotonic() < deadline:
        value = view.GetValuePattern().Value
        if value == text:
            return value
        still = still + 1 if value == last else 0
        if still >= 20:  # a second without change
            return value
        last = value
        time.sleep(0.05)
    return view.GetValuePattern().Value


def matching_prefix(a, b):
    n = 0
    for x, y in zip(a, b):
        if x != y:
            break
        n += 1
    return n


def shown_middle(view, window):
    """The middle of the part of the view that shows: its rectangle cut to its
    window's and the screen's. A long line typed into the view widens it far
    past the screen (the window keeps that width once the text is gone), and
    its own middle lies nowhere a click can reach."""
    v, w = view.BoundingRectangle, window.BoundingRectangle
    width, height = uia.GetScreenSize()
    left, top = max(v.left, w.left, 0), max(v.top, w.top, 0)
    right, bottom = min(v.right, w.right, width), min(v.bottom, w.bottom, height)
    if left >= right or top >= bottom:
        sys.exit("the text view does not show on the screen")
    return (left + right) // 2, (top + bottom) // 2


def run(label, view, window, text, type_it):
    """Types into an emptied, clicked view; the time runs until the text has arrived."""
    def ready():
        view.GetValuePattern().SetValue("")
        uia.Click(*shown_middle(view, window), waitTime=0.2)

    def typed():
        type_it()
        return arrived(view, text)

    seconds, got = timed(typed, before=ready)
    ok = got == text
    print("%-8s %s (%d of %d characters, first difference at %d)"
          % (label, "all arrived" if ok else "LOST OR WRONG", len(got), len(text), matching_prefix(got, text)))
    return seconds, ok


def main():
    if shutil.which("xdotool") is None:
        sys.exit("xdotool is missing: scripts/install-deps installs it")
    title = "typing bench " + uuid.uuid4().hex[:8]
    app = subprocess.Popen(["/usr/bin/python3", os.path.join(REPO, "tests", "apps", "form_app.py"),
                            "--title", title], stdout=subprocess.PIPE, text=True)
    try:
        if app.stdout.readline().strip() != "ready":
            sys.exit("the form app did not start")
        window = uia.WindowControl(searchDepth=1, Name=title)
        window.SetActive()
        view = window.EditControl(AutomationId="notes_view")
        text = sample_text()
        print("%d characters, %d distinct not on a US keyboard" %
              (len(text), len({c for c in text if ord(c) > 0x7E})))
        ours, ours_ok = run("uia", view, window, text, lambda: view.SendKeys(text, interval=0, waitTime=0))
        peer, peer_ok = run("xdotool", view, window, text, lambda: subprocess.run(
            ["xdotool", "type", "--delay", "0", "--file", "-"], input=text.encode(), check=True))
        report("%d characters typed" % len(text), ("uia SendKeys", ours), ("xdotool type", peer))
        return 0 if ours_ok else 1
    finally:
        app.kill()
        app.wait()


if __name__ == "__main__":
    sys.exit(main())
