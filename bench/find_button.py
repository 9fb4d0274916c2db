#!/usr/bin/python3
"""How long it takes to find one named button among about 1,000 accessible
elements of a GTK app: by picker selector and by target expression through
the package's lookup, against dogtail's findChild on the same app in the same
run. Prints the median times and the ratios.

Run it on a desktop: scripts/desktop /usr/bin/python3 bench/find_button.py
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
ROUNDS = 15


def median_seconds(action, rounds=ROUNDS):
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        found = action()
        times.append(time.perf_counter() - started)
        assert found is not None, "nothing found"
    return statistics.median(times)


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

        print("elements in the window: %d" % count)
        print("dogtail findChild:      %8.1f ms" % (peer * 1000))
        for way, seconds in ours.items():
            print("%-23s %8.1f ms   %.1f times as fast as dogtail" % (way + ":", seconds * 1000, peer / seconds))
    finally:
        app.kill()
        app.wait()


def walk(control):
    yield control
    for child in control.GetChildren():
        yield from walk(child)


if __name__ == "__main__":
    main()
