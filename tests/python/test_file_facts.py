"""File facts: existence, names, extensions, sizes, parents, picture sizes,
and the argument checks every File command shares."""
import os

import pytest

from file_helpers import utility, make_tree


@pytest.fixture
def tree(tmp_path):
    return make_tree(tmp_path, {
        "a.txt": "12345", "empty.txt": "", "archive.tar.gz": "x", ".profile": "p", "notes.": "n",
        "sub/": None, "a.b/README": "r", "to_file": ("->", "a.txt"), "to_sub": ("->", "sub"),
        "broken": ("->", "nothing"),
    })


def test_kind_questions(qv, tree):
    File = qv.File
    j = lambda name: os.path.join(tree, name)
    cases = [
        # path, FileExists, FolderExists (or the error), IsFile, IsFolder
        (j("a.txt"), True, "Invalid Folder Path", True, False),
        (j("sub"), False, True, False, True),
        (j("to_file"), True, "Invalid Folder Path", True, False),
        (j("to_sub"), False, True, False, True),
        (j("missing"), False, False, "File Not Exist", "Folder Not Exist"),
        (j("broken"), False, False, "File Not Exist", "Folder Not Exist"),
        ("", False, False, "File Not Exist", "Folder Not Exist"),
    ]
    for path, exists, folder_exists, is_file, is_folder in cases:
        assert File.FileExists(path) is exists, path
        for command, expected in ((File.FolderExists, folder_exists), (File.IsFile, is_file),
                                  (File.IsFolder, is_folder)):
            if isinstance(expected, str):
                with pytest.raises(Exception) as raised:
                    command(path)
                assert type(raised.value) is Exception and str(raised.value) == expected, (command, path)
            else:
                assert command(path) is expected, (command, path)


def test_names_and_extensions(qv, tree):
    File = qv.File
    assert File.BaseName(os.path.join(tree, "archive.tar.gz")) == "archive.tar.gz"
    cases = [("archive.tar.gz", "archive.tar", ".gz"), (".profile", "", ""), ("notes.", "notes", "."),
             ("a.b/README", "README", ""), ("a.txt", "a", ".txt")]
    for name, without, ext in cases:
        path = os.path.join(tree, name)
        assert File.BaseName(path, False) == without, name
        assert File.ExtensionName(path) == ext, name
    # BaseName never looks at the disk; a trailing separator leaves no name.
    assert File.BaseName("/nowhere/x.y") == "x.y"
    assert File.BaseName("/nowhere/folder/") == ""
    assert File.BaseName("back\\slash.txt", False) == "back\\slash"


def test_sizes_and_parents(qv, tree):
    File = qv.File
    assert File.FileSize(os.path.join(tree, "a.txt")) == 5
    assert File.FileSize(os.path.join(tree, "empty.txt")) == 0
    assert File.FileSize(os.path.join(tree, "to_file")) == 5
    assert File.ParentPath(os.path.join(tree, "sub")) == tree
    assert File.ParentPath(os.path.join(tree, "sub") + "/") == os.path.join(tree, "sub")
    assert File.ParentPath("/") == "/"
    old = os.getcwd()
    os.chdir(tree)
    try:
        assert File.ParentPath("a.txt") == ""
    finally:
        os.chdir(old)


def test_path_refusals_carry_no_prefix(qv, tree):
    File = qv.File
    folder, missing = os.path.join(tree, "sub"), os.path.join(tree, "missing")
    cases = [
        (File.ExtensionName, missing, "File Not Exist"), (File.ExtensionName, folder, "Invalid File Path"),
        (File.FileSize, missing, "File Not Exist"), (File.FileSize, folder, "Invalid File Path"),
        (File.ParentPath, missing, "Path Not Exist"),
    ]
    for command, path, text in cases:
        with pytest.raises(Exception) as raised:
            command(path)
        assert type(raised.value) is Exception and str(raised.value) == text, (command, path)


def test_picture_sizes(qv, tmp_path):
    import zlib, struct

    def png(width, height):
        raw = b"".join(b"\x00" + b"\x00\x00\x00" * width for _ in range(height))
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    path = tmp_path / "图片.png"
    path.write_bytes(png(37, 11))
    assert qv.File.GetPicWH(str(path)) == (37, 11)
    with pytest.raises(FileNotFoundError) as raised:
        qv.File.GetPicWH(str(tmp_path / "none.png"))
    assert str(raised.value) == str(tmp_path / "none.png") + "不存在"
    (tmp_path / "text.png").write_text("not a picture")
    for bad in (tmp_path / "text.png", tmp_path):
        with pytest.raises(OSError):
            qv.File.GetPicWH(str(bad))


def test_argument_checks_come_first(qv, tree):
    File = qv.File
    cases = [
        (lambda: File.FileExists(5), TypeError, "5 type should be str"),
        (lambda: File.BaseName("x", 1), TypeError, "1 type should be bool"),
        (lambda: File.CopyFile("/none", 5), TypeError, "5 type should be str"),
        (lambda: File.MoveFolder("/none", "/none", 0), TypeError, "0 type should be bool"),
        (lambda: File.Search(tree, None), TypeError, "None type should be str"),
        (lambda: File.DirFileOrFolder(tree, "Folder"), ValueError,
         '"Folder" is wrong,it can only be "fileandfolder" or "file" or "folder"'),
        (lambda: File.DirFileOrFolder(tree, 3), TypeError, "3 type should be str"),
        (lambda: File.Read(b"x"), TypeError, "b'x' type should be str"),
        (lambda: File.WriteFile("/none/x", "t", None), TypeError, "None type should be str"),
    ]
    for call, kind, text in cases:
        with pytest.raises(kind) as raised:
            call()
        assert str(raised.value) == text


def test_the_file_check_helper(qv, tree):
    check = utility(qv)._check_file_exception
    assert check(os.path.join(tree, "missing"), write=True) is None
    assert check(os.path.join(tree, "a.txt")) is None
    with pytest.raises(Exception, match="^File Not Exist$"):
        check(os.path.join(tree, "missing"))
    with pytest.raises(Exception, match="^Invalid File Path$"):
        check(os.path.join(tree, "sub"))
