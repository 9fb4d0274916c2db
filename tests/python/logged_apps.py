"""A test app of tests/apps whose own printed lines are the check: what it
did, in its own words, read while the script goes on."""
import os
import queue
import subprocess
import threading

from conftest import PYTHON, REPO, end_app
from uia_helpers import unique_title
from qvrpa import uiautomation as uia


class LoggedApp:
    def __init__(self, app, *args, env=None):
        """Starts tests/apps/`app` with a title of its own and `args`, the variables `env` added to its
        environment, and waits for its "ready" line."""
        self.title = unique_title(os.path.splitext(app)[0])
        # A look at the desktop starts the registry, which GTK 4 joins only once it runs.
        uia.GetRootControl().GetChildren()
        self.process = subprocess.Popen([PYTHON, os.path.join(REPO, "tests", "apps", app), "--title", self.title,
                                         *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                        env=dict(os.environ, **(env or {})))
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError(app + " did not start")
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.strip()) for line in self.process.stdout],
                         daemon=True).start()
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)

    def said(self):
        """The lines printed since the last look, waiting a moment for the first."""
        try:
            lines = [self.lines.get(timeout=5)]
        except queue.Empty:
            return []
        while not self.lines.empty():
            lines.append(self.lines.get())
        return lines

    def close(self):
        end_app(self.process)
