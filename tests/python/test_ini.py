"""INI commands on real files in GBK, UTF-8 and UTF-8 with a byte-order mark."""
import os

import pytest

CONTENT = "top = 1\n[基本]\n名称 = 测试\nlist = a, b\n# kept comment\nkey = value\n[empty]\n"


def write(path, text, encoding, bom=False, newline="\n"):
    data = text.replace("\n", newline).encode(encoding)
    with open(path, "wb") as f:
        f.write((b"\xef\xbb\xbf" if bom else b"") + data)


@pytest.mark.parametrize("encoding, file_encoding, bom", [
    ("GBK", "gbk", False),
    ("UTF8", "utf-8", False),
    ("UTF8", "utf-8", True),
])
def test_read_write_round_trip_in_each_encoding(qv, tmp_path, encoding, file_encoding, bom):
    path = str(tmp_path / "a.ini")
    write(path, CONTENT, file_encoding, bom)
    assert qv.INI.Read(path, "基本", "名称", encoding=encoding) == "测试"
    assert qv.INI.Read(path, "基本", "list", encoding=encoding) == ["a", "b"]
    assert qv.INI.EnumSection(path, encoding=encoding) == ["基本", "empty"]
    assert qv.INI.EnumKey(path, "基本", encoding=encoding) == ["名称", "list", "key"]
    qv.INI.Write(path, "基本", "名称", "新值", encoding=encoding)
    qv.INI.Write(path, "新节", "键", "值", encoding=encoding)
    raw = open(path, "rb").read()
    assert raw.startswith(b"\xef\xbb\xbf") == bom
    text = raw[3:].decode(file_encoding) if bom else raw.decode(file_encoding)
    assert "名称 = 新值" in text and "# kept comment" in text
    assert text.index("[基本]") < text.index("[empty]") < text.index("[新节]")
    assert qv.INI.Read(path, "新节", "键", encoding=encoding) == "值"


def test_utf8_file_read_as_gbk_gives_other_text_or_fails(qv, tmp_path):
    path = str(tmp_path / "u.ini")
    write(path, "[s]\nk = 测试\n", "utf-8")
    try:
        value = qv.INI.Read(path, "s", "k")
    except UnicodeDecodeError:
        return
    assert value != "测试"


def test_line_ends_of_the_file_are_kept(qv, tmp_path):
    path = str(tmp_path / "crlf.ini")
    write(path, "[s]\nk = 1\n", "gbk", newline="\r\n")
    qv.INI.Write(path, "s", "j", "2")
    assert open(path, "rb").read() == b"[s]\r\nk = 1\r\nj = 2\r\n"


def test_values_are_interpolated_like_configobj_does(qv, tmp_path):
    path = str(tmp_path / "i.ini")
    write(path, "[s]\nhome = /h\npath = %(home)s/x\n", "gbk")
    assert qv.INI.Read(path, "s", "path") == "/h/x"


def test_defaults_come_back_as_the_same_object(qv, tmp_path):
    path = str(tmp_path / "d.ini")
    write(path, CONTENT, "gbk")
    marker = object()
    assert qv.INI.Read(path, "基本", "missing", defaultValue=marker) is marker
    assert qv.INI.Read(path, "nosection", "k", 60) == 60
    assert qv.INI.Read(path, "nosection", "k") == ""
    # A plain key before the first section is not a section.
    assert qv.INI.Read(path, "top", "k", 5) == 5
    assert qv.INI.EnumKey(path, "top") == []


def test_write_creates_a_missing_file_and_fills_an_empty_one(qv, tmp_path):
    new = str(tmp_path / "new.ini")
    qv.INI.Write(new, "s", "k", "v")
    assert open(new, "rb").read() == b"[s]\nk = v\n"
    empty = str(tmp_path / "empty.ini")
    open(empty, "w").close()
    qv.INI.Write(empty, "s", "k", 5)
    assert qv.INI.Read(empty, "s", "k") == "5"


