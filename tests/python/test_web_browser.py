"""The Web commands against Chromium with our extension and native host, on
pages from a local server: one browser for the whole module."""
import json
import os
import struct
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import PAGES, HeldPage, assert_no_browser_runs, running_browser  # noqa: E402


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", head[16:24])


@pytest.fixture(scope="module")
def browser(qv, tmp_path_factory):
    import qvrpa.qvworker._web as web
    with running_browser(web, str(tmp_path_factory.mktemp("browser")), "a.html") as (server, profile, downloads):
        class Browser:
            Web = web.Web
            module = web
            url = server.url
            download_folder = downloads
        Browser.profile = profile
        yield Browser


def test_started_on_the_first_page(browser):
    W = browser.Web
    assert W.GetTitle() == "Page A"
    assert W.GetURL() == browser.url + "a.html"
    assert W.IsRunning() is True
    assert W.WaitPage(delayBefore=0) is True
    html = W.GetHTML()
    assert html.startswith("<!DOCTYPE html>")
    assert "<title>Page A</title>" in html and "中文" in html


def test_scripts_in_the_page(browser):
    W = browser.Web
    cases = [("1 + 2", 3), ("document.title", "Page A"), ("'中' + '文'", "中文"), ("[1, null, {a: 2.5}]", [1, None, {"a": 2.5}]),
             ("undefined", None), ("Promise.resolve(7)", 7), ("document.getElementById('second').className", "note")]
    for script, value in cases:
        assert W.RunJS(script, delayBefore=0, delayAfter=0) == value
    with pytest.raises(Exception, match="nope is not defined"):
        W.RunJS("nope()", delayBefore=0, delayAfter=0)
    W.RunJS("window.__later = 5", isSync=False, delayBefore=0, delayAfter=0)
    time.sleep(0.3)
    assert W.RunJS("window.__later", delayBefore=0, delayAfter=0) == 5


def test_the_page_script_is_handed_over_and_finds_elements(browser):
    W, web = browser.Web, browser.module
    W.GetHTML()  # its handshake carries the page script into the page
    assert W.RunJS("typeof qvrpa_qvChrome_findElement", delayBefore=0, delayAfter=0) == "function"
    uid = web._S2("[{'css': 'p'}]", None)
    assert uid and uid == web._S2("[ {'tag': 'p', 'id': 'first'} ]", None)
    assert web._S2("[{'css': '#nothing'}]", None) is None
    second = web._S2("[{'xpath': '//p[2]'}]", None)
    assert W.RunJS("qvrpa_qvChrome_element(%s).id" % json.dumps(second), delayBefore=0, delayAfter=0) == "second"


def test_scroll(browser):
    W = browser.Web
    assert W.SetScroll({"ScrollLeft": 30, "ScrollTop": 500}, smooth=False, waitTime=100, delayBefore=0) == {
        "ScrollLeft": 30, "ScrollTop": 500}
    assert W.GetScroll(delayBefore=0) == {"ScrollLeft": 30, "ScrollTop": 500}
    assert W.SetScroll({"ScrollLeft": 0, "ScrollTop": 0}, waitTime=1500, delayBefore=0) == {
        "ScrollLeft": 0, "ScrollTop": 0}


def test_screenshots(browser, tmp_path):
    W = browser.Web
    W.ScreenShot(str(tmp_path / "new" / "folder"), "page.png", delayAfter=0)
    width, height = png_size(tmp_path / "new" / "folder" / "page.png")
    assert width > 400 and height > 300
    W.ScreenShot(str(tmp_path), "part.png", rect={"x": 10, "y": 20, "width": 200, "height": 100}, delayAfter=0)
    assert png_size(tmp_path / "part.png") == (200, 100)
    W.ScreenShot(str(tmp_path), "page.JPG", delayAfter=0)
    with open(tmp_path / "page.JPG", "rb") as f:
        assert f.read(2) == b"\xff\xd8"
    (tmp_path / "keep.png").write_bytes(b"earlier")
    with pytest.raises(Exception):
        W.ScreenShot(str(tmp_path), "keep.png", rect={"x": 99999, "y": 0, "width": 5, "height": 5}, delayAfter=0)
    assert (tmp_path / "keep.png").read_bytes() == b"earlier"


def test_navigation(browser):
    W = browser.Web
    url = browser.url
    assert W.GoURL(url + "b.html", delayBefore=0) is True
    assert W.GetTitle() == "Page B"
    W.GoBack(delayBefore=0)
    assert W.GetTitle() == "Page A"
    W.GoForward(delayBefore=0)
    assert W.GetTitle() == "Page B"
    W.Refresh(passCache=True, delayBefore=0)
    assert W.GetTitle() == "Page B"
    # The server adds the folder's slash: the address still holds the one asked for.
    assert W.GoURL(url + "sub", delayBefore=0) is True
    assert W.GetURL() == url + "sub/"
    assert W.GoURL(url + "a.html", waitPage=False, delayBefore=0) is True
    assert W.WaitPage(delayBefore=0) is True
    assert W.Stop(delayBefore=0) is True


