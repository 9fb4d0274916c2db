"""CreateFolder, DeleteFile, DeleteFolder and RenameEx on real trees; refused
operations through the engine's fault hook."""
import os

import pytest

from file_helpers import utility, make_tree, refused


def raises_text(call, text):
    with pytest.raises(Exception) as raised:
        call()
    assert type(raised.value) is Exception and str(raised.value) == text


def test_create_folder(qv, tmp_path):
    File = qv.File
    deep = tmp_path / "a" / "b" / "c"
    assert File.CreateFolder(str(deep)) is True and deep.is_dir()
    (tmp_path / "file").write_text("x")
    raises_text(lambda: File.CreateFolder(str(deep)), "Path Exist")
    raises_text(lambda: File.CreateFolder(str(tmp_path / "file")), "Path Exist")
    assert File.CreateFolder("") is False
    assert File.CreateFolder(str(tmp_path / "file" / "below")) is False
    with refused(qv, "mkdir", "z"):
        assert File.CreateFolder(str(tmp_path / "x" / "y" / "z")) is False
    assert (tmp_path / "x" / "y").is_dir() and not (tmp_path / "x" / "y" / "z").exists()


def test_delete_file(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"a.txt": "a", "locked.txt": "l", "sub/": None, "link": ("->", "a.txt")})
    raises_text(lambda: File.DeleteFile(os.path.join(root, "sub")), "Invalid File Path")
    raises_text(lambda: File.DeleteFile(os.path.join(root, "none")), "File Not Exist")
    assert File.DeleteFile(os.path.join(root, "link")) is True
    assert os.path.exists(os.path.join(root, "a.txt"))  # the link went, not its file
    with refused(qv, "unlink", "locked.txt"):
        assert File.DeleteFile(os.path.join(root, "locked.txt")) is False
    assert os.path.exists(os.path.join(root, "locked.txt"))
    assert File.DeleteFile(os.path.join(root, "a.txt")) is True
    assert not os.path.exists(os.path.join(root, "a.txt"))


def test_delete_folder(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"keep/k.txt": "k", "tree/a/b.txt": "b", "tree/to_keep": ("->", "../keep"),
                                "tree/z/locked.txt": "l", "f.txt": "f"})
    raises_text(lambda: File.DeleteFolder(os.path.join(root, "f.txt")), "Invalid Folder Path")
    raises_text(lambda: File.DeleteFolder(os.path.join(root, "none")), "Folder Not Exist")
    with refused(qv, "unlink", "locked.txt"):
        assert File.DeleteFolder(os.path.join(root, "tree")) is False
    assert os.path.exists(os.path.join(root, "tree", "z", "locked.txt"))
    assert File.DeleteFolder(os.path.join(root, "tree")) is True
    assert not os.path.lexists(os.path.join(root, "tree"))
    assert os.path.exists(os.path.join(root, "keep", "k.txt"))  # never through a link


def test_rename_checks(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"a.txt": "a", "b.txt": "b", "dir/": None})
    a = os.path.join(root, "a.txt")
    cases = [("   ", "Invalid Name"), ("x/y", "Invalid Character"), ("x|y", "Invalid Character"),
             ("x\\y", "Invalid Character"), ('x"y', "Invalid Character"), ("x*", "Invalid Character"),
             ("b.txt", "Path Exist"), ("a.txt", "Path Exist"), (".", "Path Exist"), ("..", "Path Exist")]
    for name, text in cases:
        raises_text(lambda: File.RenameEx(a, name), text)
    # A bad name is reported before a missing source.
    raises_text(lambda: File.RenameEx(os.path.join(root, "none"), "x?"), "Invalid Character")
    raises_text(lambda: File.RenameEx(os.path.join(root, "none"), "x"), "Path Not Exist")


def test_rename_keeps_the_name_as_given(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"a.txt": "a", "dir/x": "x", "c.txt": "c"})
    for name in ["\tTab", " leading blank", "名字:colon.txt", "-dash", "@at"]:
        assert File.RenameEx(os.path.join(root, "a.txt"), name) is True, name
        assert os.path.exists(os.path.join(root, name))
        assert File.RenameEx(os.path.join(root, name), "a.txt") is True
    # A folder given with a trailing separator is its own parent: the target
    # lies inside it and the rename fails.
    assert File.RenameEx(os.path.join(root, "dir") + "/", "moved") is False
    assert os.path.isdir(os.path.join(root, "dir"))
    with refused(qv, "rename", "c.txt"):
        assert File.RenameEx(os.path.join(root, "c.txt"), "d.txt") is False
    assert os.path.exists(os.path.join(root, "c.txt"))


def test_rename_of_a_bare_name_stays_in_the_current_folder(qv, tmp_path):
    (tmp_path / "here.txt").write_text("h")
    old = os.getcwd()
    os.chdir(tmp_path)
    try:
        assert qv.File.RenameEx("here.txt", "there.txt") is True
    finally:
        os.chdir(old)
    assert (tmp_path / "there.txt").read_text() == "h"


def test_guards_let_interrupts_and_exits_through(qv, monkeypatch):
    # Ctrl-C and exit requests are no failed operation: no False for them.
    class Stopping:
        def __init__(self, error):
            self.error = error

        def path_kind(self, path):
            return {"/src": "folder", "/dst": "folder", "/f": "file"}.get(path, "missing")

        def __getattr__(self, name):
            def fail(*args, **kwargs):
                raise self.error
            return fail

    calls = [lambda File: File.CreateFolder("/new"), lambda File: File.DeleteFile("/f"),
             lambda File: File.DeleteFolder("/src"), lambda File: File.CopyFolder("/src", "/dst"),
             lambda File: File.MoveFolder("/src", "/dst"), lambda File: File.CopyFile("/f", "/dst", True),
             lambda File: File.FolderSize("/src"), lambda File: File.DirFileOrFolder("/src")]
    for error in (KeyboardInterrupt(), SystemExit(3)):
        monkeypatch.setattr(utility(qv), "_files", lambda: Stopping(error))
        for call in calls:
            with pytest.raises(type(error)):
                call(qv.File)