def test_write_keeps_the_file_mode(qv, tmp_path):
    path = str(tmp_path / "m.ini")
    write(path, "[s]\nk = 1\n", "gbk")
    os.chmod(path, 0o640)
    qv.INI.Write(path, "s", "k", "2")
    assert os.stat(path).st_mode & 0o777 == 0o640
    assert sorted(os.listdir(tmp_path)) == ["m.ini"]


def test_a_value_that_cannot_be_encoded_leaves_the_file_alone(qv, tmp_path):
    path = str(tmp_path / "e.ini")
    write(path, "[s]\nk = 1\n", "gbk")
    before = open(path, "rb").read()
    with pytest.raises(UnicodeEncodeError):
        qv.INI.Write(path, "s", "k", "\U0001F600")
    assert open(path, "rb").read() == before
    assert sorted(os.listdir(tmp_path)) == ["e.ini"]


def test_write_refuses_to_turn_a_plain_key_into_a_section(qv, tmp_path):
    path = str(tmp_path / "p.ini")
    write(path, "top = 1\n[s]\n", "gbk")
    with pytest.raises(Exception, match='"top" is a key, not a section'):
        qv.INI.Write(path, "top", "k", "v")
    assert qv.INI.DeleteSection(path, "top") is None
    assert open(path, "rb").read() == b"[s]\n"


def test_deletes(qv, tmp_path):
    path = str(tmp_path / "x.ini")
    write(path, CONTENT, "gbk")
    before = open(path, "rb").read()
    for call in (lambda: qv.INI.DeleteSection(path, "missing"), lambda: qv.INI.DeleteKey(path, "基本", "missing"),
                 lambda: qv.INI.DeleteKey(path, "missing", "k")):
        assert call() is None
        assert open(path, "rb").read() == before
    qv.INI.DeleteKey(path, "基本", "key")
    assert qv.INI.EnumKey(path, "基本") == ["名称", "list"]
    qv.INI.DeleteSection(path, "基本")
    assert qv.INI.EnumSection(path) == ["empty"]
    assert qv.INI.EnumKey(path, "empty") == []


def test_enumerations_of_files_without_sections(qv, tmp_path):
    empty = str(tmp_path / "empty.ini")
    open(empty, "w").close()
    assert qv.INI.EnumSection(empty) == []
    plain = str(tmp_path / "plain.ini")
    write(plain, "a = 1\nb = 2\n", "gbk")
    assert qv.INI.EnumSection(plain) == []


def bad_input_cases(folder):
    missing = str(folder / "missing.ini")
    good = str(folder / "good.ini")
    return good, [
        (lambda ini: ini.Read(5, "s", "k"), TypeError, "5 type should be str"),
        (lambda ini: ini.Read(missing, "s", "k"), Exception, missing + " does not exist"),
        (lambda ini: ini.Read("", "s", "k"), Exception, " does not exist"),
        (lambda ini: ini.Read(str(folder), "s", "k"), Exception, str(folder) + " does not exist"),
        (lambda ini: ini.EnumSection(missing), Exception, missing + " does not exist"),
        (lambda ini: ini.EnumKey(missing, "s"), Exception, missing + " does not exist"),
        (lambda ini: ini.DeleteSection(missing, "s"), Exception, missing + " does not exist"),
        (lambda ini: ini.DeleteKey(missing, "s", "k"), Exception, missing + " does not exist"),
        (lambda ini: ini.Write("", "s", "k", "v"), Exception, "iniPath not valid"),
        (lambda ini: ini.Write(good, None, "k", "v"), TypeError, "None type should be str"),
        (lambda ini: ini.Write(good, "", "k", "v"), Exception, "sectionName not valid"),
        (lambda ini: ini.Read(good, "", "k"), Exception, "sectionName not valid"),
        (lambda ini: ini.EnumKey(good, ""), Exception, "sectionName not valid"),
        (lambda ini: ini.DeleteSection(good, 1.5), TypeError, "1.5 type should be str"),
        (lambda ini: ini.Write(good, "s", "", "v"), Exception, "keyName not valid"),
        (lambda ini: ini.Read(good, "s", ["k"]), TypeError, "['k'] type should be str"),
        (lambda ini: ini.DeleteKey(good, "s", ""), Exception, "keyName not valid"),
    ]


