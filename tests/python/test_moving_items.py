"""SetSelect in Dolphin's detailed view while a file comes or goes in its folder. Dolphin ties each cell's element
to its place in the view, not to the file it shows there: once a file sorting before the one chosen comes or
goes, the place that was read holds another file. The file chosen by its name is the one selected, and the one
that F2 renames, as is the cell that a click found by its name; one that left the folder raises with the selection
as it was."""
import pytest

from test_winelement_states import DOLPHIN_FILES, DolphinList, renames
from uia_helpers import wait_until
from qvrpa.qvworker import _win

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def dolphin(tmp_path_factory):
    files = DolphinList(tmp_path_factory.mktemp("dolphin_moving"), "details")
    yield files
    files.close()


def shows(dolphin, names, seconds=30):
    """Whether Dolphin comes to show the files `names`, in their order; else the names it shows."""
    seen = []

    def listed():
        try:
            seen[:] = [c.Name for c in dolphin.files.GetChildren()]
        except LookupError:
            # The place of a file that went, listed a moment longer.
            return False
        return seen == names
    return wait_until(listed, seconds) or seen


class FolderChange:
    """Adds or removes files in Dolphin's folder once, at the moment the package reaches a step of its own, and
    waits until Dolphin shows the folder so: the files `add` (made), `remove` (deleted)."""

    def __init__(self, dolphin, add=(), remove=()):
        self.dolphin, self.add, self.remove = dolphin, add, remove
        self.done = False

    def __call__(self):
        if self.done:
            return
        self.done = True
        folder = self.dolphin.folder
        for name in self.add:
            (folder / name).write_text(name)
        for name in self.remove:
            (folder / name).unlink()
        assert shows(self.dolphin, sorted(set(DOLPHIN_FILES) - set(self.remove) | set(self.add))) is True

    def undo(self, qv):
        folder = self.dolphin.folder
        for name in self.add:
            (folder / name).unlink(missing_ok=True)
        for name in self.remove:
            (folder / name).write_text(name)
        if shows(self.dolphin, DOLPHIN_FILES, 10) is not True:
            # Now and then Dolphin misses a file deleted right after a rename in its folder (still listed 30 s
            # later): its Reload reads the folder again.
            qv.WinKeyboard.PressKey(self.dolphin.files, "F5", **QUICK)
        assert shows(self.dolphin, DOLPHIN_FILES) is True


def engine_call(monkeypatch, name, change):
    """The change made right before the package's call `name` of the engine's input."""
    engine = _win._engine.input
    call = getattr(engine, name)

    def changed_first(*args, **kwargs):
        change()
        return call(*args, **kwargs)
    monkeypatch.setattr(engine, name, changed_first)


def at_aim(monkeypatch, change):
    """Once the item was matched by its name, as the click is aimed at it."""
    engine_call(monkeypatch, "aim_at", change)


def at_press(monkeypatch, change):
    """With the pointer aimed and the item selected, right before the engine presses."""
    engine_call(monkeypatch, "click_aimed", change)


def set_select(qv, dolphin, name):
    qv.WinElement.SetSelect(dolphin.files, name, **QUICK)


def click_by_name(qv, dolphin, name):
    qv.WinMouse.Action(dolphin.files.DataItemControl(Name=name), **QUICK)


@pytest.mark.parametrize("select, when, option, add, remove", [
    (set_select, at_aim, "bericht.txt", ["aaa.txt"], []),
    # Two places on.
    (set_select, at_aim, "scan-003.pdf", ["aaa.txt", "aab.txt"], []),
    (set_select, at_aim, "scan-002.pdf", [], ["alpha.txt"]),
    (set_select, at_press, "notes.md", ["aaa.txt"], []),
    (set_select, at_press, "scan-001.pdf", [], ["bericht.txt"]),
    (click_by_name, at_aim, "bericht.txt", ["aaa.txt"], []),
    (click_by_name, at_press, "notes.md", [], ["alpha.txt"]),
])
def test_the_file_chosen_by_its_name_is_selected_when_files_come_or_go_before_the_click(
        qv, monkeypatch, dolphin, select, when, option, add, remove):
    qv.WinMouse.Action(dolphin.cell("scan-040.pdf"), **QUICK)
    change = FolderChange(dolphin, add, remove)
    when(monkeypatch, change)
    try:
        select(qv, dolphin, option)
        assert change.done
        assert dolphin.shows_selected(option)
        monkeypatch.undo()
        assert renames(qv, dolphin, option)
    finally:
        change.undo(qv)


def test_a_file_that_left_the_folder_before_the_click_raises_with_the_selection_kept(qv, monkeypatch, dolphin):
    qv.WinMouse.Action(dolphin.cell("scan-040.pdf"), **QUICK)
    change = FolderChange(dolphin, remove=["bericht.txt"])
    at_aim(monkeypatch, change)
    try:
        with pytest.raises(LookupError) as raised:
            qv.WinElement.SetSelect(dolphin.files, "bericht.txt", **QUICK)
        assert str(raised.value) == 'the item "bericht.txt" left the list before its click could select it'
        assert dolphin.shows_selected("scan-040.pdf")
    finally:
        change.undo(qv)
