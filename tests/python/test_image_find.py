"""Image.Exists and Image.FindPic on the picture app: exact and noisy templates,
several and overlapping appearances, parts of the element, covered windows and
areas that leave the screen."""
import numpy as np
import pytest

from image_helpers import (SPRITE_H, SPRITE_W, canvas_pixels, picture_app, save_png, settles,  # noqa: F401
                           sprite_pixels)

THREE = [(300, 100), (100, 100), (50, 150)]


@pytest.fixture
def sprite_png(tmp_path):
    return save_png(tmp_path / "sprite.png", sprite_pixels())


@pytest.fixture
def three(picture_app):
    return picture_app(sprites=THREE)


def at(app, x, y):
    left, top = app.corner
    return {"x": left + x, "y": top + y}


@pytest.mark.parametrize("matchType", ["GrayMatch", "ColorMatch"])
def test_exists_finds_an_exact_copy_even_at_accuracy_one(qv, three, sprite_png, tmp_path, matchType):
    assert qv.Image.Exists(sprite_png, three.canvas, accuracy=1, matchType=matchType) is True
    assert qv.Image.Exists(sprite_png, three.target, accuracy=0.9, matchType=matchType) is True
    changed = sprite_pixels()
    changed[3, 4] = np.where(changed[3, 4] > 127, changed[3, 4] - 8, changed[3, 4] + 8)
    one_off = save_png(tmp_path / "one_off.png", changed)
    assert qv.Image.Exists(one_off, three.canvas, accuracy=1, matchType=matchType) is False
    assert qv.Image.Exists(one_off, three.canvas, accuracy=0.99, matchType=matchType) is True
    other = save_png(tmp_path / "other.png", canvas_pixels()[0:48, 600:640])
    assert qv.Image.Exists(other, three.canvas, rect={"x": 0, "y": 200, "width": 640, "height": 160},
                           matchType=matchType) is False


def test_findpic_lists_every_appearance_top_to_bottom_then_left_to_right(qv, three, sprite_png):
    expected = [at(three, 100, 100), at(three, 300, 100), at(three, 50, 150)]
    found = qv.Image.FindPic(sprite_png, three.canvas, returnPosition="topLeft", accuracy=1)
    assert found == expected
    assert all(type(p["x"]) is int and list(p) == ["x", "y"] for p in found)
    assert qv.Image.FindPic(sprite_png, three.canvas, returnPosition="topLeft", iSerialNo=-1) == expected
    assert qv.Image.FindPic(sprite_png, three.canvas, returnPosition="topLeft", iSerialNo=1) == expected[0]
    assert qv.Image.FindPic(sprite_png, three.canvas, returnPosition="topLeft", iSerialNo=3) == expected[2]
    assert qv.Image.FindPic(sprite_png, three.canvas, returnPosition="topLeft", iSerialNo=4) is None


