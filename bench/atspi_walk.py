"""A depth-first look over libatspi's own reads, as a script on pyatspi
alone looks: the peer that the lookup benchmarks measure beside dogtail."""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def first(node, role, name=None, past_managing=False):
    """The first element below `node` of the role name `role` and, where
    given, the name `name`. With `past_managing`, the children of an element
    that manages its descendants (a spreadsheet's 2^31 - 1 cells) are passed
    over, which asks each element for its states as well."""
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role_name() == role and (name is None or child.get_name() == name):
            return child
        if past_managing and child.get_state_set().contains(Atspi.StateType.MANAGES_DESCENDANTS):
            continue
        found = first(child, role, name, past_managing)
        if found is not None:
            return found
    return None


def top_levels():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        for j in range(app.get_child_count() if app is not None else 0):
            frame = app.get_child_at_index(j)
            if frame is not None:
                yield app, frame


def frame_of(pid):
    """The first frame of the program of process `pid`."""
    app = next((app for app, _ in top_levels() if app.get_process_id() == pid), None)
    return first(app, "frame") if app is not None else None


def frame_named(title):
    return next((frame for _, frame in top_levels() if frame.get_name() == title), None)
