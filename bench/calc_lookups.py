#!/usr/bin/python3
"""How long lookups in LibreOffice Calc's own window take (libreoffice-calc
with libreoffice-gtk3), whose sheet's table reports 2^31 - 1 cells: the
table, a menu, a tool bar and the Name Box by target expression, against a
walk of libatspi's own in the same run that skips the children of every
element that manages its descendants. Prints the median times and the ratios.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/calc_lookups.py
"""
import os
import statistics
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from timing import report, timed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
ROUNDS = 9
WINDOW = 'WindowControl(searchDepth=1, ClassName="libreoffice-calc")'
# target below the window, the role and name libatspi's walk looks for
LOOKUPS = {
    "table": (".TableControl()", "table", None),
    "menu": ('.MenuItemControl(Name="Format")', "menu", "Format"),
    "tool bar": ('.ToolBarControl(Name="Standard")', "tool bar", "Standard"),
    "Name Box": ('.ToolBarControl(Name="Formula Tool Bar").ComboBoxControl()', "combo box", None),
}


def first(node, role, name):
    """Depth-first, as a script on libatspi alone would look."""
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role_name() == role and (name is None or child.get_name() == name):
            return child
        if child.get_state_set().contains(Atspi.StateType.MANAGES_DESCENDANTS):
            continue
        found = first(child, role, name)
        if found is not None:
            return found
    return None


def frame_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return first(app, "frame", None)
    return None


def main():
    os.chdir(tempfile.mkdtemp())
    from desktop_programs import OfficeCalc
    from qvrpa.qvworker import _pb
    office = OfficeCalc()
    try:
        time.sleep(5)
        Atspi.set_timeout(30000, 0)
        frame = frame_of(office.window.ProcessId)
        for what, (target, role, name) in LOOKUPS.items():
            ours, _ = timed(lambda: _pb.FindElement(WINDOW + target, searchDelay=0), ROUNDS,
                            pick=statistics.median, check=lambda found: found is not None)
            peer, _ = timed(lambda: first(frame, role, name), ROUNDS, pick=statistics.median,
                            check=lambda found: found is not None)
            report("Calc's %s, median of %d" % (what, ROUNDS), ("FindElement", ours), ("libatspi walk", peer))
    finally:
        office.close()


if __name__ == "__main__":
    main()