@pytest.mark.parametrize("position,dx,dy", [
    ("center", SPRITE_W // 2, SPRITE_H // 2), ("topLeft", 0, 0), ("topRight", SPRITE_W, 0),
    ("bottomLeft", 0, SPRITE_H), ("bottomRight", SPRITE_W, SPRITE_H)])
def test_findpic_anchor_points(qv, three, sprite_png, position, dx, dy):
    found = qv.Image.FindPic(sprite_png, three.canvas, iSerialNo=1, returnPosition=position,
                             matchType="ColorMatch")
    assert found == at(three, 100 + dx, 100 + dy)


def test_findpic_in_a_part_of_the_element(qv, three, sprite_png):
    rect = {"x": 280, "y": 80, "width": 100, "height": 100}
    assert qv.Image.FindPic(sprite_png, three.canvas, rect=rect, returnPosition="topLeft") == [at(three, 300, 100)]
    # A part smaller than the template, in either direction: no match, no error.
    for small in ({"x": 300, "y": 100, "width": 47, "height": 48}, {"x": 300, "y": 100, "width": 48, "height": 47}):
        assert qv.Image.FindPic(sprite_png, three.canvas, rect=small) is None
        assert qv.Image.Exists(sprite_png, three.canvas, rect=small) is False
    exact = {"x": 300, "y": 100, "width": 48, "height": 48}
    assert qv.Image.FindPic(sprite_png, three.canvas, rect=exact, iSerialNo=1, returnPosition="topLeft") == \
        at(three, 300, 100)


def test_noisy_templates_match_below_one(qv, three, tmp_path):
    rng = np.random.default_rng(3)
    noisy = np.clip(sprite_pixels().astype(int) + rng.integers(-12, 13, (SPRITE_H, SPRITE_W, 3)), 0, 255)
    path = save_png(tmp_path / "noisy.png", noisy.astype(np.uint8))
    assert qv.Image.FindPic(path, three.canvas, accuracy=0.9, iSerialNo=2, returnPosition="topLeft") == \
        at(three, 300, 100)
    assert qv.Image.FindPic(path, three.canvas, accuracy=1) is None


@pytest.mark.parametrize("sprites,expected", [
    ([(100, 100), (120, 110)], [(120, 110)]),                 # the later one covers part of the first
    ([(100, 100), (100 + SPRITE_W, 100)], [(100, 100), (148, 100)]),  # touching: both
    ([(100, 100), (100, 100 + SPRITE_H - 1)], [(100, 147)]),  # one row shared
])
def test_overlapping_appearances(qv, picture_app, sprite_png, sprites, expected):
    app = picture_app(sprites=sprites)
    found = qv.Image.FindPic(sprite_png, app.canvas, accuracy=0.8, returnPosition="topLeft")
    assert found == [at(app, x, y) for x, y in expected]


def test_covered_windows_are_searched_in_the_background(qv, three, sprite_png, sample_app):
    sample_app(x=100, y=100)  # covers the three sprites
    options = dict(setForeground=False, returnPosition="topLeft", accuracy=1)
    # On the screen the covering window hides them all.
    assert settles(lambda: qv.Image.FindPic(sprite_png, three.canvas, backgroundPic=False, **options) is None)
    assert qv.Image.FindPic(sprite_png, three.canvas, backgroundPic=True, **options) == \
        [at(three, 100, 100), at(three, 300, 100), at(three, 50, 150)]
    assert qv.Image.Exists(sprite_png, three.canvas, rect={"x": 40, "y": 90, "width": 120, "height": 120},
                           setForeground=False, backgroundPic=True, accuracy=1) is True


def test_areas_that_leave_the_screen(qv, picture_app, sprite_png):
    app = picture_app(sprites=[(10, 10), (560, 10)], x=1400, y=700)
    left, top = app.corner
    # Past the right edge of the screen the area reads black; the coordinates hold.
    right = {"x": 500, "y": 0, "width": 2000, "height": 100}
    assert qv.Image.FindPic(sprite_png, app.canvas, rect=right, returnPosition="topLeft") == [at(app, 560, 10)]
    # So do they in a part reaching above and left of the screen.
    rect = {"x": -left - 30, "y": -top - 30, "width": left + 100, "height": top + 100}
    assert qv.Image.FindPic(sprite_png, app.canvas, rect=rect, returnPosition="topLeft") == [at(app, 10, 10)]
    # A part wholly off the screen shows nothing.
    away = {"x": 3000, "y": 0, "width": 100, "height": 100}
    assert qv.Image.FindPic(sprite_png, app.canvas, rect=away) is None


BLOCK = (200, 100, 64, 40)  # canvas pixels of a red block
ONE_COLOUR = {"red": (0, 0, 255), "black": (0, 0, 0), "white": (255, 255, 255), "green": (0, 255, 0),
              "gray": (0x37, 0x3b, 0x3c)}


@pytest.mark.parametrize("matchType", ["GrayMatch", "ColorMatch"])
def test_a_template_of_one_colour_shows_only_where_a_block_of_it_is(qv, picture_app, tmp_path, matchType):
    app = picture_app(blocks=[BLOCK + ("ff0000",)])
    templates = {name: save_png(tmp_path / (name + ".png"), np.full((20, 20, 3), bgr, np.uint8))
                 for name, bgr in ONE_COLOUR.items()}
    # Searched in the whole window, as well as in the canvas: the colours that
    # it does not show are found nowhere, at the lowest accuracy too.
    for name in ("black", "white", "green", "gray"):
        for target in (app.window, app.canvas):
            assert qv.Image.Exists(templates[name], target, accuracy=0.5, matchType=matchType) is False, name
            assert qv.Image.FindPic(templates[name], target, accuracy=0.5, matchType=matchType) is None, name
        with pytest.raises(LookupError):
            qv.Image.Click(templates[name], app.window, matchType=matchType, delayBefore=0, delayAfter=0)
    # Red is found in its block, one point per template-sized piece of it.
    tiles = [at(app, BLOCK[0] + x, BLOCK[1] + y) for y in (0, 20) for x in (0, 20, 40)]
    for accuracy in (0.9, 1):
        assert qv.Image.Exists(templates["red"], app.window, accuracy=accuracy, matchType=matchType) is True
        assert qv.Image.FindPic(templates["red"], app.window, accuracy=accuracy, returnPosition="topLeft",
                                matchType=matchType) == tiles
    # A template wider than the block is not in it at the usual accuracy.
    wide = save_png(tmp_path / "wide.png", np.full((20, 80, 3), ONE_COLOUR["red"], np.uint8))
    assert qv.Image.Exists(wide, app.window, matchType=matchType) is False
