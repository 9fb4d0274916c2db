"""What the image command tests share: the picture app (tests/apps/picture_app.py)
with its canvas as a control, the pixels it shows, templates cut from them,
and the pointer position read from the X server directly."""
import os
import struct
import subprocess
import sys
import time
import uuid
import zlib

import numpy as np
import pytest
from Xlib import display

from conftest import PROGRAM_START, PYTHON, REPO
from qvrpa import uiautomation as uia

APPS = os.path.join(REPO, "tests", "apps")
PICTURE_APP = os.path.join(APPS, "picture_app.py")
sys.path.insert(0, APPS)
import picture_app as app_module  # noqa: E402

CANVAS_W, CANVAS_H = app_module.CANVAS_SIZE
SPRITE_W, SPRITE_H = app_module.SPRITE_SIZE


def _bgr(width, height, seed):
    raw = np.frombuffer(bytes(app_module.pattern_bytes(width, height, seed)), dtype=np.uint8)
    return raw.reshape(height, width, 4)[:, :, :3].copy()


def canvas_pixels(sprites=()):
    """The BGR pixels the canvas shows with sprites at `sprites`."""
    image = _bgr(CANVAS_W, CANVAS_H, app_module.BACKGROUND_SEED)
    sprite = sprite_pixels()
    for x, y in sprites:
        h = min(SPRITE_H, CANVAS_H - y)
        w = min(SPRITE_W, CANVAS_W - x)
        image[y:y + h, x:x + w] = sprite[:h, :w]
    return image


def sprite_pixels():
    return _bgr(SPRITE_W, SPRITE_H, app_module.SPRITE_SEED)


def save_png(path, pixels):
    """Writes a BGR (rows, columns, 3) or gray (rows, columns) array as a plain PNG file."""
    pixels = np.ascontiguousarray(pixels, dtype=np.uint8)
    gray = pixels.ndim == 2
    rows = pixels if gray else pixels[:, :, ::-1]
    height, width = pixels.shape[:2]
    raw = b"".join(b"\0" + np.ascontiguousarray(row).tobytes() for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 0 if gray else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
                + chunk(b"IEND", b""))
    return str(path)


class PictureApp:
    def __init__(self, sprites=(), x=100, y=100, title=None, blocks=()):
        self.title = title or "pictures " + uuid.uuid4().hex[:8]
        argv = [PYTHON, PICTURE_APP, "--title", self.title, "--x", str(x), "--y", str(y)]
        for sx, sy in sprites:
            argv += ["--sprite", "%d,%d" % (sx, sy)]
        for block in blocks:
            argv += ["--block", "%d,%d,%d,%d,%s" % block]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the picture app did not start")
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        assert self.window.Exists(PROGRAM_START), "the picture app is not on the accessibility bus"
        self.canvas = self.window.Control(AutomationId="canvas")
        assert self.canvas.Exists(PROGRAM_START)
        self.target = "WindowControl(searchDepth=1, Name='%s').Control(AutomationId='canvas')" % self.title

    @property
    def corner(self):
        r = self.canvas.BoundingRectangle
        return r.left, r.top

    def events(self, count):
        """The next `count` button lines the app printed, as tuples."""
        lines = []
        for _ in range(count):
            kind, button, x, y = self.process.stdout.readline().split()
            lines.append((kind, int(button), int(x), int(y)))
        return lines

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


@pytest.fixture
def picture_app():
    """A factory: picture_app(sprites=..., blocks=..., x=..., y=...) starts one picture window."""
    apps = []

    def start(**options):
        app = PictureApp(**options)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.close()


def pointer_position():
    root = display.Display().screen().root
    reply = root.query_pointer()
    return reply.root_x, reply.root_y


def settles(condition, seconds=5):
    """Whether `condition` holds within `seconds` (a new window takes a moment to paint)."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True
