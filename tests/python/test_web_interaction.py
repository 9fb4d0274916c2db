"""Clicks, hovers and typing in Chromium with our extension, checked through
the page's own record of the events it received: real input at the
element's screen point ("simulate"), refused where another window covers it,
and events raised inside the page ("api"). One browser for the whole module."""
import os
import sys

import pytest

from qvrpa import uiautomation as uia

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from form_app_helpers import wait_until, xview  # noqa: E402,F401
from web_fixtures import running_browser  # noqa: E402

DEEP = "[{'css': '#frame'}, {'css': '#inner'}, {'css': '#deep'}]"
DEEP_FIELD = "[{'css': '#frame'}, {'css': '#inner'}, {'css': '#deepfield'}]"
QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def browser(qv, tmp_path_factory):
    import qvrpa.qvworker._web as web
    with running_browser(web, str(tmp_path_factory.mktemp("browser")), "interact.html") as (server, _, _):
        class Browser:
            Web = web.Web
            module = web
            url = server.url
        yield Browser


@pytest.fixture
def page(browser):
    """The page afresh, its event record empty."""
    W = browser.Web
    assert W.GoURL(browser.url + "interact.html", delayBefore=0, delayAfter=0) is True
    W.WaitElement(DEEP, delayTime=10000, **QUICK)
    return browser


def js(W, script):
    return W.RunJS(script, **QUICK)


def events(W, *types):
    """The page's record since the last call, of the given event types."""
    got = js(W, "window.log.splice(0)")
    return [e for e in got if e["type"] in types]


def element_id(W, selector):
    return W.GetQvElementId(selector, **QUICK)


BUTTONS = {"left": 0, "middle": 1, "right": 2}


@pytest.mark.parametrize("mode", ["simulate", "api"])
def test_clicks_land_on_the_point_asked_for(page, mode):
    W = page.Web
    trusted = mode == "simulate"
    events(W)
    # (button, clickType, cursorPosition, offsets, the point inside the 201 x 101 pad)
    cases = [
        ("left", "click", "center", (0, 0), (100, 50)),
        ("right", "click", "topLeft", (3, 4), (3, 4)),
        ("middle", "click", "bottomRight", (-1, -1), (200, 100)),
        ("left", "click", "topRight", (-5, 10), (196, 10)),
        ("left", "click", "bottomLeft", (7, -2), (7, 99)),
    ]
    for button, click_type, position, (dx, dy), (x, y) in cases:
        uid = W.Click("#pad", button=button, clickType=click_type, cursorPosition=position, cursorOffsetX=dx,
                      cursorOffsetY=dy, simulateType=mode, **QUICK)
        assert uid == element_id(W, "#pad")
        got = events(W, "mousedown", "mouseup", "click", "auxclick", "contextmenu")
        presses = [e for e in got if e["type"] in ("mousedown", "mouseup")]
        assert [e["type"] for e in presses] == ["mousedown", "mouseup"], (button, got)
        for e in got:
            assert (e["id"], e["button"], e["trusted"]) == ("pad", BUTTONS[button], trusted), (button, e)
            assert (e["x"], e["y"]) == (x, y), (button, position, e)
        kinds = {e["type"] for e in got}
        assert ("click" in kinds) == (button == "left")
        assert ("contextmenu" in kinds) == (button == "right")


@pytest.mark.parametrize("mode", ["simulate", "api"])
def test_double_clicks_presses_and_releases(page, mode):
    W = page.Web
    events(W)
    W.Click("#pad", clickType="dblclick", simulateType=mode, **QUICK)
    got = events(W, "mousedown", "mouseup", "click", "dblclick")
    assert [(e["type"], e["detail"]) for e in got] == [
        ("mousedown", 1), ("mouseup", 1), ("click", 1), ("mousedown", 2), ("mouseup", 2), ("click", 2),
        ("dblclick", 2)]
    # A press leaves the button down until a release, which may fall elsewhere.
    # Off the word that the double click selected: a press there and a move
    # with the button down drag it, and a drag ends with no mouseup.
    js(W, "getSelection().removeAllRanges()")
    W.Click("#pad", clickType="down", simulateType=mode, **QUICK)
    assert [e["type"] for e in events(W, "mousedown", "mouseup", "click")] == ["mousedown"]
    W.Click("#pad", clickType="up", cursorPosition="topLeft", cursorOffsetX=2, cursorOffsetY=2,
            simulateType=mode, **QUICK)
    got = events(W, "mousedown", "mouseup")
    assert [(e["type"], e["x"], e["y"]) for e in got] == [("mouseup", 2, 2)]


