"""Template files: decoding in gray and colour, and the cache that reads a file
again only when it changed."""
import importlib
import os

import numpy as np
import pytest

from image_helpers import save_png, sprite_pixels


@pytest.fixture(scope="module")
def other(qv):
    return importlib.import_module("qvrpa.qvworker._other")


def test_templates_decode_in_gray_or_colour(other, tmp_path):
    sprite = sprite_pixels()
    path = save_png(tmp_path / "图片 模板.png", sprite)
    colour = other._LoadTemplate(path, "ColorMatch")
    assert colour.dtype == np.uint8 and np.array_equal(colour, sprite)
    gray = other._LoadTemplate(path, "GrayMatch")
    assert gray.shape == sprite.shape[:2]
    # Any other match type decodes in colour.
    assert other._LoadTemplate(path, "Other").shape == sprite.shape


def test_the_cache_gives_the_same_object_until_the_file_changes(other, tmp_path):
    path = save_png(tmp_path / "t.png", sprite_pixels())
    gray = other._GetTemplate(path, "GrayMatch")
    colour = other._GetTemplate(path, "ColorMatch")
    assert gray.ndim == 2 and colour.ndim == 3
    assert other._GetTemplate(path, "GrayMatch") is gray
    assert other._GetTemplate(path, "ColorMatch") is colour

    # Another spelling of the path is another entry.
    relative = os.path.relpath(path)
    assert other._GetTemplate(relative, "GrayMatch") is not gray

    # New content of another size, with the old time put back: read again.
    stamp = os.stat(path)
    save_png(path, sprite_pixels()[:20, :30])
    os.utime(path, ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
    assert other._GetTemplate(path, "GrayMatch").shape == (20, 30)

    # An older time alone reads it again too.
    again = other._GetTemplate(path, "GrayMatch")
    os.utime(path, ns=(stamp.st_atime_ns, stamp.st_mtime_ns - 10**9))
    assert other._GetTemplate(path, "GrayMatch") is not again


def test_a_file_that_is_no_picture_gives_none_until_it_is_replaced(other, tmp_path):
    path = tmp_path / "broken.png"
    path.write_bytes(b"no picture here")
    assert other._GetTemplate(str(path), "GrayMatch") is None
    assert other._GetTemplate(str(path), "GrayMatch") is None
    save_png(path, sprite_pixels())
    os.utime(path, ns=(1, 10**18))
    assert other._GetTemplate(str(path), "GrayMatch").shape == (48, 48)


def test_missing_and_unreadable_files_raise(other, tmp_path):
    path = save_png(tmp_path / "gone.png", sprite_pixels())
    other._GetTemplate(path, "GrayMatch")
    os.remove(path)
    with pytest.raises(FileNotFoundError):
        other._GetTemplate(path, "GrayMatch")
    with pytest.raises(IsADirectoryError):
        other._GetTemplate(str(tmp_path), "GrayMatch")
    assert (str(tmp_path), "GrayMatch") not in other._template_cache
