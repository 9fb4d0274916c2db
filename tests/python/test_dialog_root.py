"""The dialogs' shared hidden root and the helpers every box uses: creation,
icon, centring, topmost set-up and the hover colours of buttons."""
import json
import re
import subprocess
import sys
import tkinter as tk

import pytest

from conftest import run_python
from form_app_helpers import wait_until


@pytest.fixture
def other(qv):
    return sys.modules["qvrpa.qvworker._other"]


@pytest.fixture
def fresh_colours(other):
    """Empty colour caches for the test, the process's own back afterwards."""
    saved = other.Dialog._system_button_face, other.Dialog._system_button_face_darken_color
    other.Dialog._system_button_face = other.Dialog._system_button_face_darken_color = None
    yield other
    other.Dialog._system_button_face, other.Dialog._system_button_face_darken_color = saved


@pytest.fixture
def window(other):
    top = tk.Toplevel(other._get_root_parent())
    yield top
    top.destroy()


def test_the_root_is_made_once_hidden_borderless_transparent_and_topmost(other):
    other.ensure_root()
    root = other.Dialog._root
    other.ensure_root()
    assert other.Dialog._root is root
    assert root.state() == "withdrawn"
    assert root.overrideredirect() is True
    # The first root of the process: what tkinter makes without a master belongs to it.
    assert tk.BooleanVar()._root is root


ICON_CASES = r"""
import json, sys, io, contextlib, tkinter
from Xlib import display
import qvrpa.qvworker
other = sys.modules['qvrpa.qvworker._other']
Dialog = other.Dialog
logo = Dialog._icon_base64
view = display.Display()

def icon_size_of_a_new_window():
    top = tkinter.Toplevel(Dialog._root)
    top.update()
    wrapper = view.create_resource_object("window", top.winfo_id()).query_tree().parent
    icon = wrapper.get_full_property(view.intern_atom("_NET_WM_ICON"), 0)
    top.destroy()
    return None if icon is None else list(icon.value[:2])

facts = {}
for name, icon in (("none", None), ("empty", b""), ("logo", logo)):
    Dialog._root.destroy()
    Dialog._icon_base64, Dialog._icon_image = icon, None
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        answer = other.ensure_root()
    image = Dialog._icon_image
    facts[name] = {"printed": out.getvalue(), "answer": answer, "hidden": Dialog._root.state(),
                   "image": None if image is None else [image.width(), image.height()],
                   "icon": icon_size_of_a_new_window()}
Dialog._root.destroy()
Dialog._root = None
root = other._get_root_parent()
facts["parent"] = {"same": root is Dialog._root, "geometry": root.geometry(), "hidden": root.state(),
                   "screen": [root.winfo_screenwidth(), root.winfo_screenheight()]}
print(json.dumps(facts))
"""


def test_a_new_root_takes_the_icon_when_there_is_one(tmp_path):
    done = run_python(ICON_CASES, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    facts = json.loads(done.stdout.strip().splitlines()[-1])
    for name in ("none", "empty"):
        # Tk keeps a default icon for the display once one was set: only the image tells.
        del facts[name]["icon"]
        assert facts[name] == {"printed": "", "answer": None, "hidden": "withdrawn", "image": None}, name
    # The default icon of every later window.
    assert facts["logo"] == {"printed": "", "answer": None, "hidden": "withdrawn", "image": [64, 64],
                             "icon": [64, 64]}
    # Made on the spot when missing, its corner put at the screen's centre.
    width, height = facts["parent"]["screen"]
    assert facts["parent"]["same"] is True and facts["parent"]["hidden"] == "withdrawn"
    assert facts["parent"]["geometry"].endswith("+%d+%d" % (width // 2, height // 2))


@pytest.mark.parametrize("content_width, height, min_width", [(250, 120, 300), (301, 80, 300), (100, 60, 2100)])
def test_center_window(window, other, content_width, height, min_width):
    tk.Frame(window, width=content_width, height=height).pack()
    asked = []
    real = window.geometry

    def recording(text=None):
        asked.append(text)
        return real(text)

    window.geometry = recording
    if min_width == 300:
        other._center_window(window)
    else:
        other._center_window(window, min_width)
    width = max(content_width, min_width)
    x = window.winfo_screenwidth() // 2 - width // 2
    y = window.winfo_screenheight() // 2 - height // 2
    # Wider than the screen: the minus sign follows the plus.
    assert asked == ["%dx%d+%s%d+%d" % (width, height, "-" if x < 0 else "", abs(x), y)]
    if x >= 0:
        window.update_idletasks()
        assert window.winfo_width() == width


def test_setup_top_window_makes_it_topmost_and_fixed(window, other):
    other._setup_top_window(window)
    window.update()
    assert int(window.attributes("-topmost")) == 1
    assert window.resizable() == (False, False)


@pytest.mark.parametrize("colour, darker", [
    ("4a90e2", "#3e7ac0"), ("##F0F0F0", "#cccccc"), ("#ffffff", "#d8d8d8"), ("#010101", "#000000"),
])
def test_darken_color(fresh_colours, colour, darker):
    assert fresh_colours._darken_color(colour) == darker
    # Computed once: any later argument gets the first answer.
    assert fresh_colours._darken_color("not a colour", 0.1) == darker


@pytest.mark.parametrize("colour, text", [
    ("#fff", "颜色必须为 6 位十六进制格式（如 #4a90e2）"),
    ("#gg0000", "invalid literal for int() with base 16: 'gg'"),
])
def test_darken_color_refuses_what_is_no_colour(fresh_colours, colour, text):
    with pytest.raises(ValueError) as error:
        fresh_colours._darken_color(colour)
    assert str(error.value) == text
    assert fresh_colours.Dialog._system_button_face_darken_color is None


def test_the_button_face_is_read_once(fresh_colours):
    other = fresh_colours
    face = other._get_system_button_face()
    assert re.fullmatch("#[0-9a-f]{6}", face)
    assert face == "#%02x%02x%02x" % tuple(c >> 8 for c in other.Dialog._root.winfo_rgb(tk.Button().cget("bg")))
    root = other.Dialog._root
    root.option_add("*Button.background", "#123456")
    try:
        assert other._get_system_button_face() == face
    finally:
        root.option_clear()


def test_hover_darkens_a_button_while_the_pointer_is_over_it(window, fresh_colours):
    other = fresh_colours
    buttons = [tk.Button(window, text="button %d" % n) for n in range(2)]
    untouched = buttons[0].cget("bg")
    for button in buttons:
        button.pack()
        other._set_hover_effect(button)
    assert buttons[0].cget("bg") == untouched
    face = other._get_system_button_face()
    hover = other._darken_color(face)
    assert hover != face
    window.update()
    for button in buttons:
        for _ in range(2):
            button.event_generate("<Enter>")
            assert button.cget("bg") == hover
            button.event_generate("<Leave>")
            assert button.cget("bg") == face
    # The real pointer, moved over the first button and away; the window
    # manager may still be placing the window, so the way there is taken anew.
    button = buttons[0]

    def pointer_at(where, colour):
        x, y = where()
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        window.update()
        return button.cget("bg") == colour

    on_button = lambda: (button.winfo_rootx() + 5, button.winfo_rooty() + 5)
    away = lambda: (5, 5)
    for where, colour in ((away, face), (on_button, hover), (away, face), (on_button, hover)):
        assert wait_until(lambda: pointer_at(where, colour), 5), colour
