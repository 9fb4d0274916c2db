"""Chromium under GNOME's window manager draws its own title bar, and keeps a
shadow around its frame inside its X window, thinner above than below; its
pages see that window's outer size. A press at an element of a page that no
real pointer event has reached yet lands on the point asked for."""
import os
import sys

import pytest

from qvrpa import uiautomation as uia

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import running_browser  # noqa: E402
from window_manager_helpers import mutter  # noqa: E402

QUICK = {"delayBefore": 0, "delayAfter": 0}


@pytest.fixture(scope="module")
def browser(qv, tmp_path_factory):
    import qvrpa.qvworker._web as web
    manager = mutter()
    try:
        with running_browser(web, str(tmp_path_factory.mktemp("browser")), "interact.html") as (server, _, _):
            yield web, server.url
    finally:
        manager.close()


@pytest.mark.parametrize("position, offset, point", [
    ("center", (0, 0), (100, 50)),
    ("topLeft", (3, 4), (3, 4)),
    ("bottomRight", (-1, -1), (200, 100)),
])
def test_the_first_press_on_a_page_lands_where_asked(browser, position, offset, point):
    web, url = browser
    W = web.Web
    shadow = web._engine.web.browser_window_shadow(web._browser_hwnd())
    assert shadow[2] != shadow[3], "the browser's shadow is as thick above as below: %s" % (shadow,)
    # Off the browser's window: the page that comes gets no pointer event.
    uia.MoveTo(1900, 1060, moveSpeed=0, waitTime=0)
    assert W.GoURL(url + "interact.html", **QUICK) is True
    W.Click("#pad", cursorPosition=position, cursorOffsetX=offset[0], cursorOffsetY=offset[1], **QUICK)
    presses = [e for e in W.RunJS("window.log.splice(0)", **QUICK) if e["type"] == "mousedown"]
    assert [(e["id"], e["x"], e["y"]) for e in presses] == [("pad",) + point]
