"""Read, WriteFile and Append with real files in GBK, UTF-8 and UTF-8 with a
byte-order mark."""
import os

import pytest

from file_helpers import read_bytes, refused

TEXT = "你好，世界。这是一个测试文件，包含中文字符。\n第二行。"


def raises_text(call, text):
    with pytest.raises(Exception) as raised:
        call()
    assert type(raised.value) is Exception and str(raised.value) == text


def test_read_guesses_the_encoding(qv, tmp_path):
    cases = [("gbk", TEXT.encode("gbk")), ("utf8", TEXT.encode("utf-8")),
             ("bom", b"\xef\xbb\xbf" + TEXT.encode("utf-8")), ("utf16", TEXT.encode("utf-16"))]
    for name, data in cases:
        path = tmp_path / name
        path.write_bytes(data)
        assert qv.File.Read(str(path)) == TEXT, name
    plain = tmp_path / "plain.txt"
    plain.write_bytes(b"line one\r\nline two\rline three\n")
    assert qv.File.Read(str(plain)) == "line one\nline two\nline three\n"
    # A Western single-byte guess is read as GBK: what is no GBK is dropped.
    western = tmp_path / "western.txt"
    western.write_bytes("café naïve résumé façade déjà vu".encode("cp1252"))
    assert "caf" in qv.File.Read(str(western))
    assert qv.File.Read(str(tmp_path / "gbk"), "gbk") == TEXT


def test_read_refusals(qv, tmp_path):
    File = qv.File
    raises_text(lambda: File.Read("   "), "Invalid Path")
    raises_text(lambda: File.Read("\t"), "File Not Exist")
    raises_text(lambda: File.Read(str(tmp_path / "none")), "File Not Exist")
    raises_text(lambda: File.Read(str(tmp_path)), "Invalid File Path")
    path = tmp_path / "t.txt"
    path.write_text("x")
    for setchar in ("Auto", "no-such-codec"):
        with pytest.raises(Exception) as raised:
            File.Read(str(path), setchar)
        assert type(raised.value) is Exception and str(raised.value).startswith("System Error: ")
        assert isinstance(raised.value.__context__, LookupError)
    with refused(qv, "read", "t.txt"):
        with pytest.raises(Exception, match="^System Error: \\[Errno 13\\]"):
            File.Read(str(path), "utf-8")


def test_write_and_append(qv, tmp_path):
    File = qv.File
    path = str(tmp_path / "out.txt")
    assert File.WriteFile(path, "a\nb") is True
    assert read_bytes(path) == b"a\nb"  # the host's line end
    assert File.WriteFile(path, TEXT) is True
    assert read_bytes(path) == TEXT.encode("gbk")
    assert File.Append(path, "尾") is True
    assert read_bytes(path) == (TEXT + "尾").encode("gbk")
    assert File.WriteFile(path, "emoji \U0001F600 dropped") is True
    assert read_bytes(path) == b"emoji  dropped"
    assert File.Append(path, "") is True and read_bytes(path) == b"emoji  dropped"
    assert File.WriteFile(path, "") is True and read_bytes(path) == b""
    fresh = str(tmp_path / "fresh.txt")
    assert File.Append(fresh, "") is True and read_bytes(fresh) == b""
    utf16 = str(tmp_path / "u16.txt")
    File.Append(utf16, "a", "utf-16")
    File.Append(utf16, "b", "utf-16")
    assert read_bytes(utf16) == "ab".encode("utf-16")  # one mark, at the start


def test_write_refusals_never_harm_the_old_content(qv, tmp_path):
    File = qv.File
    path = tmp_path / "keep.txt"
    path.write_bytes(b"old")
    for call, kind in ((lambda: File.WriteFile(str(path), "x", "auto"), LookupError),
                       (lambda: File.Append(str(path), "x", "no-such-codec"), LookupError),
                       (lambda: File.WriteFile(str(tmp_path / "none" / "f.txt"), "x"), FileNotFoundError),
                       (lambda: File.Append(str(tmp_path / "none" / "f.txt"), "x"), FileNotFoundError),
                       (lambda: File.WriteFile(str(tmp_path), "x"), IsADirectoryError),
                       (lambda: File.WriteFile("", "x"), FileNotFoundError)):
        with pytest.raises(kind):
            call()
    assert read_bytes(path) == b"old"
    assert not (tmp_path / "none").exists()
    with refused(qv, "write", "keep.txt", 28):
        with pytest.raises(OSError):
            File.WriteFile(str(path), "new")
    assert read_bytes(path) == b"old"
    assert sorted(os.listdir(tmp_path)) == ["keep.txt"]  # nothing half written beside it
    raises_text(lambda: File.Append("  ", "x"), "Invalid Path")
