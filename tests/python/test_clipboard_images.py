"""Clipboard pictures and file lists, exchanged with xclip: bitmaps saved
with their own layout kept, pictures offered as PNG and BMP, file lists as
URI lists, the file managers' list and the file-drop record."""
import ctypes
import os
import struct
import sys

import pytest

from clipboard_helpers import XclipOwner, bmp_pixels, info_header, png_file, xclip_read


@pytest.fixture
def Clipboard(qv):
    return qv.Clipboard


@pytest.fixture
def other(qv):
    return sys.modules["qvrpa.qvworker._other"]


def saved(Clipboard, tmp_path, name="saved.png"):
    path = tmp_path / name
    assert Clipboard.SaveImage(str(path)) is True
    return path.read_bytes()


# Bitmaps as other programs offer them: (information header and what follows
# it up to the pixels, pixels, offset of the pixels in the saved file).
RED_BGRA = bytes([0, 0, 255, 0])
DIBS = {
    "24-bit": (info_header(2, 2, 24), bytes([0, 0, 255] * 2 + [0, 0]) * 2, 54),
    "colour masks after the header": (info_header(2, 1, 32, compression=3)
                                      + struct.pack("<III", 0xFF0000, 0xFF00, 0xFF), RED_BGRA * 2, 66),
    "colour table of two": (info_header(2, 1, 8, colours=2) + bytes([0, 0, 0, 0, 0, 0, 255, 0]),
                            bytes([1, 1, 0, 0]), 62),
    "colour table of 256": (info_header(1, 1, 8) + bytes([0, 0, 255, 0]) * 256, bytes(4), 54 + 1024),
    "version 5 header": (info_header(2, 1, 32, compression=3, size=124), RED_BGRA * 2, 138),
}


@pytest.mark.parametrize("name", list(DIBS))
@pytest.mark.parametrize("whole_file", [False, True])
def test_a_bitmap_of_another_program_is_saved_with_its_layout(Clipboard, tmp_path, name, whole_file):
    head, pixels, offset = DIBS[name]
    dib = head + pixels
    offered = (b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 54) + dib) if whole_file else dib
    with XclipOwner(offered, target="image/bmp"):
        data = saved(Clipboard, tmp_path)  # BMP whatever the extension
    assert data[:2] == b"BM"
    size, reserved, pixel_offset = struct.unpack_from("<IIi", data, 2)
    assert (size, reserved, pixel_offset) == (len(data), 0, offset)
    assert data[14:] == dib


def test_a_png_of_another_program_is_saved_as_a_bitmap(Clipboard, tmp_path):
    with XclipOwner(png_file(3, 2, (10, 20, 30)), target="image/png"):
        data = saved(Clipboard, tmp_path, "out.bmp")
    assert struct.unpack_from("<I", data, 2)[0] == len(data)
    width, height, bits, rows = bmp_pixels(data)
    assert (width, height, bits) == (3, 2, 24)
    assert rows == [bytes([30, 20, 10]) * 3] * 2


def test_no_picture_writes_nothing(Clipboard, tmp_path):
    assert Clipboard.SetText("no picture") is True
    path = tmp_path / "a.bmp"
    assert Clipboard.SaveImage(str(path)) is False
    assert not path.exists()
    # An older file is left as it is, and is no reason to answer True.
    path.write_bytes(b"old")
    assert Clipboard.SaveImage(str(path)) is False
    assert path.read_bytes() == b"old"


def test_saving_fails_cleanly(Clipboard, tmp_path):
    with XclipOwner(b"\x28\0\0\0broken", target="image/bmp"):
        target = tmp_path / "broken.bmp"
        target.write_bytes(b"old")
        assert Clipboard.SaveImage(str(target)) is False
        assert target.read_bytes() == b"old"
    picture = tmp_path / "p.png"
    picture.write_bytes(png_file(1, 1, (1, 2, 3)))
    assert Clipboard.SetImage(str(picture)) is True
    assert Clipboard.SaveImage(str(tmp_path / "missing" / "a.bmp")) is False
    assert sorted(os.listdir(tmp_path)) == ["broken.bmp", "p.png"]


def test_a_picture_goes_out_as_png_and_opaque_bitmap(Clipboard, tmp_path):
    picture = tmp_path / "see through.png"
    picture.write_bytes(png_file(4, 3, (200, 100, 50, 0), alpha=True))
    assert Clipboard.SetImage(str(picture)) is True
    targets = xclip_read("TARGETS").split()
    assert b"image/png" in targets and b"image/bmp" in targets
    width, height, bits, rows = bmp_pixels(xclip_read("image/bmp"))
    assert (width, height, bits) == (4, 3, 24)
    assert rows == [bytes([50, 100, 200]) * 4] * 3  # transparency dropped, colour kept
    png = xclip_read("image/png")
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    # Back through the clipboard from another program: the same pixels.
    with XclipOwner(png, target="image/png"):
        assert bmp_pixels(saved(Clipboard, tmp_path))[3] == rows


