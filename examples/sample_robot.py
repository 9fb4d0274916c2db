"""A sample robot: starts a small GTK app, finds its elements and works them.

Run it on a virtual desktop from the repository root:
    scripts/desktop env PYTHONPATH=python /usr/bin/python3 examples/sample_robot.py
"""
import os
import subprocess
import sys

import qvrpa.qvworker as qv
from qvrpa.qvworker._pb import FindElement

HERE = os.path.dirname(os.path.abspath(__file__))
APP = os.path.join(HERE, "..", "tests", "apps", "sample_app.py")
TITLE = "qvworker sample"


def main():
    app = subprocess.Popen([sys.executable, APP, "--title", TITLE], stdout=subprocess.PIPE, text=True)
    try:
        if app.stdout.readline().strip() != "ready":
            raise SystemExit("the sample app did not start")
        window = FindElement('WindowControl(searchDepth=1, Name="%s")' % TITLE)
        rect = window.BoundingRectangle
        print("found the window %r at %d,%d, %dx%d (X window 0x%x)"
              % (window.Name, rect.left, rect.top, rect.width(), rect.height(), window.NativeWindowHandle))

        ok = FindElement('ButtonControl(AutomationId="ok_button")', window)
        ok.GetInvokePattern().Invoke()
        ok.GetInvokePattern().Invoke()
        status = FindElement('TextControl(AutomationId="status_label")', window)
        print("pressed %r twice; the status label reads %r" % (ok.Name, status.Name))

        remember = FindElement('CheckBoxControl(Name="Remember me")', window)
        remember.GetTogglePattern().Toggle()
        print("ticked %r: toggle state %d" % (remember.Name, remember.GetTogglePattern().ToggleState))

        entry = FindElement('EditControl(AutomationId="name_entry")', window)
        entry.GetValuePattern().SetValue("Ada Lovelace")
        print("typed into the name field: %r" % entry.GetValuePattern().Value)

        combo = FindElement('ComboBoxControl(AutomationId="colour_combo")', window)
        print("the colour box shows %r" % combo.GetValuePattern().Value)

        by_selector = FindElement('[{"ControlType": "WindowControl", "Name": "%s"}]' % TITLE)
        print("the picker selector finds the same window: %s"
              % (by_selector.GetRuntimeId() == window.GetRuntimeId()))

        window.GetWindowPattern().Close()
        print("closed the window; the app ended with status %d" % app.wait(10))
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    qv.PrintToScreen.CleanText()


if __name__ == "__main__":
    main()
