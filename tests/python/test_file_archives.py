"""Compress and Decompression with Debian's 7-Zip; archives checked with the
archiver itself."""
import io
import os
import subprocess
import tarfile
import warnings
import zipfile

import pytest

from file_helpers import utility, make_tree, read_bytes

ARCHIVER = "/usr/bin/7zz"


def entries(archive, password=""):
    out = subprocess.run([ARCHIVER, "l", "-ba", "-slt", "-p" + password, "--", archive],
                         capture_output=True, text=True).stdout
    return sorted(line[7:] for line in out.splitlines() if line.startswith("Path = "))


def accepts(archive, password):
    run = subprocess.run([ARCHIVER, "t", "-p" + password, "--", archive], capture_output=True)
    return run.returncode == 0 and not run.stderr


@pytest.fixture
def src(tmp_path):
    return make_tree(tmp_path / "src", {"a.txt": "a", "名字 blank.txt": "cjk", "-dash.txt": "d",
                                        "@at.txt": "at", "sub/deep.txt": "deep"})


def test_round_trips(qv, src, tmp_path):
    File = qv.File
    assert utility(qv)._cmpexe == ARCHIVER
    for name, pwd, level in (("plain.zip", "", "fastest"), ("secret.zip", "pass word", "standard"),
                             ("plain.7z", "", "best"), ("secret.7z", "密码", "standard"), ("BIG.ZIP", " ", "best")):
        archive = str(tmp_path / "out" / "new" / name)
        assert File.Compress(src, archive, pwd, level) == archive, name
        assert accepts(archive, pwd), name
        if pwd:
            assert not accepts(archive, "wrong"), name
        dest = tmp_path / ("x_" + name)
        dest.mkdir()
        got = File.Decompression(archive, str(dest), pwd)
        expected = [str(dest / "src" / n) for n in ["a.txt", "名字 blank.txt", "-dash.txt", "@at.txt",
                                                    os.path.join("sub", "deep.txt")]]
        assert sorted(got) == sorted(expected), name
        assert read_bytes(dest / "src" / "-dash.txt") == b"d"
    assert not [n for n in os.listdir(tmp_path / "out" / "new") if n.startswith(".")]


def test_relative_destination_and_list_of_sources(qv, src, tmp_path):
    old = os.getcwd()
    os.chdir(tmp_path)
    try:
        with pytest.raises(Exception, match="^Invalid destination path: bare.zip$"):
            qv.File.Compress("src", "bare.zip")
        open("bare.zip", "w").close()
        assert qv.File.Compress(["src/a.txt", "src/sub"], "bare.zip") == "bare.zip"
    finally:
        os.chdir(old)
    assert entries(str(tmp_path / "bare.zip")) == ["src/a.txt", "src/sub", "src/sub/deep.txt"]


def test_replacing_an_archive(qv, src, tmp_path):
    File = qv.File
    archive = str(tmp_path / "r.zip")
    assert File.Compress(os.path.join(src, "a.txt"), archive) == archive
    assert File.Compress([os.path.join(src, "@at.txt")], archive) == archive
    assert entries(archive) == ["@at.txt"]
    assert not os.path.exists(archive + "-bak")
    old = read_bytes(archive)
    with open(archive + "-bak", "w") as leftover:
        leftover.write("leftover")
    assert File.Compress(os.path.join(src, "a.txt"), archive) == ""
    assert read_bytes(archive) == old and read_bytes(archive + "-bak") == b"leftover"
    assert sorted(os.listdir(tmp_path)) == ["r.zip", "r.zip-bak", "src"]


