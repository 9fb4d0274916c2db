"""Hostile picture files through every command that reads pictures, each run
in a child interpreter: whatever the bytes, it ends normally and the command
fails in its ordinary way, quickly and without reserving gigabytes; the
photos of today's cameras are read all the same."""
import json
import os
import struct

import cv2
import numpy
import pytest

from conftest import run_python


def dicom_preamble():
    """What the image library takes for a DICOM file: 128 bytes, the magic and
    the start of a data set."""
    return bytes(128) + b"DICM" + b"\x02\x00\x00\x00UL\x04\x00\xc0\x00\x00\x00"


def huge_bitmap(width=12000, height=11000):
    """Sixty bytes that declare a run-length bitmap of 132 megapixels: no
    pixel is stored, and a decoder makes and fills every one."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, 2, 2835, 2835, 1, 0)
    offset = 14 + len(info) + 4
    pixels = b"\x00\x01"  # end of the bitmap
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + bytes(4) + pixels


def tiff(entries, data=b"\0" * 16):
    """A little-endian TIFF of one directory, with its entries in the order
    given; an entry whose value is DATA points at `data`, which follows."""
    data_at = 8 + 2 + 12 * len(entries) + 4
    directory = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        value = data_at if value is DATA else value
        layout = "<HHIHH" if kind == SHORT else "<HHII"
        directory += struct.pack(layout, tag, kind, 1, value, *([0] if kind == SHORT else []))
    return b"II*\0" + struct.pack("<I", 8) + directory + struct.pack("<I", 0) + data


SHORT, LONG, DATA = 3, 4, object()


def grey_strips(width, height, rows_per_strip):
    """The entries of a grey picture in strips, compressed (PackBits), so that
    the decoder takes the strips as they are declared."""
    return [(256, LONG, width), (257, LONG, height), (258, SHORT, 8), (259, SHORT, 32773), (262, SHORT, 1),
            (273, LONG, DATA), (277, SHORT, 1), (278, LONG, rows_per_strip), (279, LONG, 16)]


def width_named_twice():
    """A TIFF of 32768 x 32768 that names its width a second time, as 1: the
    decoder keeps the first."""
    entries = grey_strips(32768, 32768, 64)
    return tiff(entries[:1] + [(256, SHORT, 1)] + entries[1:])


def jpeg_behind_stuffed_bytes():
    """A JPEG of 32768 x 32768 with "FF 00" after its start: stuffed bytes,
    which a decoder skips as data, while a reader that takes them for a
    marker with a length lands on a frame header of 1 x 1 in a comment."""
    encoded = cv2.imencode(".jpg", numpy.full((8, 8), 128, numpy.uint8))[1].tobytes()
    frame = encoded.index(b"\xff\xc0")
    encoded = encoded[:frame + 5] + struct.pack(">HH", 32768, 32768) + encoded[frame + 9:]
    hidden_frame = b"\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00"
    comment = b"\xff\xfe" + struct.pack(">H", 2 + len(hidden_frame)) + hidden_frame
    return encoded[:2] + b"\xff\x00" + struct.pack(">H", 6) + comment + encoded[2:]


def strip_beyond_the_picture():
    """A TIFF of 62979 x 4 whose strips are 12000 rows high: the decoder
    would reserve a strip of 3 GB."""
    return tiff(grey_strips(62979, 4, 12000))


def progressive_jpeg(width, height, unsubsampled=False):
    """A progressive JPEG as encoders write it that declares width x height
    (its data are those of 16 x 16 pixels): colour subsampled 4:2:0, or not
    at all (4:4:4)."""
    encoded = cv2.imencode(".jpg", numpy.full((16, 16, 3), 128, numpy.uint8), [cv2.IMWRITE_JPEG_PROGRESSIVE, 1])[1]
    encoded = encoded.tobytes()
    frame = encoded.index(b"\xff\xc2")
    encoded = encoded[:frame + 5] + struct.pack(">HH", height, width) + encoded[frame + 9:]
    if unsubsampled:
        encoded = encoded[:frame + 11] + b"\x11" + encoded[frame + 12:]
    return encoded


def scan_header(encoded, index):
    at = -1
    for _ in range(index + 1):
        at = encoded.index(b"\xff\xda", at + 1)
    return encoded[at:at + 2 + struct.unpack(">H", encoded[at + 2:at + 4])[0]]


def progressive_jpeg_of_empty_scans(scans=10000):
    """140 KB of a progressive JPEG that declares 10000 x 10000 and repeats
    its first scan header: every scan, empty as it is, sends the decoder over
    the whole picture, which it holds as coefficients beside the pixels."""
    encoded = progressive_jpeg(10000, 10000)
    return encoded[:-2] + scan_header(encoded, 0) * scans + encoded[-2:]


def jpeg_of_hidden_scans(scans=2200):
    """22 KB of a progressive JPEG of 8000 x 8000 with a restart interval,
    whose first scan's data hold "FF 02" and then copies of a scan header.
    Its two bytes after the marker read as a length that covers the copies;
    the decoder takes the marker for none with a length, skips it at the
    first restart to the next marker, and reads each copy as a scan."""
    encoded = progressive_jpeg(8000, 8000)
    first = encoded.index(b"\xff\xda")
    second = encoded.index(b"\xff\xda", first + 2)
    tables = encoded.index(b"\xff\xc4", first)  # those of the second scan, put first
    copies = scan_header(encoded, 1) * scans
    return (encoded[:first] + encoded[tables:second] + b"\xff\xdd\x00\x04\x00\x01" + encoded[first:tables] +
            b"\xff\x02" + struct.pack(">H", 2 + len(copies)) + copies + b"\xff\xd9")


# Each with what File.GetPicWH, which reads the header alone, answers: the
# size, or None for the OSError of a header it refuses.
FIXTURES = {"DICOM preamble": (dicom_preamble(), None), "huge bitmap": (huge_bitmap(), None),
            "TIFF width named twice": (width_named_twice(), None),
            "JPEG behind stuffed bytes": (jpeg_behind_stuffed_bytes(), None),
            "TIFF strip beyond the picture": (strip_beyond_the_picture(), (62979, 4))}

# The commands run with 300 MB of address space beyond what the interpreter
# holds after a first picture has gone through each of them, and each is
# timed.
CHILD = """
import json, os, resource, sys, time
sys.path.insert(0, %(tests)r)
import qvrpa.qvworker as q
from qvrpa import uiautomation as uia
from clipboard_helpers import XclipOwner

