"""DirFileOrFolder, Search and FolderSize on real trees."""
import os

import pytest

from file_helpers import utility, make_tree, refused


def raises_text(call, text):
    with pytest.raises(Exception) as raised:
        call()
    assert type(raised.value) is Exception and str(raised.value) == text


@pytest.fixture
def tree(tmp_path):
    return make_tree(tmp_path, {"a.txt": "0123456789", "sub/b.TXT": "0123456789" * 2,
                                "sub/old.txt/c.txt": "01234", "to_a": ("->", "a.txt"),
                                "to_sub": ("->", "sub"), "broken": ("->", "none"), ".hidden": "h",
                                "- dash": "", "@at": "", "名字 blank": ""})


def test_listing_kinds_and_forms(qv, tree):
    File = qv.File
    files = ["- dash", ".hidden", "@at", "a.txt", "to_a", "名字 blank"]
    folders = ["sub", "to_sub"]
    cases = [("fileandfolder", files + folders), ("file", files), ("folder", folders)]
    for ftype, names in cases:
        assert sorted(File.DirFileOrFolder(tree, ftype, False)) == sorted(names), ftype
        full = File.DirFileOrFolder(tree, ftype)
        assert sorted(full) == sorted(tree + "/" + n for n in names), ftype
        # One trailing separator is cut; the separators given are kept.
        assert sorted(File.DirFileOrFolder(tree + "/", ftype)) == sorted(full)
    assert File.DirFileOrFolder(tree + "//", "file", False) == File.DirFileOrFolder(tree, "file", False)
    assert all(p.startswith(tree + "//") for p in File.DirFileOrFolder(tree + "//", "file"))
    empty = os.path.join(tree, "sub", "old.txt", "none")
    os.mkdir(empty)
    for ftype in ("fileandfolder", "file", "folder"):
        assert File.DirFileOrFolder(empty, ftype) == []
    assert "/tmp" in File.DirFileOrFolder("/", "folder")


def test_listing_refusals(qv, tree):
    File = qv.File
    for path, text in ((os.path.join(tree, "none"), "Folder Not Exist"), ("", "Folder Not Exist"),
                       (os.path.join(tree, "a.txt"), "Invalid Folder Path")):
        raises_text(lambda: File.DirFileOrFolder(path), text)
    with refused(qv, "list", tree):
        with pytest.raises(Exception) as raised:
            File.DirFileOrFolder(tree)
        assert type(raised.value) is Exception and str(raised.value).startswith("System Error: ")
        assert isinstance(raised.value.__context__, PermissionError)
        for ftype in ("file", "folder"):
            with pytest.raises(PermissionError):
                File.DirFileOrFolder(tree, ftype)


def test_conflict_check_uses_the_listing_command(qv, tree, monkeypatch):
    seen = []
    listing = qv.File.DirFileOrFolder
    monkeypatch.setattr(qv.File, "DirFileOrFolder",
                        staticmethod(lambda *a, **k: seen.append(a) or listing(*a, **k)))
    utility(qv)._check_src_and_dest_conflict(os.path.join(tree, "sub"), os.path.join(tree, "sub"))
    assert seen == [(os.path.join(tree, "sub"), "fileandfolder"), (os.path.join(tree, "sub"), "fileandfolder")]


def test_search_the_whole_tree(qv, tree):
    File = qv.File
    found = File.Search(tree, "*.txt")
    # Each folder's files before its folders, top-down; case counts on this host.
    assert found == [os.path.join(tree, "a.txt"), os.path.join(tree, "sub", "old.txt"),
                     os.path.join(tree, "sub", "old.txt", "c.txt")]
    assert File.Search(tree, "*.TXT") == [os.path.join(tree, "sub", "b.TXT")]
    assert os.path.join(tree, ".hidden") in File.Search(tree, "*")
    assert sorted(File.Search(tree, "to_*")) == [os.path.join(tree, "to_a"), os.path.join(tree, "to_sub")]
    assert File.Search(tree, "c.txt") == [os.path.join(tree, "sub", "old.txt", "c.txt")]
    assert File.Search(tree, "sub/*.TXT") == []
    assert File.Search(tree, "") == []


def test_search_one_folder(qv, tree):
    File = qv.File
    one = lambda pattern: File.Search(tree, pattern, False)
    assert sorted(one("*")) == sorted(os.path.join(tree, n) for n in
                                      ["a.txt", "sub", "to_a", "to_sub", "broken", "- dash", "@at", "名字 blank"])
    assert one(".*") == [os.path.join(tree, ".hidden")]
    assert one("a.txt") == [tree + "/a.txt"]
    assert one("none.txt") == []
    assert one("") == [tree + "/"]
    assert one("sub/*.TXT") == [os.path.join(tree, "sub", "b.TXT")]
    assert File.Search(tree + "/", "a.txt", False) == [tree + "//a.txt"]
    os.mkdir(os.path.join(tree, "data[1]"))
    os.mkdir(os.path.join(tree, "data1"))
    open(os.path.join(tree, "data1", "plain.txt"), "w").close()
    assert File.Search(os.path.join(tree, "data[1]"), "*.txt", False) == [os.path.join(tree, "data1", "plain.txt")]


def test_search_refusals(qv, tree):
    for path, text in ((os.path.join(tree, "none"), "Folder Not Exist"), ("", "Folder Not Exist"),
                       (os.path.join(tree, "a.txt"), "Invalid Folder Path")):
        raises_text(lambda: qv.File.Search(path, "*"), text)
    with refused(qv, "list", "sub"):
        assert qv.File.Search(tree, "*.txt") == [os.path.join(tree, "a.txt")]


def test_folder_size(qv, tree):
    File = qv.File
    os.unlink(os.path.join(tree, "broken"))
    # 10 + 20 + 5, and the link to a.txt counts as a.txt; the link to sub adds nothing.
    assert File.FolderSize(tree) == 10 + 20 + 5 + 10 + 1
    with refused(qv, "list", "sub"):
        assert File.FolderSize(tree) == 10 + 10 + 1
    os.symlink("none", os.path.join(tree, "broken"))
    with pytest.raises(Exception) as raised:
        File.FolderSize(tree)
    assert type(raised.value) is Exception and str(raised.value).startswith("System Error: [Errno 2]")
    for path, text in ((os.path.join(tree, "none"), "Folder Not Exist"),
                       (os.path.join(tree, "a.txt"), "Invalid Folder Path")):
        raises_text(lambda: File.FolderSize(path), text)
