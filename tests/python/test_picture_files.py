"""Hostile picture files through every command that reads pictures, each run
in a child interpreter: whatever the bytes, it ends normally and the command
fails in its ordinary way."""
import json
import os
import struct

import pytest

from conftest import run_python


def dicom_preamble():
    """What the image library takes for a DICOM file: 128 bytes, the magic and
    the start of a data set."""
    return bytes(128) + b"DICM" + b"\x02\x00\x00\x00UL\x04\x00\xc0\x00\x00\x00"


def huge_bitmap(width=12000, height=9000):
    """Sixty bytes that declare a run-length bitmap of 108 megapixels: no
    pixel is stored, and a decoder makes and fills every one."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, 2, 2835, 2835, 1, 0)
    offset = 14 + len(info) + 4
    pixels = b"\x00\x01"  # end of the bitmap
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + bytes(4) + pixels


FIXTURES = {"DICOM preamble": dicom_preamble(), "huge bitmap": huge_bitmap()}

CHILD = """
import json, sys
sys.path.insert(0, %(tests)r)
import qvrpa.qvworker as q
from qvrpa import uiautomation as uia
from clipboard_helpers import XclipOwner

path, out = %(path)r, %(out)r
window = uia.WindowControl(searchDepth=1, Name=%(title)r)
seen = {}
def outcome(name, call):
    try:
        seen[name] = ["returned", repr(call())]
    except Exception as error:
        seen[name] = [type(error).__name__, str(error)]
outcome("FindPic", lambda: q.Image.FindPic(path, window, delayBefore=0, setForeground=False))
outcome("GetPicWH", lambda: q.File.GetPicWH(path))
outcome("SetImage", lambda: q.Clipboard.SetImage(path))
with XclipOwner(open(path, "rb").read(), target="image/png"):
    outcome("SaveImage", lambda: q.Clipboard.SaveImage(out))
print(json.dumps(seen))
"""


@pytest.mark.parametrize("name", list(FIXTURES))
def test_hostile_pictures_fail_each_command_in_its_own_way(tmp_path, sample_app, name):
    app = sample_app()
    path = tmp_path / "template.png"  # the name says PNG, whatever the bytes are
    path.write_bytes(FIXTURES[name])
    out = tmp_path / "saved.bmp"
    code = CHILD % {"tests": os.path.dirname(__file__), "path": str(path), "out": str(out), "title": app.title}
    done = run_python(code, tmp_path, tmp_path, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    seen = json.loads(done.stdout.splitlines()[-1])
    assert seen["FindPic"] == ["ValueError", "the template file is not a picture that can be decoded: " + str(path)]
    assert seen["GetPicWH"][0] == "OSError" and "cannot identify image file" in seen["GetPicWH"][1]
    assert seen["SetImage"] == ["returned", "False"]
    assert seen["SaveImage"] == ["returned", "False"]
    assert not out.exists()