def test_every_validation_text(qv, tmp_path):
    good, cases = bad_input_cases(tmp_path)
    write(good, "[s]\nk = 1\n", "gbk")
    before = open(good, "rb").read()
    for call, kind, text in cases:
        with pytest.raises(kind) as caught:
            call(qv.INI)
        assert str(caught.value) == text
    assert open(good, "rb").read() == before


def test_without_configobj_every_command_fails_before_its_checks(tmp_path):
    from conftest import run_python
    code = ("import sys\nsys.modules['configobj'] = None\n"
            "import qvrpa.qvworker as q\n"
            "for call in (lambda: q.INI.Read(5, '', ''), lambda: q.INI.Write('', '', '', '')):\n"
            "    try:\n        call()\n    except RuntimeError as e:\n        print(e)\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 2
    assert all(line.startswith('Failed to import "configobj.ConfigObj": ') for line in lines)


# Writers that put new content in a file's place, run by a member of the
# file's group: it may write the file but cannot give a file of its own to
# the file's owner. The file stays the owner's: the same file, written in
# place. A write past the writer's file size limit fails with the system's
# error and leaves the old content.
SHARED_WRITERS = {
    "INI.Write": "qv.INI.Write(path, 's', 'k', value)",
    "File.WriteFile": "qv.File.WriteFile(path, '[s]\\nk = ' + value + '\\n')",
}
SHARED_WRITE_CODE = """
import resource, signal, sys
import qvrpa.qvworker as qv
path, value, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
if limit:
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
try:
    %s
    print("written")
except Exception as e:
    print(type(e).__name__, getattr(e, "errno", None), e)
"""


@pytest.mark.parametrize("writer", sorted(SHARED_WRITERS))
def test_a_group_member_rewrites_a_shared_file_in_place(writer):
    import errno
    from file_helpers import open_folder, run_as_second_user
    cases = [
        ("a folder open to all", 0o777, "new", 0, "written"),
        ("a folder the writer may not change", 0o755, "new", 0, "written"),
        ("past the file size limit", 0o755, "x" * 1000, 100, "OSError %d" % errno.EFBIG),
    ]
    with open_folder() as shared:
        for what, folder_mode, value, limit, outcome in cases:
            folder = os.path.join(shared, what.replace(" ", "-"))
            os.mkdir(folder)
            os.chmod(folder, folder_mode)
            path = os.path.join(folder, "team.ini")
            write(path, "[s]\nk = old\n", "gbk")
            os.chown(path, 1234, 2000)
            os.chmod(path, 0o660)
            os.link(path, os.path.join(folder, "team-link.ini"))
            before = os.stat(path)
            done = run_as_second_user(SHARED_WRITE_CODE % SHARED_WRITERS[writer], shared,
                                      [path, value, str(limit)])
            assert done.returncode == 0, (what, done.stderr)
            assert done.stdout.startswith(outcome), (what, done.stdout)
            if outcome != "written":
                assert path in done.stdout, what
            expected = ("[s]\nk = %s\n" % (value if outcome == "written" else "old")).encode()
            assert open(path, "rb").read() == expected, what
            assert open(os.path.join(folder, "team-link.ini"), "rb").read() == expected, what
            after = os.stat(path)
            assert (after.st_uid, after.st_gid, after.st_mode, after.st_ino, after.st_nlink) == \
                (1234, 2000, before.st_mode, before.st_ino, 2), what
            assert sorted(os.listdir(folder)) == ["team-link.ini", "team.ini"], what