def test_modifier_keys_are_held_for_the_click_and_then_released(page):
    W = page.Web
    events(W)
    W.Click("#pad", keyModifiers=["Shift", "Ctrl"], **QUICK)
    (click,) = events(W, "click")
    assert (click["shift"], click["ctrl"], click["alt"]) == (True, True, False)
    W.Click("#pad", **QUICK)
    (click,) = events(W, "click")
    assert (click["shift"], click["ctrl"]) == (False, False)
    # A failure while the keys are down still lets them go.
    with pytest.raises(TypeError):
        W._simulateClick("left", "click", "100", 100, ["Shift"], False)
    W.Click("#pad", **QUICK)
    (click,) = events(W, "click")
    assert click["shift"] is False
    # In the page every modifier is a flag of the events; nothing is pressed.
    W.Click("#pad", keyModifiers=["Alt", "Ctrl", "Shift", "Win"], simulateType="api", **QUICK)
    (click,) = events(W, "click")
    assert (click["alt"], click["ctrl"], click["shift"], click["meta"]) == (True, True, True, True)


def test_elements_below_the_fold_and_in_frames(page):
    W = page.Web
    assert js(W, "scrollY") == 0
    for mode in ["simulate", "api"]:
        js(W, "scrollTo(0, 0)")
        events(W)
        assert W.Click("#far", simulateType=mode, **QUICK) == element_id(W, "#far")
        assert js(W, "scrollY") > 1000
        (click,) = events(W, "click")
        assert (click["id"], click["x"], click["y"], click["trusted"]) == ("far", 75, 20, mode == "simulate")
        js(W, "scrollTo(0, 0)")
        W.Click(DEEP, moveSmoothly=True, simulateType=mode, **QUICK)
        (click,) = events(W, "click")
        assert (click["id"], click["x"], click["y"], click["trusted"]) == ("deep", 50, 15, mode == "simulate")
    # The same rectangle as the page itself sees, from the frames' corners.
    js(W, "scrollTo(0, 0)")
    assert W.GetRect(DEEP, relative="root", **QUICK) == {"x": 75, "y": 390, "width": 100, "height": 30}


def test_similar_and_late_elements(page):
    W = page.Web
    events(W)
    for target, kwargs, want in [(".tab", {"index": 2}, "t2"), ({"selector": ".tab", "txt": "three"}, {}, "t3"),
                                 ("[{'css': '#tabs'}, {'css': 'span'}]", {}, "t1")]:
        for mode in ["simulate", "api"]:
            assert W.Click(target, simulateType=mode, **kwargs, **QUICK) == element_id(W, "#" + want)
            assert [e["id"] for e in events(W, "click")] == [want], (target, mode)
    js(W, "setTimeout(() => { const b = document.createElement('button'); b.id = 'late'; b.textContent = 'late';"
          " b.style = 'position: absolute; left: 700px; top: 100px'; document.body.appendChild(b); }, 600)")
    assert W.Click("#late", delayTime=10000, **QUICK) == element_id(W, "#late")
    assert [e["id"] for e in events(W, "click")] == ["late"]