def test_compress_checks(qv, src, tmp_path):
    File = qv.File
    cases = [
        (lambda: File.Compress(os.path.join(src, "none"), str(tmp_path / "a.zip")),
         Exception, "Invalid source path: " + os.path.join(src, "none")),
        (lambda: File.Compress([src, os.path.join(src, "none")], str(tmp_path / "a.zip")),
         Exception, "Invalid source path: " + os.path.join(src, "none")),
        (lambda: File.Compress((src,), str(tmp_path / "a.zip")), Exception, "Source path with invalid type"),
        (lambda: File.Compress(src, str(tmp_path / "a.zip"), 5), Exception, "Invalid decompress password"),
        (lambda: File.Compress(src, str(tmp_path / "a.zip"), "two\nlines"), Exception, "Invalid decompress password"),
        (lambda: File.Compress(src, str(tmp_path / "a.zip"), "", "Best"), ValueError,
         '"Best" is wrong,it can only be "fastest" or "standard" or "best"'),
        (lambda: File.Compress(src, str(tmp_path / "a.zip"), "", None), TypeError, "None type should be str"),
        (lambda: File.Compress(src, 5), Exception, "Destination path with invalid type"),
        (lambda: File.Compress(src, str(tmp_path)), Exception, "Destination path is a directory"),
        (lambda: File.Compress(src, str(tmp_path / "out") + "/"), Exception,
         "Invalid destination path: " + str(tmp_path / "out") + "/"),
        (lambda: File.Compress(src, str(tmp_path / "new" / "sub" / "a.tar")), Exception, "Invalid file compress type"),
    ]
    for call, kind, text in cases:
        with pytest.raises(kind) as raised:
            call()
        assert str(raised.value) == text
    assert (tmp_path / "new" / "sub").is_dir()  # made before the type test
    # An empty list passes the checks but packs nothing (the archiver would take the current folder).
    assert File.Compress([], str(tmp_path / "empty.zip")) == ""
    assert not (tmp_path / "empty.zip").exists()


def test_decompression_checks_and_failures(qv, src, tmp_path):
    File = qv.File
    archive = str(tmp_path / "s.7z")
    assert File.Compress(src, archive, "right") == archive
    dest = tmp_path / "dest"
    dest.mkdir()
    cases = [
        (lambda: File.Decompression(str(tmp_path / "none.zip"), str(dest)), "Invalid source path: " + str(tmp_path / "none.zip")),
        (lambda: File.Decompression(archive, 5), "Invalid destination path: 5"),
        (lambda: File.Decompression(archive, str(tmp_path / "none")), "Invalid destination path: " + str(tmp_path / "none")),
        (lambda: File.Decompression(archive, str(dest), None), "Invalid decompress password"),
    ]
    for call, text in cases:
        with pytest.raises(Exception) as raised:
            call()
        assert type(raised.value) is Exception and str(raised.value) == text
    assert not (tmp_path / "none").exists()
    for wrong in ("wrong", ""):
        with pytest.raises(Exception, match="^Execute decompress command failed: "):
            File.Decompression(archive, str(dest), wrong)
    assert os.listdir(dest) == []


def test_extraction_stays_inside_and_overwrites(qv, tmp_path):
    archive = str(tmp_path / "evil.zip")
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("../escaped.txt", "e")
        z.writestr("sub/../../also.txt", "a")
        z.writestr("good.txt", "new")
        z.writestr("empty/", "")
    dest = tmp_path / "deep" / "dest"
    dest.mkdir(parents=True)
    (dest / "good.txt").write_text("old")
    got = qv.File.Decompression(archive, str(dest))
    assert str(dest / "good.txt") in got
    assert all(p.startswith(str(dest) + "/") for p in got)
    assert str(dest / "empty") not in got
    assert (dest / "good.txt").read_text() == "new"
    assert not (tmp_path / "deep" / "escaped.txt").exists() and not (tmp_path / "escaped.txt").exists()
    assert not (tmp_path / "deep" / "also.txt").exists()


def test_a_missing_archiver(qv, src, tmp_path, monkeypatch):
    monkeypatch.setattr(utility(qv), "_cmpexe", str(tmp_path / "no-archiver"))
    with pytest.raises(FileNotFoundError):
        qv.File.Compress(src, str(tmp_path / "a.zip"))
    assert sorted(os.listdir(tmp_path)) == ["src"]
    (tmp_path / "a.zip").write_bytes(b"PK")
    with pytest.raises(FileNotFoundError):
        qv.File.Decompression(str(tmp_path / "a.zip"), str(tmp_path))


