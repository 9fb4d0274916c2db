"""Image.FindPic on the whole 1920 x 1080 screen with a 48 x 48 template shown a
dozen times, end to end, against the same algorithm written with python3-opencv
and python3-numpy in the same run, for a template with a pattern and for one of
one colour; and the suppression of overlapping matches alone, on 100,000
candidates, against cv2.dnn.NMSBoxes.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/image_findpic.py

The peer grabs the screen as the usual capture library does on X11 (XGetImage
through ctypes), converts it to gray, runs matchTemplate, keeps the placements
at or above the threshold and thins them with cv2.dnn.NMSBoxes; for the
template of one colour it scores each placement by the share of its pixels of
that colour (a mask and cv2.integral) instead of matchTemplate. Both give the
same points. Prints the time of each and the ratios (goals: 3, 3 and 50).
"""
import ctypes
import importlib
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "python"))
import qvrpa.qvworker as qv  # noqa: E402
from qvrpa import uiautomation as uia  # noqa: E402
from image_helpers import PICTURE_APP, save_png, sprite_pixels  # noqa: E402
from timing import report, timed  # noqa: E402

ROUNDS = 10
PEER_SUPPRESSION_ROUNDS = 3
ACCURACY = 0.9
SPRITES = [(60 + 150 * i, 80 + 300 * j) for j in range(3) for i in range(4)]
BLOCK_COLOUR = (40, 170, 230)  # BGR
CANDIDATES = 100_000


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class PeerGrabber:
    def __init__(self):
        self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.display = self.x11.XOpenDisplay(None)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        try:
            size = image.contents.bytes_per_line * h
            raw = np.ctypeslib.as_array(image.contents.data, shape=(size,)).copy()
        finally:
            self.x11.XDestroyImage(image)
        return raw.reshape(h, w, 4)


def peer_gray_screen(grabber):
    bgra = grabber.grab(0, 0, 1920, 1080)
    return cv2.cvtColor(cv2.cvtColor(bgra, cv2.COLOR_BGRA2BGR), cv2.COLOR_BGR2GRAY)


def peer_points(res, w, h):
    ys, xs = np.where(res >= ACCURACY)
    if len(xs) == 0:
        return None
    boxes = np.stack([xs, ys, np.full_like(xs, w), np.full_like(xs, h)], axis=1)
    keep = np.array(cv2.dnn.NMSBoxes(bboxes=boxes.tolist(), scores=res[ys, xs].tolist(),
                                     score_threshold=ACCURACY, nms_threshold=0)).reshape(-1)
    points = np.stack([xs[keep] + w // 2, ys[keep] + h // 2], axis=1)
    order = np.lexsort((points[:, 0], points[:, 1]))
    return [{"x": int(x), "y": int(y)} for x, y in points[order]]


def peer_findpic(grabber, template_path):
    gray = peer_gray_screen(grabber)
    template = cv2.imdecode(np.fromfile(template_path, dtype=np.uint8), cv2.IMREAD_GRAYSCALE)
    h, w = template.shape[:2]
    return peer_points(cv2.matchTemplate(gray, template, cv2.TM_CCOEFF_NORMED), w, h)


def peer_one_colour(grabber, template_path):
    gray = peer_gray_screen(grabber)
    template = cv2.cvtColor(cv2.imdecode(np.fromfile(template_path, dtype=np.uint8), cv2.IMREAD_COLOR),
                            cv2.COLOR_BGR2GRAY)
    h, w = template.shape[:2]
    counts = cv2.integral((gray == template[0, 0]).astype(np.uint8))
    shares = (counts[h:, w:] - counts[:-h, w:] - counts[h:, :-w] + counts[:-h, :-w]) / (w * h)
    return peer_points(shares, w, h)


def end_to_end(label, template_path, peer, app_options):
    root = uia.GetRootControl()
    argv = [sys.executable, PICTURE_APP, "--title", "findpic bench", "--x", "0", "--y", "0",
            "--canvas", "1900,1000"] + app_options
    app = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    try:
        assert app.stdout.readline().strip() == "ready"
        time.sleep(1)
        ours_call = lambda: qv.Image.FindPic(template_path, root, accuracy=ACCURACY, delayBefore=0,  # noqa: E731
                                             setForeground=False)
        ours, points = timed(ours_call, ROUNDS)
        grabber = PeerGrabber()
        peer_time, peer_found = timed(lambda: peer(grabber, template_path), ROUNDS)
        assert points == peer_found and len(points) == len(SPRITES), (points, peer_found)
        report("FindPic, 1920x1080 screen, 48x48 %s, %d matches, best of %d" % (label, len(points), ROUNDS),
               ("Image.FindPic", ours), ("opencv-python", peer_time), goal=3)
    finally:
        app.kill()
        app.wait()


def suppression_alone():
    rng = np.random.default_rng(1)
    xs = rng.integers(0, 1920 - 48, CANDIDATES).astype(np.int32)
    ys = rng.integers(0, 1080 - 48, CANDIDATES).astype(np.int32)
    scores = rng.uniform(0.9, 1.0, CANDIDATES)
    engine = importlib.import_module("qvrpa._engine").native().image
    ours, kept = timed(lambda: engine.suppress(xs, ys, scores, 48, 48, 0.9), ROUNDS)
    boxes = np.stack([xs, ys, np.full_like(xs, 48), np.full_like(ys, 48)], axis=1).tolist()
    score_list = scores.tolist()
    peer, peer_kept = timed(lambda: cv2.dnn.NMSBoxes(bboxes=boxes, scores=score_list, score_threshold=0.9,
                                                     nms_threshold=0), PEER_SUPPRESSION_ROUNDS)
    assert sorted(kept) == sorted(np.array(peer_kept).reshape(-1).tolist())
    report("suppression alone, %d candidates, %d kept, best of %d and %d" % (CANDIDATES, len(kept), ROUNDS,
                                                                              PEER_SUPPRESSION_ROUNDS),
           ("engine suppress", ours), ("cv2.dnn.NMSBoxes", peer), goal=50)


def main():
    folder = tempfile.mkdtemp()
    template_path = save_png(os.path.join(folder, "sprite.png"), sprite_pixels())
    block_path = save_png(os.path.join(folder, "block.png"), np.full((48, 48, 3), BLOCK_COLOUR, np.uint8))
    colour = "%02x%02x%02x" % BLOCK_COLOUR[::-1]
    try:
        end_to_end("template", template_path, peer_findpic,
                   [option for x, y in SPRITES for option in ("--sprite", "%d,%d" % (x, y))])
        end_to_end("template of one colour", block_path, peer_one_colour,
                   [option for x, y in SPRITES for option in ("--block", "%d,%d,48,48,%s" % (x, y, colour))])
        suppression_alone()
    finally:
        os.remove(template_path)
        os.remove(block_path)
        os.rmdir(folder)


if __name__ == "__main__":
    sys.exit(main())
