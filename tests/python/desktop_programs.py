"""Programs nobody here wrote, driven as a user drives them: a Qt 5 editor and
calculator and a GTK 4 calculator with client-side decorations. A program
counts as started once a widget of its window is on the accessibility bus:
GTK 4 exports its tree a few seconds after its window shows, and until then
the window is a bare X window. A program given a home folder keeps its
settings there rather than in the session's."""
import os
import subprocess
import time

import pytest

from qvrpa import uiautomation as uia

# argv, the window's accessible name, a widget inside it (type, name)
PROGRAMS = {
    "featherpad": (["/usr/bin/featherpad"], "Untitled", ("ButtonControl", "New")),
    "gnome-calculator": (["/usr/bin/gnome-calculator"], "Calculator", ("ButtonControl", "7 7")),
    "speedcrunch": (["/usr/bin/speedcrunch"], "SpeedCrunch", ("MenuItemControl", "Session")),
    # Its window has the name of the folder that it shows (its argument); the
    # header "Name" is that of its detailed view.
    "pcmanfm-qt": (["/usr/bin/pcmanfm-qt"], None, ("HeaderItemControl", "Name")),
}


class DesktopProgram:
    def __init__(self, name, home=None, args=(), title=None):
        argv, self.title, (kind, widget) = PROGRAMS[name]
        argv = argv + list(args)
        self.title = title or self.title
        # GTK 4 joins the accessibility registry only once it runs; a look at
        # the desktop starts it.
        uia.GetRootControl().GetChildren()
        env = None
        if home is not None:
            env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.target = "WindowControl(searchDepth=1, Name='%s')" % self.title
        # A search below a window keeps the window it found first, which may
        # be the bare one: each try looks for the window afresh.
        deadline = time.monotonic() + 30
        while True:
            self.window = uia.WindowControl(searchDepth=1, Name=self.title)
            if getattr(self.window, kind)(Name=widget).Exists(0):
                break
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("no accessible window of " + name)
            time.sleep(0.2)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@pytest.fixture
def calculator():
    program = DesktopProgram("gnome-calculator")
    yield program
    program.close()
