"""The GTK 4 test apps (tests/apps/gtk4_*_app.py) as fixtures start them:
GTK 4 joins the accessibility registry only once it runs, and exports its
widgets a moment after its window shows."""
import os
import subprocess

from conftest import PROGRAM_START, PYTHON, REPO, end_app
from uia_helpers import unique_title
from qvrpa import uiautomation as uia


class Gtk4App:
    def __init__(self, app, kind, name):
        """Starts tests/apps/`app` with a title of its own, and waits until its widget of class `kind` named
        `name` is on the bus."""
        self.title = unique_title(app)
        # A look at the desktop starts the registry.
        uia.GetRootControl().GetChildren()
        self.process = subprocess.Popen([PYTHON, os.path.join(REPO, "tests", "apps", app), "--title", self.title],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError(app + " did not start")
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        assert getattr(self.window, kind)(Name=name).Exists(PROGRAM_START)

    def close(self):
        end_app(self.process)
