"""CopyFile, CopyFolder, MoveFile and MoveFolder on real trees."""
import errno
import os
import shutil

import pytest

from file_helpers import make_tree, read_bytes, refused, utility


def raises_text(call, text):
    with pytest.raises(Exception) as raised:
        call()
    assert type(raised.value) is Exception and str(raised.value) == text


def test_copy_file(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"src.txt": "new", "dst/src.txt": "old", "other/": None,
                                "clash/src.txt/": None, "dir/": None})
    src = os.path.join(root, "src.txt")
    os.chmod(src, 0o640)
    os.utime(src, (1000000000, 1000000000))
    assert File.CopyFile(src, os.path.join(root, "dst")) is True
    assert read_bytes(os.path.join(root, "dst", "src.txt")) == b"old"
    assert File.CopyFile(src, os.path.join(root, "dst"), True) is True
    copied = os.path.join(root, "dst", "src.txt")
    assert read_bytes(copied) == b"new"
    assert os.stat(copied).st_mode & 0o777 == 0o640
    assert os.stat(copied).st_mtime != 1000000000  # content and bits, not times
    assert File.CopyFile(src, os.path.join(root, "other")) is True
    # Onto itself: nothing to do without overWrite, a failed copy with it.
    assert File.CopyFile(src, root) is True
    assert File.CopyFile(src, root, True) is False
    assert read_bytes(src) == b"new"
    cases = [((os.path.join(root, "none"), root), "File Not Exist"),
             ((os.path.join(root, "dir"), os.path.join(root, "none")), "Invalid File Path"),
             ((src, os.path.join(root, "none")), "Dest Folder Not Exist"),
             ((src, src), "Invalid Folder Path"),
             ((src, os.path.join(root, "clash"), True), "File Folder Name Conflict")]
    for args, text in cases:
        raises_text(lambda: File.CopyFile(*args), text)
    with refused(qv, "write", "src.txt"):
        assert File.CopyFile(src, os.path.join(root, "dst"), True) is False
    assert read_bytes(os.path.join(root, "dst", "src.txt")) == b"new"


def test_copy_folder_merges_into_the_destination(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"A/a.txt": "a", "A/same.txt": "new", "A/sub/b.txt": "b", "A/empty/": None,
                                "B/same.txt": "old", "B/mine.txt": "m", "file": "f"})
    os.utime(os.path.join(root, "A", "a.txt"), (1000000000, 1000000000))
    assert File.CopyFolder(os.path.join(root, "A"), os.path.join(root, "B")) is True
    B = os.path.join(root, "B")
    assert sorted(os.listdir(B)) == ["a.txt", "empty", "mine.txt", "same.txt", "sub"]
    assert read_bytes(os.path.join(B, "same.txt")) == b"old"
    assert os.stat(os.path.join(B, "a.txt")).st_mtime == 1000000000
    assert File.CopyFolder(os.path.join(root, "A"), B, True) is True
    assert read_bytes(os.path.join(B, "same.txt")) == b"new"
    # Onto itself: every file skipped, or every copy a same-file failure.
    assert File.CopyFolder(B, B) is True
    assert File.CopyFolder(B, B, True) is False
    cases = [((os.path.join(root, "none"), B), "Folder Not Exist"),
             ((os.path.join(root, "file"), B), "Invalid Folder Path"),
             ((B, os.path.join(root, "none")), "Dest Folder Not Exist"),
             ((B, os.path.join(root, "file")), "Invalid Folder Path ")]
    for args, text in cases:
        raises_text(lambda: File.CopyFolder(*args), text)


def test_copy_folder_name_clashes_and_failures(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"A/x": "file in A", "A/ok.txt": "ok", "B/x/": None,
                                "C/ok.txt": "ok", "C/bad.txt": "bad", "C/z.txt": "z"})
    raises_text(lambda: File.CopyFolder(os.path.join(root, "A"), os.path.join(root, "B")),
                "File Name And Folder Name Conflict")
    assert not os.path.exists(os.path.join(root, "B", "ok.txt"))  # nothing copied
    D = os.path.join(root, "D")
    os.mkdir(D)
    with refused(qv, "read", "bad.txt"):
        assert File.CopyFolder(os.path.join(root, "C"), D) is False
    assert sorted(os.listdir(D)) == ["ok.txt", "z.txt"]