def test_a_bitmap_file_goes_out_and_comes_back(Clipboard, tmp_path):
    head, pixels, _ = DIBS["colour masks after the header"]
    picture = tmp_path / "masks.bmp"
    picture.write_bytes(b"BM" + struct.pack("<IHHI", 14 + len(head + pixels), 0, 0, 66) + head + pixels)
    assert Clipboard.SetImage(str(picture)) is True
    assert bmp_pixels(saved(Clipboard, tmp_path))[3] == [bytes([0, 0, 255]) * 2]


def test_picture_arguments(Clipboard, tmp_path):
    text = tmp_path / "words.txt"
    text.write_text("not a picture")
    assert Clipboard.SetImage(str(text)) is False
    missing = str(tmp_path / "gone.png")
    with pytest.raises(FileNotFoundError) as err:
        Clipboard.SetImage(missing)
    assert str(err.value) == missing + "不存在"
    for command in (Clipboard.SetImage, Clipboard.SaveImage):
        with pytest.raises(TypeError) as err:
            command(7)
        assert str(err.value) == "7 type should be str"


def drop_record(*paths):
    listed = "".join(p + "\0" for p in paths) + "\0" + ("\0" if not paths else "")
    return struct.pack("<IiiiB3x", 20, 0, 0, 0, 1) + listed.encode("utf-16-le")


def test_a_file_list_for_other_programs(Clipboard, tmp_path):
    first = tmp_path / "a b#1.txt"
    second = tmp_path / "中文 file"
    for path in (first, second):
        path.write_text("x")
    assert Clipboard.SetFile([str(first), str(second)]) is True
    base = "file://" + str(tmp_path)
    uris = [base + "/a%20b%231.txt", base + "/%E4%B8%AD%E6%96%87%20file"]
    assert xclip_read("text/uri-list").decode() == "".join(u + "\r\n" for u in uris)
    assert xclip_read("x-special/gnome-copied-files").decode() == "copy\n" + "\n".join(uris)
    assert xclip_read("application/x-qv-dropfiles") == drop_record(str(first), str(second))


def test_one_relative_path_and_an_empty_list(Clipboard, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "here.txt").write_text("x")
    assert Clipboard.SetFile("here.txt") is True
    assert xclip_read("text/uri-list").decode() == "file://" + str(tmp_path) + "/here.txt\r\n"
    assert Clipboard.SetFile([]) is True
    assert xclip_read("text/uri-list") == b""
    assert xclip_read("application/x-qv-dropfiles") == drop_record()


def test_file_list_arguments_leave_the_clipboard_alone(Clipboard, tmp_path):
    present = tmp_path / "present.txt"
    present.write_text("x")
    missing = str(tmp_path / "missing.txt")
    assert Clipboard.SetText("kept") is True
    with pytest.raises(FileNotFoundError) as err:
        Clipboard.SetFile([str(present), missing, str(present)])
    assert str(err.value) == missing + "不存在"
    with pytest.raises(FileNotFoundError) as err:
        Clipboard.SetFile([None])
    assert str(err.value) == "None不存在"
    with pytest.raises(TypeError) as err:
        Clipboard.SetFile(5)
    assert str(err.value) == "5 type should be str or list"
    assert Clipboard.GetText() == "kept"
    # An item that exists but is no text cannot be listed.
    assert Clipboard.SetFile([os.fsencode(str(present))]) is False


def test_file_drop_header(other):
    assert ctypes.sizeof(other.DROPFILES) == 20
    header = other.DROPFILES(pFiles=20, fWide=True)
    assert bytes(header) == struct.pack("<IiiiB3x", 20, 0, 0, 0, 1)


@pytest.mark.parametrize("n", [1, 0, 5])
def test_path_check(other, tmp_path, monkeypatch, n):
    pauses = []
    monkeypatch.setattr(other.time, "sleep", pauses.append)
    assert other._CheckPathExists(str(tmp_path), n) is True
    assert other._CheckPathExists(str(tmp_path / "none"), n) is False
    assert other._CheckPathExists(None, n) is False
    # Only a check that raises is followed by a pause; n of 1 or less checks once.
    assert pauses == [0.2] * (n if n > 1 else 0)