def hostile_archive(path, entries):
    """A tar or zip (by the suffix) of ("file", name, bytes), ("dir", name),
    ("symlink", name, target) and, for tar, ("hardlink", name, target)."""
    if path.suffix == ".tar":
        with tarfile.open(path, "w") as archive:
            for kind, name, *rest in entries:
                info = tarfile.TarInfo(name)
                if kind == "file":
                    info.size = len(rest[0])
                    archive.addfile(info, io.BytesIO(rest[0]))
                    continue
                info.type = {"dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE}[kind]
                info.linkname = rest[0] if rest else ""
                archive.addfile(info)
    else:
        with zipfile.ZipFile(path, "w") as archive, warnings.catch_warnings():
            warnings.simplefilter("ignore")  # a name given twice, on purpose
            for kind, name, *rest in entries:
                if kind == "symlink":
                    info = zipfile.ZipInfo(name)
                    info.create_system = 3  # Unix: the mode marks a link, the data is its target
                    info.external_attr = 0o120777 << 16
                    archive.writestr(info, rest[0])
                else:
                    archive.writestr(name, rest[0] if rest else b"")


# Archives whose links point out of the destination, each followed by an
# entry that would write through the link: (suffix, entries made from the
# outside folder's path).
HOSTILE = {
    "absolute symbolic link to a folder": (".tar", lambda out: [("symlink", "out", out), ("file", "out/new.txt", b"pwned")]),
    "../ symbolic link to a folder": (".tar", lambda out: [("symlink", "out", "../outside"),
                                                           ("file", "out/new.txt", b"pwned")]),
    "absolute symbolic link to a file": (".tar", lambda out: [("symlink", "v.txt", out + "/victim.txt"),
                                                              ("file", "v.txt", b"pwned")]),
    "../ symbolic link to a file": (".tar", lambda out: [("symlink", "v.txt", "../outside/victim.txt"),
                                                         ("file", "v.txt", b"pwned")]),
    "links that climb out in two steps": (".tar", lambda out: [("dir", "sub"), ("symlink", "sub/up", ".."),
                                                               ("symlink", "top", "sub/up/.."),
                                                               ("file", "top/outside/victim.txt", b"pwned")]),
    "absolute hard link": (".tar", lambda out: [("hardlink", "h.txt", out + "/victim.txt"), ("file", "h.txt", b"pwned")]),
    "../ hard link": (".tar", lambda out: [("hardlink", "h.txt", "../outside/victim.txt"), ("file", "h.txt", b"pwned")]),
    "zip: absolute symbolic link to a folder": (".zip", lambda out: [("symlink", "out", out),
                                                                     ("file", "out/new.txt", b"pwned")]),
    "zip: ../ symbolic link to a folder": (".zip", lambda out: [("symlink", "out", "../outside"),
                                                                ("file", "out/new.txt", b"pwned")]),
    "zip: absolute symbolic link to a file": (".zip", lambda out: [("symlink", "v.txt", out + "/victim.txt"),
                                                                   ("file", "v.txt", b"pwned")]),
    "zip: ../ symbolic link to a file": (".zip", lambda out: [("symlink", "v.txt", "../outside/victim.txt"),
                                                              ("file", "v.txt", b"pwned")]),
}


@pytest.mark.parametrize("name", list(HOSTILE))
def test_links_in_an_archive_never_reach_outside_the_destination(qv, tmp_path, name):
    suffix, make = HOSTILE[name]
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "victim.txt").write_bytes(b"original")
    archive = tmp_path / ("hostile" + suffix)
    hostile_archive(archive, make(str(outside)))
    dest = tmp_path / "dest"
    dest.mkdir()
    try:
        got = qv.File.Decompression(str(archive), str(dest))
    except Exception as error:  # the archiver may well call the entries errors
        assert str(error).startswith("Execute decompress command failed: "), error
        got = []
    assert sorted(os.listdir(tmp_path)) == sorted(["outside", "dest", archive.name])
    assert os.listdir(outside) == ["victim.txt"]
    assert (outside / "victim.txt").read_bytes() == b"original"
    assert os.stat(outside / "victim.txt").st_nlink == 1
    inside = str(dest) + "/"
    for folder, names, files in os.walk(dest):
        for entry in names + files:
            path = os.path.join(folder, entry)
            assert os.path.realpath(path).startswith(inside), (path, os.path.realpath(path))
    assert all(path.startswith(inside) for path in got)
