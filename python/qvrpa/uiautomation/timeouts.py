"""How long the layer waits: the search timeout and the pause after actions.

Scripts change the search timeout from any thread while other threads are
resolving controls, so reads and writes of it go through one lock.
"""
import numbers
import threading
import time

from . import _backend

TIME_OUT_SECOND = 10

_lock = threading.Lock()
_search_timeout = TIME_OUT_SECOND


def search_timeout():
    with _lock:
        return _search_timeout


def SetGlobalSearchTimeout(seconds):
    """Sets how long a control's first use waits for its element, in seconds."""
    global _search_timeout
    if isinstance(seconds, bool) or not isinstance(seconds, numbers.Real):
        raise TypeError("search timeout must be a number of seconds, not %s"
                        % type(seconds).__name__)
    if seconds < 0:
        raise ValueError("search timeout must not be negative: %r" % (seconds,))
    with _lock:
        _search_timeout = seconds
        # Element reads wait for a busy program as long as a search would.
        _backend.desktop.set_reply_wait(seconds)


def pause(waitTime):
    """The settle time that actions take after their engine call."""
    if isinstance(waitTime, bool) or not isinstance(waitTime, numbers.Real):
        raise TypeError("waitTime must be a number of seconds, not %s" % type(waitTime).__name__)
    if waitTime > 0:
        time.sleep(waitTime)