@pytest.mark.parametrize("command", ["GoURL", "CreateTab"])
def test_an_address_the_browser_refuses_shows_no_password(browser, command):
    W = browser.Web
    for url in ["http://user:pa/S3cr3t1@127.0.0.1:9/", "https://user:pa#S3cr3t2@127.0.0.1:9/",
                "http://user:S3cr3t3@127.0.0.1:99999/"]:
        with pytest.raises(Exception) as error:
            getattr(W, command)(url, delayTime=5000, delayBefore=0)
        assert "S3cr3t" not in str(error.value) and "user:******@127.0.0.1:9" in str(error.value), error.value
    assert W.GetTitle() == "Page A"


def test_a_loading_page_answers_at_once_and_stops_at_once(browser):
    W, web = browser.Web, browser.module
    page = HeldPage()
    try:
        assert W.GoURL(page.url, waitPage=False, delayBefore=0) is True
        assert page.requested.wait(10)
        # Requests that the page itself answers do so while it is still loading.
        for _ in range(50):
            if W.RunJS("document.title", delayBefore=0, delayAfter=0) == "Held":
                break
            time.sleep(0.1)
        assert W.RunJS("document.readyState", delayBefore=0, delayAfter=0) == "loading"
        with pytest.raises(web.TabStateError, match="^page loading$"):
            web._CheckCS(delayTime=0)
        web._S({"CS": web._page_script()})
        first = web._S({"cmd": "GetQvElementId", "params": "#first", "onlyvis": True, "index": None})
        assert first == W.RunJS("qvrpa_qvChrome_find('#first')[0]", delayBefore=0, delayAfter=0)
        assert W.WaitPage(delayTime=0, delayBefore=0) is False
        assert not page.dropped.is_set()
        assert W.Stop(delayBefore=0) is True
        assert page.dropped.wait(1)
        assert W.WaitPage(delayTime=5000, delayBefore=0) is True
        assert W.Exists("#first", delayBefore=0) == first
    finally:
        page.close()


def test_stop_ends_a_navigation_that_has_not_reached_its_page(browser):
    # The page's server holds its headers back: the tab still shows the page
    # before it (or, in a new tab, nothing yet).
    W, web = browser.Web, browser.module
    for start in ["GoURL", "CreateTab"]:
        page = HeldPage(head_delay=20)
        try:
            if start == "GoURL":
                assert W.GoURL(browser.url + "a.html", delayBefore=0) is True
                W.GoURL(page.url, waitPage=False, delayBefore=0)
            else:
                W.CreateTab(page.url, waitPage=False, delayBefore=0)
            assert page.requested.wait(10)
            assert W.WaitPage(delayTime=0, delayBefore=0) is False
            if start == "GoURL":
                assert W.RunJS("document.title", delayBefore=0, delayAfter=0) == "Page A"
            else:
                with pytest.raises(web.TabStateError, match="^page loading$"):
                    W.RunJS("1", delayBefore=0, delayAfter=0)
            assert W.Stop(delayBefore=0) is True, start
            assert page.dropped.wait(1), start
            assert W.WaitPage(delayTime=5000, delayBefore=0) is True
            if start == "GoURL":
                assert W.GetTitle() == "Page A"
            else:
                assert W.CloseTab(delayBefore=0) is True
        finally:
            page.close()


def test_tabs(browser):
    W = browser.Web
    url = browser.url
    assert W.CreateTab(url + "b.html", delayBefore=0) is True
    assert W.GetTitle() == "Page B"
    assert W.SwitchTab("Page A", delayBefore=0) is True
    assert W.GetTitle() == "Page A"
    assert W.SwitchTab("b.html", "url", delayBefore=0) is True
    assert W.GetTitle() == "Page B"
    assert W.SwitchTab("no such tab", delayBefore=0) is False
    assert W.SwitchTab("no such tab", "url", delayBefore=0) is False
    assert W.CloseTab(delayBefore=0) is True
    assert W.GetTitle() == "Page A"
    # The browser's last tab stays.
    assert W.CloseTab(delayBefore=0) is False