def test_hover(page):
    W = page.Web
    events(W)
    assert W.Hover("#hover", moveSmoothly=True, **QUICK) == element_id(W, "#hover")
    assert js(W, "document.getElementById('hover').matches(':hover')") is True
    moves = events(W, "mousemove", "mousedown", "click")
    assert moves and all(e["type"] == "mousemove" and e["trusted"] for e in moves)
    assert (moves[-1]["id"], moves[-1]["x"], moves[-1]["y"]) == ("hover", 60, 30)
    W.Hover("#pad", cursorPosition="topLeft", cursorOffsetX=1, cursorOffsetY=1, **QUICK)
    assert js(W, "document.getElementById('hover').matches(':hover')") is False
    assert (events(W, "mousemove")[-1]["x"], 1) == (1, 1)
    W.Hover("#hover", keyModifiers=["Ctrl"], simulateType="api", **QUICK)
    got = events(W, "mouseover", "mouseenter", "mousemove", "mousedown", "click")
    assert [e["type"] for e in got] == ["mouseover", "mouseenter", "mousemove"]
    assert all(e["id"] == "hover" and not e["trusted"] and e["ctrl"] for e in got)


def test_a_point_under_a_window_kept_above_the_browser_is_refused(page, sample_app):
    """Real input goes to the window X shows at the point; the page's own events still reach the page."""
    W = page.Web
    rect = W.GetRect("#pad", **QUICK)
    cover = sample_app(x=rect["x"] + 60, y=rect["y"] + 20)
    uia.WindowControl(searchDepth=1, Name=cover.title).SetTopmost(True, waitTime=0)
    # The pointer rests where the test before left it, on the pad, and a window coming over the page makes
    # Chromium tell a move at it, late on a loaded desktop: the pointer goes off the page, and the record
    # starts once the page has told nothing for a while.
    uia.MoveTo(5, 5, waitTime=0)
    assert wait_until(lambda: not wait_until(lambda: events(W, "mousemove", "mousedown", "mouseup", "click"), 1),
                      30), "the page went on telling pointer events"
    for call in (W.Click, W.Hover):
        with pytest.raises(ValueError, match='is covered by the window "%s"' % cover.title):
            call("#pad", **QUICK)
    assert events(W, "mousedown", "mouseup", "click", "mousemove") == []
    W.Click("#pad", simulateType="api", **QUICK)
    assert [e["type"] for e in events(W, "click")] == ["click"]


def test_the_list_of_a_fields_earlier_entries_closes_before_the_next_field_is_pressed(browser, xview):
    """Chromium lists the entries once submitted in a field below it while it is typed into; the list covers
    the next field, where a press would pick an entry. The first field's blur closes it, as a click elsewhere
    does; what does not close still refuses the press."""
    W = browser.Web
    W.GoURL(browser.url + "entries.html", **QUICK)
    W.InputText("#first", content="earlier entry", **QUICK)
    W.Click("#send", **QUICK)
    assert W.GoURL(browser.url + "entries.html", **QUICK) is True
    W.InputText("#first", content="earl", **QUICK)
    second = W.GetRect("#second", relative="screen", **QUICK)
    pid = xview.pid_of(browser.module._browser_hwnd())
    assert wait_until(lambda: any(overlap(second, popup) for popup in xview.popup_rects(pid))), \
        "no list of earlier entries over the next field"
    W.InputText("#second", content="next", **QUICK)
    assert (value(W, "#first"), value(W, "#second")) == ("earl", "next")
    assert js(W, "window.log") == ["blur first"]


def overlap(rect, other):
    left, top, width, height = other
    return (rect["x"] < left + width and left < rect["x"] + rect["width"] and rect["y"] < top + height
            and top < rect["y"] + rect["height"])


def test_pointer_commands_fail_as_told(page):
    W = page.Web
    with pytest.raises(Exception, match="^wait element show timed out$"):
        W.Click("#nothing", delayTime=300, **QUICK)
    assert W.Hover("#nothing", delayTime=300, continueOnError=True, **QUICK) is None
    # No budget left for the scroll: the element is there, the wait for the end of the scroll is not.
    with pytest.raises(Exception, match="^Timed out and element is not visible$"):
        W.Click("#pad", delayTime=0, **QUICK)
    assert W.Click("#pad", delayTime=-5, continueOnError=True, **QUICK) is None
    events(W)
    assert W.Click("#pad", delayTime=0, checkElementShow=False, simulateType="api", **QUICK) == element_id(W, "#pad")
    assert [e["type"] for e in events(W, "click")] == ["click"]


