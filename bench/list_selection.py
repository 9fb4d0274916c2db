#!/usr/bin/python3
"""Reading the selection of a long list: `WinElement.GetSelect` by text and by
index on pcmanfm-qt's detailed list of a folder of 2003 files (a Qt tree view
whose rows do not expand), the last file but one selected, against the same
read made straight over AT-SPI (the table's selected row and its first cell)
in the same run. Prints the median times and the ratios.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/list_selection.py
"""
import os
import statistics
import sys
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "python"))
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from desktop_programs import DesktopProgram  # noqa: E402
from uia_helpers import wait_until  # noqa: E402
from qvrpa import qvworker as qv  # noqa: E402
from timing import report, timed  # noqa: E402

ROUNDS = 9
FILES = 2003
QUICK = {"delayBefore": 0, "delayAfter": 0}


def file_table(title):
    """The files' table of the window named `title`, as AT-SPI gives it: the
    tree whose first column's header is "Name"."""
    desktop = Atspi.get_desktop(0)
    for app in (desktop.get_child_at_index(i) for i in range(desktop.get_child_count())):
        for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
            if window.get_name() == title:
                found = find_table(window)
                if found is not None:
                    return found
    raise RuntimeError("no file table in " + title)


def find_table(accessible):
    if "Table" in accessible.get_interfaces():
        header = Atspi.Table.get_column_header(accessible, 0)
        return accessible if header is not None and header.get_name() == "Name" else None
    for i in range(accessible.get_child_count()):
        found = find_table(accessible.get_child_at_index(i))
        if found is not None:
            return found
    return None


def peer_read(table):
    row = Atspi.Table.get_selected_rows(table)[0]
    return Atspi.Table.get_accessible_at(table, row, 0).get_name(), row + 1


def main():
    home = tempfile.mkdtemp(prefix="qvbench")
    folder = os.path.join(home, "files " + uuid.uuid4().hex[:8])
    os.mkdir(folder)
    names = ["file%04d.txt" % i for i in range(FILES)]
    for name in names:
        with open(os.path.join(folder, name), "w") as f:
            f.write(name)
    settings = os.path.join(home, ".config", "pcmanfm-qt", "default")
    os.makedirs(settings)
    with open(os.path.join(settings, "settings.conf"), "w") as f:
        f.write("[FolderView]\nMode=detailed\n")
    program = DesktopProgram("pcmanfm-qt", home=home, args=[folder], title=os.path.basename(folder))
    try:
        files = program.window.HeaderItemControl(Name="Name").GetParentControl()
        status = program.window.StatusBarControl().TextControl()
        assert wait_until(lambda: status.Name == "%d item(s)" % FILES, 60), status.Name
        wanted = names[-2]
        qv.WinElement.SetSelect(files, wanted, "text", **QUICK)
        assert wait_until(lambda: status.Name.startswith('"%s"' % wanted), 10), status.Name
        expected = (wanted, FILES - 1)

        def ours():
            return tuple(qv.WinElement.GetSelect(files, mode, **QUICK) for mode in ("text", "index"))

        def check(result):
            assert result == expected, result

        table = file_table(program.title)
        ours_seconds, _ = timed(ours, ROUNDS, pick=statistics.median, check=check)
        peer_seconds, _ = timed(lambda: peer_read(table), ROUNDS, pick=statistics.median, check=check)
        report("selection by text and by index of a %d-row Qt list, median of %d" % (FILES, ROUNDS),
               ("GetSelect", ours_seconds), ("AT-SPI table", peer_seconds))
    finally:
        program.close()


if __name__ == "__main__":
    main()