def test_downloads(browser):
    W = browser.Web
    assert W.GetDownloadPath(browser.profile) == browser.download_folder
    path = W.Download(browser.url + "data.bin", "copy.bin", checkDownloadResult=True, delayBefore=0)
    assert path == os.path.join(browser.download_folder, "copy.bin")
    with open(path, "rb") as got, open(os.path.join(PAGES, "data.bin"), "rb") as want:
        assert got.read() == want.read()
    second = W.Download(browser.url + "data.bin", "copy.bin", filenameConflictAction="uniquify", delayBefore=0)
    assert second != path and os.path.exists(second)
    with pytest.raises(ValueError, match="Check the download result error"):
        W.Download(browser.url + "data.bin", "copy.bin", filenameConflictAction="uniquify",
                   checkDownloadResult=True, delayBefore=0)


def test_window_state(browser):
    W, web = browser.Web, browser.module
    row = W._BROWSER_INFO["chromium"]
    window = web._getHwndByClassAndTitleFlag(row["win_class"], row["win_title"])
    assert window > 0
    for state in ["topmost", "untop", "activate"]:
        assert W.SetWindowState(state, delayBefore=0) is None
    W._BROWSER_INFO_KEY = "edge"
    try:
        with pytest.raises(Exception) as caught:
            W.SetWindowState("activate", delayBefore=0)
        assert str(caught.value) == "edge window not found"
    finally:
        W._BROWSER_INFO_KEY = "chromium"


def test_element_presence_and_waits(browser):
    W = browser.Web
    assert W.GoURL(browser.url + "elements.html", delayBefore=0) is True

    def element_id(selector):
        return W.RunJS("qvrpa_qvChrome_find(%s)[0]" % json.dumps(selector), delayBefore=0, delayAfter=0)
    first = W.GetQvElementId("#one", delayBefore=0)
    assert first == element_id("#one")
    cases = [
        (("p.item",), {}, "#one"),
        (("p.item",), {"index": 2}, "#two"),
        (("p.item",), {"index": 3}, None),
        (("p.item",), {"index": 3, "onlyvis": False}, "#hidden"),
        (("#hidden",), {}, None),
        (("//div[@id='box']/span",), {}, "#box > span"),
        (({"selector": "p", "txt": "second"},), {}, "#two"),
        (("[{'tag': 'p', 'class': 'item'}]",), {"index": 0}, "#one"),
        ((first,), {"index": 5}, "#one"),
    ]
    for args, kwargs, want in cases:
        got = W.Exists(*args, delayBefore=0, delayAfter=0, **kwargs)
        assert got == (element_id(want) if want else None), (args, kwargs)
    assert W.Exists("#nothing", returnType="bool", delayBefore=0) is False
    W.RunJS("setTimeout(() => { const p = document.createElement('p'); p.id = 'late'; p.textContent = 'late';"
            " document.body.appendChild(p); document.getElementById('one').remove(); }, 700)",
            delayBefore=0, delayAfter=0)
    late = W.WaitElement("#late", delayTime=10000, delayBefore=0)
    assert late == element_id("#late")
    assert W.WaitElement("#one", waitType="hide", delayTime=5000, delayBefore=0) is None
    with pytest.raises(Exception, match="^wait element show timed out$"):
        W.WaitElement("#never", delayTime=300, delayBefore=0)


def test_relatives_lists_focus_and_points(browser):
    W = browser.Web
    assert W.GoURL(browser.url + "relatives.html", delayBefore=0) is True

    def ids(*selectors):
        return [W.RunJS("qvrpa_qvChrome_find(%s)[0]" % json.dumps(s), delayBefore=0, delayAfter=0) for s in selectors]
    W.GetHTML(delayBefore=0, delayAfter=0)
    assert W.GetChildren("#list", delayBefore=0) == ids("#i1", "#i2")
    assert W.GetChildren("#list", onlyvis=False, delayBefore=0) == ids("#i1", "#i2", "#i3")
    assert W.GetParent("#i1 a", delayBefore=0) == ids("#i1")
    assert W.GetParent("#i1 a", upLevels=2, delayBefore=0) == ids("#list")
    assert W.GetParent("#i1 a", upLevels=50, delayBefore=0) is None
    assert W.GetSibling("#i1", delayBefore=0) == ids("#i2")[0]
    assert W.GetSibling("#i1", position="prev", delayBefore=0) is None
    assert W.GetAllElements("a.k", delayBefore=0) == ids("#i1 a", "#i2 a")
    assert W.GetAllElements("a.k", onlyvis=False, getMode="href", delayBefore=0) == ["/one", "/two", "/three"]
    assert W.GetAllElements("//li/a", getMode="text", delayBefore=0) == ["One", "Two"]
    assert W.GetAllElements({"selector": "a", "txt": "Tw"}, getMode="autoText", delayBefore=0) == ["Two"]
    assert W.GetAllElements("#field", getMode="value", delayBefore=0) == ["typed"]
    W.RunJS("document.getElementById('field').focus()", delayBefore=0, delayAfter=0)
    assert W.GetActiveElement(delayBefore=0) == ids("#field")[0]
    assert W.SetFocus("#field", focusMode="blur", delayBefore=0) == ids("#field")[0]
    assert W.RunJS("document.activeElement === document.body", delayBefore=0, delayAfter=0) is True
    assert W.SetFocus("#far", delayBefore=0) == ids("#far")[0]  # not focusable: nothing to take the focus
    assert W.SetFocus("#field", checkElementShow=False, delayBefore=0) == ids("#field")[0]
    assert W.GetActiveElement(delayBefore=0) == ids("#field")[0]
    assert W.GetElementByXY(10, 310, delayBefore=0) == ids("#corner")[0]
    for mode in ["smoothCenter", "fastCenter", "ifNeed"]:
        W.SetScroll({"ScrollLeft": 0, "ScrollTop": 0}, smooth=False, waitTime=0, delayBefore=0, delayAfter=0)
        assert W.MoveElementToScreen("#far", moveMode=mode, delayBefore=0) == ids("#far")[0]
        rect = W.GetRect("#far", relative="root", delayBefore=0, delayAfter=0)
        height = W.RunJS("innerHeight", delayBefore=0, delayAfter=0)
        assert 0 <= rect["y"] <= height - rect["height"], mode
        if mode != "ifNeed":
            assert abs(rect["y"] + rect["height"] / 2 - height / 2) <= 2, mode


