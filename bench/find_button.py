#!/usr/bin/python3
"""How long it takes to find one named button among about 1,000 accessible
elements of a GTK app: by picker selector and by target expression through
the package's lookup, against dogtail's findChild on the same app in the same
run. Prints the median times and the ratios.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/find_button.py
"""
import os
import statistics
import subprocess
import sys
import tempfile
import uuid

from timing import report, timed

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
ROUNDS = 15


def median_seconds(action):
    seconds, _ = timed(action, ROUNDS, pick=statistics.median, check=found)
    return seconds


def found(element):
    assert element is not None, "nothing found"


def main():
    title = "bench " + uuid.uuid4().hex[:8]
    app = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "many_widgets_app.py"), "--title", title],
                           stdout=subprocess.PIPE, text=True)
    try:
        assert app.stdout.readline().strip() == "ready"
        os.chdir(tempfile.mkdtemp())
        from qvrpa.qvworker import _pb
        from qvrpa import uiautomation as uia
        window = uia.WindowControl(searchDepth=1, Name=title)
        assert window.Exists(10)
        count = sum(1 for _ in walk(window))

        expression = "WindowControl(searchDepth=1, Name='%s').ButtonControl(Name='Target')" % title
        selector = ('[{"ControlType": "WindowControl", "Name": "%s"}, {"ControlType": "PaneControl"}, '
                    '{"ControlType": "PaneControl"}, {"ControlType": "PaneControl"}, '
                    '{"ControlType": "PaneControl", "Index": 100}, {"ControlType": "ButtonControl", "Name": "Target"}]'
                    % title)
        ours = {
            "picker selector": median_seconds(lambda: _pb.FindElement(selector, searchDelay=0)),
            "target expression": median_seconds(lambda: _pb.FindElement(expression, searchDelay=0)),
        }

        from dogtail import config, predicate, tree
        config.config.searchShowingOnly = False
        config.config.logDebugToFile = False
        frame = tree.root.findChild(predicate.GenericPredicate(name=title, roleName="frame"), recursive=True,
                                    retry=False)
        wanted = predicate.GenericPredicate(name="Target", roleName="push button")
        peer = median_seconds(lambda: frame.findChild(wanted, recursive=True, retry=False))

        for way, seconds in ours.items():
            report("%s, %d elements in the window, median of %d" % (way, count, ROUNDS), ("FindElement", seconds),
                   ("dogtail findChild", peer))
    finally:
        app.kill()
        app.wait()


def walk(control):
    yield control
    for child in control.GetChildren():
        yield from walk(child)


if __name__ == "__main__":
    main()