path, out, good, commands = %(path)r, %(out)r, %(good)r, %(commands)r
window = uia.WindowControl(searchDepth=1, Name=%(title)r)
seen = {}
def outcome(name, call):
    if name not in commands:
        return
    started = time.monotonic()
    try:
        seen[name] = ["returned", repr(call())]
    except Exception as error:
        seen[name] = [type(error).__name__, str(error)]
    seen[name].append(time.monotonic() - started)
def run_all(picture):
    outcome("FindPic", lambda: q.Image.FindPic(picture, window, delayBefore=0, setForeground=False))
    outcome("GetPicWH", lambda: q.File.GetPicWH(picture))
    outcome("SetImage", lambda: q.Clipboard.SetImage(picture))
    if "SaveImage" in commands:
        with XclipOwner(open(picture, "rb").read(), target="image/png"):
            outcome("SaveImage", lambda: q.Clipboard.SaveImage(out))
run_all(good)
seen.clear()
if os.path.exists(out):
    os.remove(out)
size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
if %(limited)r:
    resource.setrlimit(resource.RLIMIT_AS, (size + 300 * 2 ** 20, resource.RLIM_INFINITY))
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
run_all(path)
seen["peak"] = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak) * 1024
print(json.dumps(seen))
"""


ALL_COMMANDS = ("FindPic", "GetPicWH", "SetImage", "SaveImage")


def run_commands(tmp_path, app, picture, limited=True, commands=ALL_COMMANDS):
    """Each command's outcome and time on the picture, after a good one, with
    the growth of the child's peak memory beyond what it held then."""
    path = tmp_path / "template.png"  # the name says PNG, whatever the bytes are
    path.write_bytes(picture)
    out = tmp_path / "saved.bmp"
    good = tmp_path / "good.png"
    cv2.imwrite(str(good), numpy.full((20, 30, 3), 200, numpy.uint8))
    code = CHILD % {"tests": os.path.dirname(__file__), "path": str(path), "out": str(out), "good": str(good),
                    "title": app.title, "limited": limited, "commands": list(commands)}
    done = run_python(code, tmp_path, tmp_path, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    seen = json.loads(done.stdout.splitlines()[-1])
    assert not out.exists()
    return path, seen


def refused_by_every_decoding_command(seen, path):
    assert seen["FindPic"] == ["ValueError", "the template file is not a picture that can be decoded: " + str(path)]
    assert seen["SetImage"] == ["returned", "False"]
    assert seen["SaveImage"] == ["returned", "False"]


@pytest.mark.parametrize("name", list(FIXTURES))
def test_hostile_pictures_fail_each_command_in_its_own_way(tmp_path, sample_app, name):
    picture, size = FIXTURES[name]
    path, seen = run_commands(tmp_path, sample_app(), picture)
    del seen["peak"]
    # A bound that catches a decoder at work on a gigapixel, not a speed target.
    assert all(outcome.pop() < 10 for outcome in seen.values()), seen
    refused_by_every_decoding_command(seen, path)
    if size is None:
        assert seen["GetPicWH"][0] == "OSError" and "cannot identify image file" in seen["GetPicWH"][1]
    else:
        assert seen["GetPicWH"] == ["returned", repr(size)]


@pytest.mark.parametrize("picture, size", [(progressive_jpeg_of_empty_scans, (10000, 10000)),
                                           (jpeg_of_hidden_scans, (8000, 8000))],
                         ids=["empty scans", "hidden scans"])
def test_pictures_that_cost_more_to_decode_than_their_pixels_say_are_refused(tmp_path, sample_app, picture, size):
    # No bound on the address space here: what the decoder would take shows.
    path, seen = run_commands(tmp_path, sample_app(), picture(), limited=False)
    assert seen.pop("peak") < 100 * 2 ** 20, seen
    # A bound that catches a decoder at work, not a speed target.
    assert all(outcome.pop() < 10 for outcome in seen.values()), seen
    refused_by_every_decoding_command(seen, path)
    # Reading the header alone, the size is there to give.
    assert seen["GetPicWH"] == ["returned", repr(size)]


@pytest.mark.parametrize("width, height, unsubsampled", [(12000, 8000, False), (9504, 6336, True)])
def test_photos_of_todays_cameras_are_read(tmp_path, sample_app, width, height, unsubsampled):
    # Progressive, as cameras and editors save them: the decoder gathers the
    # whole picture as coefficients (up to 600 MB beside it) before any row.
    path, seen = run_commands(tmp_path, sample_app(), progressive_jpeg(width, height, unsubsampled), limited=False,
                              commands=("FindPic", "GetPicWH", "SetImage"))
    del seen["peak"]
    assert [seen[name][:2] for name in ("FindPic", "GetPicWH", "SetImage")] == [
        ["returned", "None"],  # decoded, and larger than the window it is looked for in
        ["returned", repr((width, height))],
        ["returned", "True"]], seen


BOUND_CHILD = """
import struct, zlib
import qvrpa.qvworker
# The engine loaded the image library; cv2 uses that same library.
import cv2, numpy
png = bytearray(cv2.imencode(".png", numpy.zeros((2, 3), numpy.uint8))[1].tobytes())
png[16:24] = struct.pack(">II", 12001, 10000)
png[29:33] = struct.pack(">I", zlib.crc32(bytes(png[12:29])))
try:
    print("decoded" if cv2.imdecode(numpy.frombuffer(bytes(png), numpy.uint8), cv2.IMREAD_GRAYSCALE) is not None
          else "undecodable")
except cv2.error as error:
    print("refused" if "CV_IO_MAX_IMAGE_PIXELS" in str(error) else str(error))
"""


def test_the_image_library_refuses_what_the_engine_refuses(tmp_path):
    # Its own bound: a picture just over 120 megapixels is refused by the
    # decoder itself, before any pixel is made.
    done = run_python(BOUND_CHILD, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == ["refused"]
