"""Chromium's page as desktop elements. Chromium exports its tree only while
the session's accessibility switch is on (scripts/desktop and the package's
start-up turn it on) or when its own environment says so, and the page's
part only with renderer accessibility forced."""
import os
import shutil
import signal
import subprocess
import uuid

import pytest

from conftest import PROGRAM_START, accessibility_switch
from qvrpa import uiautomation as uia
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}

PAGE = """<!DOCTYPE html>
<html><head><title>%s</title></head><body>
<a href="#done" onclick="document.title = 'clicked %s'">a link</a>
<input aria-label="field" value="old">
<input aria-label="fixed" value="kept" readonly>
<textarea aria-label="notes">x</textarea>
<label><input type="checkbox" onchange="heard('agree', this.checked)"> Agree</label>
<label><input type="radio" name="r" onchange="heard('r', 'X')"> X</label>
<label><input type="radio" name="r" onchange="heard('r', 'Y')"> Y</label>
<label>City <select onchange="heard('city', this.value)">
<option>Berlin</option><option>Paris</option><option>Rome</option></select></label>
<script>
// What the page's controls told it last, in its title: the desktop sees the page change, not its tree.
const base = document.title, told = {};
function heard(what, v) {
  told[what] = v;
  document.title = base + " |" + Object.keys(told).sort().map(k => " " + k + "=" + told[k]).join("");
}
</script>
</body></html>
"""


def browser_line(folder):
    """A page of its own and the command line that shows it in a fresh profile."""
    title = "page " + uuid.uuid4().hex[:8]
    page = os.path.join(folder, "page.html")
    with open(page, "w") as f:
        f.write(PAGE % (title, title))
    line = [shutil.which("chromium"), "--user-data-dir=" + os.path.join(folder, "profile"), "--no-first-run",
            "--disable-background-networking", "--window-size=800,600"]
    if os.geteuid() == 0:
        line.append("--no-sandbox")
    return title, line, "file://" + page