def test_rectangles_attributes_values_checks_and_selections(browser):
    W = browser.Web
    assert W.GoURL(browser.url + "form.html", delayBefore=0) is True
    assert W.GetRect("#link", relative="root", delayBefore=0) == {"x": 50, "y": 80, "width": 120, "height": 30}
    assert W.GetRect("#link", relative="parent", delayBefore=0) == {"x": 10, "y": 20, "width": 120, "height": 30}
    screen = W.GetRect("#link", delayBefore=0)
    assert screen["width"] == 120 and screen["x"] >= 50 and screen["y"] >= 80
    assert W.GetAttribute("#link", attrname="href", delayBefore=0) == "/next"
    assert W.GetAttribute("#link", attrname="href", isProperty=True, delayBefore=0) == browser.url + "next"
    assert W.GetAttribute("#link", attrname=["title", "missing"], delayBefore=0) == {"title": "go", "missing": None}
    assert W.GetAttribute("#link", attrname=None, delayBefore=0) == {"href": "/next", "data-role": "nav", "title": "go"}
    assert W.SetAttribute("#link", "title", "新", delayBefore=0) is True
    assert W.GetAttribute("#link", attrname="title", delayBefore=0) == "新"
    assert W.GetValue("#link", delayBefore=0) == "Next page"
    assert W.GetValue("#name", delayBefore=0) == "old"
    assert W.SetValue("#name", value="张三", delayBefore=0) == "张三"
    assert W.GetValue("#name", getMode="value", delayBefore=0) == "张三"
    assert W.GetValue("//textarea", delayBefore=0) == "line"
    assert W.GetCheck("#agree", delayBefore=0) is False
    assert W.SetCheck("#agree", delayBefore=0) is True
    assert W.GetCheck("#agree", delayBefore=0) is True
    assert W.SetCheck("#r2", delayBefore=0) is True
    assert W.GetCheck("#r1", delayBefore=0) is False
    assert W.GetSelect("#city", delayBefore=0) == ["上海"]
    assert W.SetSelect("#city", "广州", delayBefore=0) is None
    assert W.GetSelect("#city", selectMode="value", delayBefore=0) == ["gz"]
    W.SetSelect("#many", ["a", "c"], selectMode="value", delayBefore=0)
    assert W.GetSelect("#many", delayBefore=0) == ["A", "C"]
    W.SetSelect("#many", 1, selectMode="index", delayBefore=0)
    assert W.GetSelect("#many", selectMode="index", delayBefore=0) == [1]
    with pytest.raises(Exception, match="no option matches"):
        W.SetSelect("#city", "深圳", delayBefore=0)
    assert W.RunJS("window.events", delayBefore=0, delayAfter=0) == ["name", "agree", "city", "many", "many"]


def test_close_ends_the_browser_and_repairs_the_profile(browser):
    W = browser.Web
    W.CloseBrowser(userData=browser.profile, clearSession=True)
    assert W._PLUGIN_SOCKET is None and W._PLUGIN_CONTEXT is None
    assert_no_browser_runs(browser.module)
    with open(os.path.join(browser.profile, "Default", "Preferences"), encoding="utf-8") as f:
        assert json.load(f)["profile"]["exit_type"] == "Normal"
    sessions = os.path.join(browser.profile, "Default", "Sessions")
    assert not os.path.isdir(sessions) or not [n for n in os.listdir(sessions)
                                              if os.path.isfile(os.path.join(sessions, n))]