def test_copy_folder_ends_at_a_link_loop(qv, tmp_path):
    root = make_tree(tmp_path, {"A/a.txt": "a", "A/sub/b.txt": "b", "A/sub/back": ("->", ".."), "B/": None})
    assert qv.File.CopyFolder(os.path.join(root, "A"), os.path.join(root, "B")) is False
    assert read_bytes(os.path.join(root, "B", "sub", "b.txt")) == b"b"
    assert not os.path.exists(os.path.join(root, "B", "sub", "back"))


def test_move_file(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"a.txt": "new", "b.txt": "b", "dst/a.txt": "old", "dst/sub/": None,
                                "dir/": None, "dst/dir": "a file named dir", "locked.txt": "l",
                                "dst/locked.txt": "kept"})
    dst = os.path.join(root, "dst")
    assert File.MoveFile(os.path.join(root, "a.txt"), dst) is True  # nothing moved
    assert read_bytes(os.path.join(root, "a.txt")) == b"new"
    os.utime(os.path.join(root, "a.txt"), (1000000000, 1000000000))
    assert File.MoveFile(os.path.join(root, "a.txt"), dst, True) is True
    assert read_bytes(os.path.join(dst, "a.txt")) == b"new"
    assert os.stat(os.path.join(dst, "a.txt")).st_mtime == 1000000000
    assert not os.path.exists(os.path.join(root, "a.txt"))
    assert File.MoveFile(os.path.join(root, "b.txt"), dst) is True
    assert os.path.exists(os.path.join(dst, "b.txt")) and not os.path.exists(os.path.join(root, "b.txt"))
    # A folder source passes the existence test; a same-named file in the
    # destination answers first.
    assert File.MoveFile(os.path.join(root, "dir"), dst) is True
    assert os.path.isdir(os.path.join(root, "dir"))
    raises_text(lambda: File.MoveFile(os.path.join(root, "dir"), root), "File Folder Name Conflict")
    raises_text(lambda: File.MoveFile(os.path.join(root, "dir"), os.path.join(dst, "sub")), "Invalid File Path")
    raises_text(lambda: File.MoveFile(os.path.join(root, "none"), dst), "File Not Exist")
    raises_text(lambda: File.MoveFile(os.path.join(root, "locked.txt"), os.path.join(root, "x")),
                "Dest Folder Not Exist ")
    raises_text(lambda: File.MoveFile(os.path.join(root, "locked.txt"), os.path.join(dst, "a.txt")),
                "Invalid Folder Path")
    with refused(qv, "write", "locked.txt"), refused(qv, "rename", "locked.txt"):
        assert File.MoveFile(os.path.join(root, "locked.txt"), dst, True) is False
    assert read_bytes(os.path.join(root, "locked.txt")) == b"l"
    assert read_bytes(os.path.join(dst, "locked.txt")) == b"kept"


def test_move_folder(qv, tmp_path):
    File = qv.File
    root = make_tree(tmp_path, {"A/sub/f.txt": "f", "A/empty/": None, "dst/": None,
                                "M/moved.txt": "m", "M/clash.txt": "src", "M/deep/d.txt": "d",
                                "dst/M/clash.txt": "dst", "N/x": "x", "dst/N": "a file"})
    dst = os.path.join(root, "dst")
    inode = os.stat(os.path.join(root, "A")).st_ino
    assert File.MoveFolder(os.path.join(root, "A"), dst) is True
    assert os.stat(os.path.join(dst, "A")).st_ino == inode  # one rename, everything kept
    assert os.path.isdir(os.path.join(dst, "A", "empty"))
    assert File.MoveFolder(os.path.join(root, "M"), dst) is True
    assert read_bytes(os.path.join(dst, "M", "moved.txt")) == b"m"
    assert read_bytes(os.path.join(dst, "M", "deep", "d.txt")) == b"d"
    assert read_bytes(os.path.join(dst, "M", "clash.txt")) == b"dst"
    assert os.listdir(os.path.join(root, "M")) == ["clash.txt"]  # what was skipped stays
    # A file of the folder's name in the destination: False, nothing moved.
    assert File.MoveFolder(os.path.join(root, "N"), dst) is False
    assert os.path.exists(os.path.join(root, "N", "x"))
    # Into its own sub-folder: False, nothing moved.
    assert File.MoveFolder(os.path.join(dst, "A"), os.path.join(dst, "A", "sub")) is False
    assert os.path.exists(os.path.join(dst, "A", "sub", "f.txt"))
    cases = [((os.path.join(root, "none"), dst), "Folder Not Exist"),
             ((os.path.join(root, "N", "x"), dst), "Invalid Folder Path"),
             ((os.path.join(root, "N"), os.path.join(root, "none")), "Dest Folder Not Exist"),
             ((os.path.join(root, "N"), os.path.join(root, "N", "x")), "Invalid Folder Path")]
    for args, text in cases:
        raises_text(lambda: File.MoveFolder(*args), text)