def end_browser(pid):
    """Ends the browser's process group (it started one of its own)."""
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    title, line, url = browser_line(str(tmp_path_factory.mktemp("browser")))
    process = subprocess.Popen(line + ["--force-renderer-accessibility", url], start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = uia.WindowControl(searchDepth=1, SubName=title)
    document = window.DocumentControl(Name=title)
    try:
        assert document.Exists(PROGRAM_START), "the page is not on the accessibility bus"
        yield window
    finally:
        end_browser(process.pid)
        process.wait()


def test_links_and_rectangles_of_the_page(qv, page):
    link = page.HyperlinkControl(Name="a link")
    rect = qv.WinElement.GetRect(link, relativeType="screen", **QUICK)
    assert rect["width"] > 0 and rect["height"] > 0
    qv.WinMouse.Action(link, **QUICK)
    assert wait_until(lambda: page.Name.startswith("clicked "))


def test_text_fields_take_values_by_typing(qv, page):
    WinElement = qv.WinElement
    field = page.EditControl(Name="field")
    # Text but no EditableText: not read-only for all that.
    assert field.GetValuePattern().IsReadOnly is False
    WinElement.SetValue(field, "new 文字", checkResultMethod="value", **QUICK)
    assert WinElement.GetValue(field, "value", **QUICK) == "new 文字"
    WinElement.SetValue(field, "", **QUICK)
    assert wait_until(lambda: WinElement.GetValue(field, "value", **QUICK) == "")
    notes = page.EditControl(Name="notes")
    WinElement.SetValue(notes, "one\ntwo", checkResultMethod="value", **QUICK)
    # An Enter would submit a single-line field's form.
    with pytest.raises(ValueError, match="line break"):
        WinElement.SetValue(field, "one\ntwo", **QUICK)
    fixed = page.EditControl(Name="fixed")
    assert fixed.GetValuePattern().IsReadOnly is True
    with pytest.raises(TypeError, match="read-only"):
        WinElement.SetValue(fixed, "changed", **QUICK)
    assert WinElement.GetValue(fixed, "value", **QUICK) == "kept"


def test_typed_text_shows_in_the_page_when_the_call_returns(qv, page):
    """The page's renderer takes the keys after the browser's window has read them."""
    notes = page.EditControl(Name="notes")
    for text in ["one\ntwo", "x", ""]:
        notes.GetValuePattern().SetValue(text, waitTime=0)
        assert notes.GetValuePattern().Value == text
    qv.WinKeyboard.InputText(notes, "typed", inputInterval=0, simulateType="simulate", validate=True, **QUICK)


def test_an_enhanced_start_exports_the_page_with_the_switch_off(qv, tmp_path):
    title, line, url = browser_line(str(tmp_path))
    pid = None
    try:
        accessibility_switch(False)
        pid = qv.App.Run(" ".join(line + [url]), mode=1)
        assert uia.WindowControl(searchDepth=1, SubName=title).DocumentControl(Name=title).Exists(30)
    finally:
        accessibility_switch(True)
        if pid is not None:
            end_browser(pid)


@pytest.mark.parametrize("mode", ["message", "simulate"])
def test_a_page_field_takes_the_text_after_the_address_bar_took_the_focus(qv, page, mode):
    """The page leaves its field FOCUSED when Ctrl+L gives the address bar the keyboard."""
    field = page.EditControl(Name="field")
    address = page.EditControl(Name="Address and search bar")
    qv.WinElement.SetValue(field, "old", **QUICK)
    qv.WinKeyboard.Press("L", keyModifiers=["Ctrl"], simulateType="simulate", **QUICK)
    assert wait_until(lambda: uia.GetFocusedControl().Name == address.Name, 5), uia.GetFocusedControl()
    qv.WinKeyboard.InputText(field, "typed", simulateType=mode, **QUICK)
    assert wait_until(lambda: field.GetValuePattern().Value == "typed", 5), field.GetValuePattern().Value
    assert "page.html" in address.GetValuePattern().Value
    assert uia.GetFocusedControl().Name == "field"


def page_heard(page, what):
    """Whether the page's own change events told it `what` ("agree=true")."""
    return wait_until(lambda: " " + what in page.Name.split("|", 1)[-1], 5)


def test_check_boxes_and_radio_buttons_take_set_check(qv, page):
    """Chromium names the actions of these "check" and "uncheck", after what they do next."""
    WinElement = qv.WinElement
    agree = page.CheckBoxControl(Name="Agree")
    for on in (True, False, True):
        assert WinElement.SetCheck(agree, on, **QUICK) is True
        assert page_heard(page, "agree=" + str(on).lower()), page.Name
        assert WinElement.GetCheck(agree, **QUICK) is on
    x, y = page.RadioButtonControl(Name="X"), page.RadioButtonControl(Name="Y")
    for chosen, other in ((y, x), (x, y), (x, y)):
        assert WinElement.SetCheck(chosen, True, **QUICK) is True
        assert page_heard(page, "r=" + chosen.Name), page.Name
        assert [WinElement.GetCheck(c, **QUICK) for c in (chosen, other)] == [True, False]


def test_a_select_takes_and_tells_its_choice(qv, page):
    """A <select> shows its choice as an embedded object in its text; its list opens by its "open" action and an
    option is chosen by its "select" action."""
    WinElement = qv.WinElement
    city = page.ComboBoxControl(Name="City")
    # Not a list: the text of its choice, whatever the mode.
    assert [WinElement.GetSelect(city, mode, **QUICK) for mode in ("text", "index")] == ["Berlin"] * 2
    for option, mode, text in (("Rome", "text", "Rome"), (1, "index", "Paris"), (0, "index", "Berlin")):
        WinElement.SetSelect(city, option, mode, **QUICK)
        assert page_heard(page, "city=" + text), page.Name
        assert [WinElement.GetSelect(city, m, **QUICK) for m in ("text", "index")] == [text] * 2
        assert WinElement.GetValue(city, "value", **QUICK) == text
        # The list the call opened is closed again.
        assert wait_until(lambda: city.GetExpandCollapsePattern().ExpandCollapseState == 0, 5)
