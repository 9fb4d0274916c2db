"""The recorder app (tests/apps/recorder_app.py) as the input tests drive it:
a GTK window that prints every pointer and key event it gets as a JSON line."""
import json
import os
import subprocess
import threading

from conftest import PYTHON, REPO
from uia_helpers import wait_until

RECORDER = os.path.join(REPO, "tests", "apps", "recorder_app.py")


class Recorder:
    """The recorder app; its JSON lines are collected as they come."""

    def __init__(self, title, x=200, y=150, display=None):
        """On the display named `display` (":N") when given."""
        self.title = title
        env = dict(os.environ, DISPLAY=display) if display else None
        self.process = subprocess.Popen([PYTHON, RECORDER, "--title", title, "--x", str(x), "--y", str(y)],
                                        stdout=subprocess.PIPE, text=True, env=env)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the recorder did not start")
        self._lock = threading.Lock()
        self._events = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self._lock:
                self._events.append(json.loads(line))

    def events(self, *kinds, **fields):
        """The events of any of `kinds` (all without one) whose fields hold `fields`."""
        with self._lock:
            found = list(self._events)
        return [e for e in found if (not kinds or e["type"] in kinds)
                and all(e.get(k) == v for k, v in fields.items())]

    def wait(self, kind, count=1, timeout=5.0, **fields):
        wait_until(lambda: len(self.events(kind, **fields)) >= count, timeout)
        return self.events(kind, **fields)

    def wait_for(self, predicate, timeout=5.0):
        """The recorded events once predicate(events) holds; fails otherwise."""
        assert wait_until(lambda: predicate(self.events()), timeout), self.events()
        return self.events()

    def clear(self):
        with self._lock:
            self._events.clear()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()
