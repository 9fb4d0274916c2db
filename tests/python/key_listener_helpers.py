"""A synchronous AT-SPI key listener (tests/apps/slow_key_listener.py) that
makes every program on the desktop read its keys 0.1 s late, as a screen
reader's does."""
import os
import select
import subprocess
import time
from contextlib import contextmanager

from conftest import PYTHON, REPO
from qvrpa import uiautomation as uia

LISTENER = os.path.join(REPO, "tests", "apps", "slow_key_listener.py")


@contextmanager
def slow_key_listener():
    """Started while a program that the listener hears has the focus."""
    listener = subprocess.Popen([PYTHON, LISTENER], stdout=subprocess.PIPE, text=True)
    try:
        assert listener.stdout.readline().strip() == "listening"
        # The programs hear of the listener a moment later: once one key
        # reaches it, every later one does. Ctrl alone, as Shift alone
        # switches an input method's mode.
        deadline = time.monotonic() + 10
        while not select.select([listener.stdout], [], [], 0.2)[0]:
            assert time.monotonic() < deadline, "the listener heard no key"
            uia.SendKey(uia.Keys.VK_CONTROL, waitTime=0)
        yield listener
    finally:
        listener.kill()
        listener.wait()
        listener.stdout.close()
