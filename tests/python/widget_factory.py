"""GTK 3's widget factory (gtk3-widget-factory), a program nobody here wrote,
as a fixture: its first page holds plain entries, entries inside combo boxes,
combo boxes of texts and combo boxes of pictures."""
import subprocess
import time

import pytest

from conftest import PROGRAM_START
from qvrpa import uiautomation as uia


class WidgetFactory:
    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/gtk3-widget-factory"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # Its frame has no accessible name: the window is found by its class.
        self.window = uia.WindowControl(searchDepth=1, ClassName="Gtk3-widget-factory")
        deadline = time.monotonic() + PROGRAM_START
        while not self.window.ComboBoxControl(Name="emblem-default-symbolic").Exists(0):
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("no accessible window of the widget factory")
            time.sleep(0.2)

    def entry(self):
        """The first entry of the page that is not part of a combo box."""
        def walk(control, depth):
            for child in control.GetChildren():
                if child.ControlTypeName == "EditControl" and control.ControlTypeName != "ComboBoxControl":
                    return child
                found = walk(child, depth + 1) if depth < 12 else None
                if found is not None:
                    return found
            return None
        found = walk(self.window, 0)
        if found is None:
            raise LookupError("the widget factory shows no entry")
        return found

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def widget_factory():
    program = WidgetFactory()
    yield program
    program.close()