def value(W, selector):
    return W.GetValue(selector, getMode="value", **QUICK)


@pytest.mark.parametrize("mode", ["simulate", "api"])
def test_typing(page, mode):
    W = page.Web
    uid = W.InputText("#name", content="张三 abc", simulateType=mode, validate=True, continueOnError=True, **QUICK)
    assert uid == element_id(W, "#name"), value(W, "#name")
    assert value(W, "#name") == "张三 abc"
    # Appended text is checked against the old text followed by the new.
    W.InputText("#name", content="ー漢字", clearOldText=False, validate=True, simulateType=mode, **QUICK)
    assert value(W, "#name") == "张三 abcー漢字"
    W.InputText("#secret", content="pa55 wörd!", simulateType=mode, **QUICK)
    assert value(W, "#secret") == "pa55 wörd!"
    W.InputText(DEEP_FIELD, content="in a frame", simulateType=mode, validate=True, **QUICK)
    # Without content only the old text is selected: it stays.
    W.InputText("#name", simulateType=mode, **QUICK)
    assert value(W, "#name") == "张三 abcー漢字"


def test_lines_enter_and_blur(page):
    W = page.Web
    lines = {"flag": "\n", "button": "Enter", "keyModifiers": ["Shift"]}
    W.InputText("#notes", content="\nfirst line\n第二行\n", moreLineActions=lines, validate=True, **QUICK)
    assert value(W, "#notes") == "first line\n第二行"
    events(W)
    W.InputText("#name", content="sent", endToDo="enter", **QUICK)
    assert events(W, "submit") == [{"type": "submit"}]
    W.InputText("#name", content="left", endToDo="blur", checkClickNum=0, **QUICK)
    assert js(W, "document.activeElement === document.body") is True
    with pytest.raises(ValueError, match="empty separator"):
        W.InputText("#notes", content="x", moreLineActions=dict(lines, flag=""), **QUICK)
    # A wrong key name shows only at the first line break, after the first line was typed.
    with pytest.raises(ValueError, match='"NoKey" is wrong'):
        W.InputText("#notes", content="one\ntwo", moreLineActions=dict(lines, button="NoKey"), **QUICK)
    assert value(W, "#notes") == "one"


def test_typing_fails_as_told(page):
    W = page.Web
    # The text does not take: the field is read-only.
    with pytest.raises(Exception, match="^Input text validate failed$"):
        W.InputText("#readonly", content="new", validate=True, **QUICK)
    assert value(W, "#readonly") == "fixed"
    assert W.InputText("#readonly", content="new", validate=True, continueOnError=True, **QUICK) is None
    # Nothing on the pad takes the keyboard focus.
    for mode in ["simulate", "api"]:
        with pytest.raises(Exception, match="^Before input text click failed$"):
            W.InputText("#pad", content="x", checkClickNum=2, simulateType=mode, **QUICK)
    assert W.InputText("#pad", content="", checkClickNum=0, **QUICK) == element_id(W, "#pad")


def test_points_are_whole_pixels(browser):
    W = browser.Web
    rect = {"x": 10, "y": 20, "width": 101, "height": 51}
    cases = [("center", rect, 0, 0, (60, 45)), ("bottomRight", dict(rect, width=100, height=50), -1, -1, (109, 69)),
             ("bottomRight", dict(rect, width=100, height=50), 0, 0, (110, 70)), ("topRight", rect, 5, -300, (116, -280)),
             ("center", {"x": 10.7, "y": 20.2, "width": 100.9, "height": 50.5}, 0, 0, (60, 45)),
             ("bottomLeft", {"x": 0.5, "y": 0.5, "width": 1.5, "height": 1.5}, 1, 1, (1, 2))]
    for position, r, dx, dy, want in cases:
        got = W._sureMouseRect(position, r, dx, dy)
        assert got == want and all(type(v) is int for v in got), (position, r)
