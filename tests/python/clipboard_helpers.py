"""Debian's xclip as the other program on the clipboard, and small picture
files made byte by byte (no imaging package needed)."""
import struct
import subprocess
import time
import zlib

XCLIP = "/usr/bin/xclip"


def xclip_read(target="UTF8_STRING"):
    """What another program gets when it asks the clipboard for `target`."""
    done = subprocess.run([XCLIP, "-selection", "clipboard", "-o", "-t", target], capture_output=True, timeout=60)
    return done.stdout if done.returncode == 0 else None


class XclipOwner:
    """xclip holding the clipboard with `data` as `target` until closed."""

    def __init__(self, data, target="UTF8_STRING"):
        self.process = subprocess.Popen([XCLIP, "-selection", "clipboard", "-i", "-verbose", "-t", target],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.process.stdin.write(data)
        self.process.stdin.close()
        for line in self.process.stdout:
            if line.startswith(b"Waiting for selection requests"):
                break
        # xclip says so before its request reaches the server; it owns the
        # clipboard once the offered targets are its own (ours include
        # TIMESTAMP, xclip's never do).
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            targets = xclip_read("TARGETS")
            if targets is not None and b"TIMESTAMP" not in targets:
                return
            time.sleep(0.02)
        self.close()
        raise RuntimeError("xclip did not take the clipboard")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def png_file(width, height, pixel, alpha=False):
    """A PNG of one colour; `pixel` is (r, g, b) or (r, g, b, a)."""
    row = b"\0" + bytes(pixel) * width
    raw = row * height

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def bmp_pixels(data):
    """(width, height, bits, rows top first as bytes) of an uncompressed bitmap file."""
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    stride = (width * bits + 31) // 32 * 4
    rows = [data[offset + r * stride:offset + r * stride + width * bits // 8] for r in range(abs(height))]
    return width, abs(height), bits, rows[::-1] if height > 0 else rows


def info_header(width, height, bits, compression=0, colours=0, size=40):
    """An information header of `size` bytes (40, 108 or 124); newer fields left 0."""
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, 2835, 2835, colours, 0)
    return head + b"\0" * (size - 40)