def test_move_folder_takes_links_as_links(qv, tmp_path):
    root = make_tree(tmp_path, {"outside/keep.txt": "k", "S/to_outside": ("->", "../outside"),
                                "S/f.txt": "f", "dst/S/other.txt": "o"})
    # The destination already has S: the move merges entry by entry.
    assert qv.File.MoveFolder(os.path.join(root, "S"), os.path.join(root, "dst")) is True
    moved = os.path.join(root, "dst", "S", "to_outside")
    assert os.path.islink(moved)
    assert read_bytes(os.path.join(root, "outside", "keep.txt")) == b"k"
    assert not os.path.exists(os.path.join(root, "S"))


def test_the_tree_helpers_take_what_to_skip_and_how_to_copy(qv, tmp_path):
    other = utility(qv)
    root = make_tree(tmp_path, {"A/a.txt": "a", "A/skip.log": "s", "A/sub/b.txt": "b", "A/sub/c.log": "c",
                                "B/": None})
    A, B, C = (os.path.join(root, name) for name in "ABC")
    asked, copied = [], []

    def ignore(folder, names):
        asked.append((folder, sorted(names)))
        return [name for name in names if name.endswith(".log")]

    def copy(source, target):
        copied.append((source, target))
        shutil.copy2(source, target)

    assert other._copytree(A, B, ignore=ignore, copy_function=copy) == B
    assert sorted(os.listdir(B)) == ["a.txt", "sub"] and os.listdir(os.path.join(B, "sub")) == ["b.txt"]
    assert sorted(asked) == [(A, ["a.txt", "skip.log", "sub"]), (os.path.join(A, "sub"), ["b.txt", "c.log"])]
    assert sorted(copied) == [(os.path.join(A, "a.txt"), os.path.join(B, "a.txt")),
                              (os.path.join(A, "sub", "b.txt"), os.path.join(B, "sub", "b.txt"))]
    # A move leaves what it skips, and the folders that hold it.
    assert other._copytree(A, C, True, True, symlinks=True, ignore=ignore) == C
    assert sorted(os.listdir(A)) == ["skip.log", "sub"] and os.listdir(os.path.join(A, "sub")) == ["c.log"]
    assert sorted(os.listdir(C)) == ["a.txt", "sub"]


def test_a_copy_routine_that_fails(qv, tmp_path):
    other = utility(qv)
    root = make_tree(tmp_path, {"A/a.txt": "a", "A/b.txt": "b", "B/": None, "C/": None})
    A = os.path.join(root, "A")

    def refusing(source, target):
        if source.endswith("a.txt"):
            raise PermissionError(errno.EACCES, "no copy today", source)
        shutil.copy2(source, target)

    # A refusal of the system fails that entry only; the others are copied.
    with pytest.raises(Exception, match="no copy today"):
        other._copytree(A, os.path.join(root, "B"), copy_function=refusing)
    assert os.listdir(os.path.join(root, "B")) == ["b.txt"]

    def broken(source, target):
        raise KeyError("broken")

    # Any other error leaves at once, as it is.
    with pytest.raises(KeyError):
        other._copytree(A, os.path.join(root, "C"), copy_function=broken)
    assert os.listdir(os.path.join(root, "C")) == []


def test_move_helper_answers_where_the_source_went(qv, tmp_path):
    other = utility(qv)
    root = make_tree(tmp_path, {"f.txt": "new", "g.txt": "g", "dst/f.txt": "old"})
    dst = os.path.join(root, "dst")
    copied = []

    def copy(source, target):
        copied.append((source, target))
        shutil.copy2(source, target)

    assert other._move(os.path.join(root, "g.txt"), dst, copy_function=copy) == os.path.join(dst, "g.txt")
    assert copied == []  # one rename
    # The name is taken: the file is copied by the routine given, then deleted.
    assert other._move(os.path.join(root, "f.txt"), dst, True, copy) == os.path.join(dst, "f.txt")
    assert copied == [(os.path.join(root, "f.txt"), os.path.join(dst, "f.txt"))]
    assert read_bytes(os.path.join(dst, "f.txt")) == b"new" and not os.path.exists(os.path.join(root, "f.txt"))
    # A folder onto itself: nothing moves.
    assert other._move(dst, dst) is None and os.path.isdir(dst)
