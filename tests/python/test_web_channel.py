"""The browser channel against the real native host, with a scripted stand-in
for the browser: requests, replies, the error translation, transport faults,
authentication, and the commands' own request sequences."""
import os
import sys
import time

import pytest

from conftest import run_python

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import ScriptedExtension, free_port, write_settings  # noqa: E402

NO_REPLY = ScriptedExtension.NO_REPLY
# The channel's time-out, in ms, for requests the scripted extension answers:
# far beyond its answer on a loaded machine. A request meant to go
# unanswered is sent under UNANSWERED.
ANSWERED = 20000
UNANSWERED = 1500


@pytest.fixture
def web(qv):
    import qvrpa.qvworker._web as module
    return module


@pytest.fixture
def link(web, tmp_path, monkeypatch):
    """Settings in a private config folder and a short channel time-out; the
    extension is started by the test with the handler it needs."""
    home = str(tmp_path / "config")
    monkeypatch.setenv("XDG_CONFIG_HOME", home)
    port = free_port()
    path = write_settings(home, port)
    monkeypatch.setattr(web, "_QV_CHROME_INI_PATH", path)
    monkeypatch.setattr(web.Web, "_ZMQ_TIMEOUT", ANSWERED)
    started = []

    def drop_channel():
        if web.Web._PLUGIN_CONTEXT is not None:
            web.Web._PLUGIN_CONTEXT.close()
        web.Web._PLUGIN_CONTEXT = None
        web.Web._PLUGIN_SOCKET = None

    class Link:
        settings = path
        config_home = home

        def __init__(self):
            self.port = port

        def start(self, handler, config_home=None):
            ext = ScriptedExtension(config_home or home, handler)
            started.append(ext)
            ext.wait_listening(port)
            return ext

        def time_out(self, ms):
            """The channel's time-out from the next request on."""
            web.Web._ZMQ_TIMEOUT = ms
            drop_channel()

    yield Link()
    for ext in started:
        ext.stop()
    drop_channel()


def ok(data):
    return {"code": 0, "data": data}


def test_requests_go_out_in_the_wire_form(web):
    cases = [
        ({"cmd": "CheckQvworkerIsScrolling"}, '{"cmd": "CheckQvworkerIsScrolling"}'),
        ({"cmd": "RunJS", "code": "中\n", "frameId": 0}, '{"cmd": "RunJS", "code": "\\u4e2d\\n", "frameId": 0}'),
        ({"cmd": "Refresh", "passCache": True, "x": None, "f": 1.0}, '{"cmd": "Refresh", "passCache": true, "x": null, "f": 1.0}'),
        ({"b": [1, 2], "a": "😀"}, '{"b": [1, 2], "a": "\\ud83d\\ude00"}'),
    ]
    for command, wire in cases:
        assert web._engine.web.encode_request(command) == wire
    with pytest.raises(TypeError):
        web._engine.web.encode_request({"a": object()})


def test_replies_and_their_translation(web, link):
    replies = {}
    link.start(lambda request: replies[request["cmd"]])
    Web = web.Web
    cases = [
        (ok("Page A"), "Page A", None),
        (ok(None), None, None),
        (ok({"a": [1, 2.5, True]}), {"a": [1, 2.5, True]}, None),
        ({"code": 0.0, "data": 7}, 7, None),
        ({"code": 0}, None, (web.TabStateError, "key data not in result")),
        ({"code": 3, "data": "page loading"}, None, (web.TabStateError, "page loading")),
        ({"code": 3, "data": "Page loading"}, None, (Exception, "Page loading")),
        ({"code": 1, "data": "no tab."}, None, (Exception, "no tab.")),
        ({"code": 1, "data": 42}, None, (Exception, "42")),
        ({"data": "x"}, None, (KeyError, "'code'")),
        ({"code": -1, "data": "boom"}, None, (Exception, "plugin error:boom, reset now")),
    ]
    for reply, result, error in cases:
        replies["GetTitle"] = reply
        if error is None:
            assert Web.GetTitle(delayBefore=0, delayAfter=0) == result
        else:
            with pytest.raises(error[0]) as caught:
                Web.GetTitle(delayBefore=0, delayAfter=0)
            assert str(caught.value) == error[1]
            assert Web.GetTitle(continueOnError=True, delayBefore=0, delayAfter=0) is None
    state = web.TabStateError("no tab")
    assert (state.message, state.args[0], str(state)) == ("no tab", "no tab", "no tab")


def test_a_channel_error_reply_rebuilds_the_channel(web, link):
    replies = [{"code": -1, "data": "boom"}, ok("after")]
    link.start(lambda request: replies.pop(0))
    web.Web.GetURL(continueOnError=True, delayBefore=0, delayAfter=0)
    first = web.Web._PLUGIN_SOCKET
    # The failed command left a fresh socket behind, and the next one uses it.
    assert web.Web.GetURL(delayBefore=0, delayAfter=0) == "after"
    assert web.Web._PLUGIN_SOCKET is not None and web.Web._PLUGIN_SOCKET is first


def test_unanswered_requests_time_out_and_the_next_command_works(web, link):
    answers = [NO_REPLY, ok("late is fine")]
    ext = link.start(lambda request: answers.pop(0))
    link.time_out(UNANSWERED)
    with pytest.raises(Exception) as caught:
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    assert str(caught.value) == "plugin error:11, reset now"
    link.time_out(ANSWERED)
    assert web.Web.GetTitle(delayBefore=0, delayAfter=0) == "late is fine"
    assert [r["cmd"] for r in ext.requests] == ["GetTitle", "GetTitle"]


def test_no_host_and_a_host_that_dies_mid_request(web, link):
    link.time_out(UNANSWERED)
    with pytest.raises(Exception, match=r"^plugin error:11, reset now$"):
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    ext = link.start(lambda request: (ext.kill(), NO_REPLY)[1])
    with pytest.raises(Exception, match=r"^plugin error:11, reset now$"):
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    ext.stop()
    link.start(lambda request: ok("back"))
    link.time_out(ANSWERED)
    assert web.Web.GetTitle(delayBefore=0, delayAfter=0) == "back"


def test_the_host_skips_malformed_messages_of_the_extension_and_keeps_serving(web, link):
    malformed = ['[]', '7', '"text"', 'null', '{"id": "x"}', '{"id": null}', '{"id": "1", "reply": {"code": 0}}',
                 '{"id": 1e300}', '{"id": -1e300}', '{"id": 18446744073709551615}', '{"id": [1]}', '{"reply": 1}',
                 '{"id": 99999}', 'not json',
                 # Nested deeper than any reply is: refused while parsing, not walked.
                 '{"id": 99999, "reply": ' + "[" * 100000 + "]" * 100000 + "}"]

    def handler(request):
        for text in malformed:
            ext.send_raw(text)
        return ok(request["cmd"])
    ext = link.start(handler)
    for _ in range(2):
        assert web.Web.GetTitle(delayBefore=0, delayAfter=0) == "GetTitle"
    assert ext.process.poll() is None


ANOTHER_SCRIPTS_CLOSE = """
import qvrpa.qvworker as qv
qv.Web.ChangeBrowser("chromium")
qv.Web.CloseBrowser(userData="profile", delayBefore=0, delayAfter=0)
"""


def test_the_host_serves_on_through_another_scripts_close_of_its_browser(web, link, tmp_path):
    """Another script on the machine closes its own browser, which ends the user's hosts that run under no
    browser: the host of a browser it does not close serves on."""
    link.start(lambda request: ok("still here"))
    assert web.Web.GetTitle(delayBefore=0, delayAfter=0) == "still here"
    closed = run_python(ANOTHER_SCRIPTS_CLOSE, tmp_path, tmp_path,
                        env={"XDG_CONFIG_HOME": str(tmp_path / "another")})
    assert closed.returncode == 0, closed.stderr
    assert web.Web.GetTitle(delayBefore=0, delayAfter=0) == "still here"


def test_a_client_without_the_users_key_is_refused(web, link, tmp_path):
    other_home = str(tmp_path / "other")
    write_settings(other_home, link.port)
    # A host with keys of another user's folder serves the same port.
    ext = link.start(lambda request: ok("secret"), config_home=other_home)
    link.time_out(UNANSWERED)
    with pytest.raises(Exception, match=r"^plugin error:11, reset now$"):
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    assert ext.requests == []


@pytest.mark.parametrize("ip", ["10.0.0.1", "0.0.0.0", "example.com"])
def test_the_client_refuses_addresses_off_this_machine(web, link, ip):
    write_settings(link.config_home, link.port, ip=ip)
    with pytest.raises(ValueError, match="loopback"):
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    assert web.Web._PLUGIN_CONTEXT is None


def test_settings_that_others_can_write_or_that_are_missing(web, link):
    os.chmod(link.settings, 0o666)
    with pytest.raises(Exception, match="not trusted"):
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    assert web._rzto() == 60000
    os.remove(link.settings)
    with pytest.raises(Exception) as caught:
        web.Web.GetTitle(delayBefore=0, delayAfter=0)
    assert str(caught.value) == link.settings + " does not exist"
    assert web.Web.GetTitle(continueOnError=True, delayBefore=0, delayAfter=0) is None


@pytest.mark.parametrize("value, expected", [
    ("5", 5000), ("0", 0), ("-3", -1), (" 7 ", 7000), ("+2", 2000),
    ("1.5", 60000), ("abc", 60000), ("", 60000), ("1_000", 60000),
])
def test_the_time_limit_setting(web, link, value, expected):
    write_settings(link.config_home, link.port, timeout=value)
    assert web._rzto() == expected


def test_the_readiness_handshake_hands_the_page_script_over_once(web, link):
    present = []

    def handler(request):
        if "CS" in request:
            present.append(True)
            return ok(None)
        if request["cmd"] == "CheckQvworkerIsScrolling":
            return ok(bool(present))
        return ok("<html></html>")
    ext = link.start(handler)
    assert web.Web.GetHTML(delayBefore=0, delayAfter=0) == "<html></html>"
    assert web.Web.GetHTML(delayBefore=0, delayAfter=0) == "<html></html>"
    kinds = [r.get("cmd", "CS") for r in ext.requests]
    assert kinds == ["CheckQvworkerIsScrolling", "CS", "CheckQvworkerIsScrolling", "GetPageSource",
                     "CheckQvworkerIsScrolling", "GetPageSource"]
    assert "qvrpa_qvChrome_findElement" in ext.requests[1]["CS"]


def test_the_handshake_waits_out_a_loading_page_and_gives_up_on_a_script_that_never_takes(web, link):
    loading_until = time.monotonic() + 0.8
    mode = {"never": False}

    def handler(request):
        if "CS" in request:
            return ok(None)
        if mode["never"]:
            return ok(0)
        if time.monotonic() < loading_until:
            return {"code": 2, "data": "page loading"}
        return ok(None)  # null counts as present
    ext = link.start(handler)
    assert web._CheckCS() is None
    assert len(ext.requests) > 2
    mode["never"] = True
    with pytest.raises(Exception, match=r"^Web command init error$"):
        web._CheckCS()
    with pytest.raises(web.TabStateError):
        loading_until = time.monotonic() + 60
        mode["never"] = False
        web._CheckCS(delayTime=0)


def test_page_waits(web, link):
    answers = {"WaitPage": [ok(False), ok(0), ok("yes")], "Stop": [ok(False)] * 100}
    ext = link.start(lambda request: answers[request["cmd"]].pop(0))
    assert web.Web.WaitPage(delayBefore=0, delayAfter=0) is True
    assert len(ext.requests) == 3
    answers["WaitPage"] = [ok(False)]
    assert web.Web.WaitPage(delayTime=0, delayBefore=0, delayAfter=0) is False
    answers["WaitPage"] = [{"code": 2, "data": "no tab"}]
    with pytest.raises(web.TabStateError, match="no tab"):
        web.Web.WaitPage(delayTime=-5, delayBefore=0, delayAfter=0)
    assert web.Web.Stop(delayTime=300, delayBefore=0, delayAfter=0) is False
    answers["WaitPage"] = [{"code": 1, "data": "other"}]
    assert web.Web.WaitPage(continueOnError=True, delayBefore=0) is None


def test_scripts_navigation_tabs_and_scroll_send_their_requests(web, link):
    def handler(request):
        return ok({"GetURL": "http://127.0.0.1/x/", "CloseTab": False, "RunJS": [1, None],
                   "QueryTab": [{"url": "http://a/1"}, {"url": "http://b/2"}, {"url": "http://b/3"}],
                   "SwitchTab": True, "SetScrollPosition": {"ScrollLeft": 0, "ScrollTop": 9},
                   "GetScrollPosition": [{"ScrollLeft": 1, "ScrollTop": 2}]}.get(request["cmd"], True))
    ext = link.start(handler)
    W = web.Web
    assert W.RunJS("a()", delayBefore=0, delayAfter=0) == [1, None]
    W.RunJS("b() // c", isSync=False, delayBefore=0, delayAfter=0)
    assert W.GoURL("http://127.0.0.1/x", waitPage=False, delayBefore=0, delayAfter=0) is True
    assert W.GoURL("http://127.0.0.1/y", delayBefore=0, delayAfter=0) is False
    W.Refresh(passCache=True, waitPage=False, delayBefore=0, delayAfter=0)
    assert W.CreateTab(delayBefore=0, delayAfter=0) is None
    assert W.CloseTab(delayBefore=0, delayAfter=0) is False
    assert W.SwitchTab("b/", "url", delayBefore=0, delayAfter=0) is True
    assert W.SwitchTab("a*b", delayBefore=0, delayAfter=0) is True
    assert W.SwitchTab("nowhere", "url", delayBefore=0, delayAfter=0) is False
    assert W.GetScroll(delayBefore=0, delayAfter=0) == {"ScrollLeft": 1, "ScrollTop": 2}
    assert W.SetScroll({"ScrollLeft": 0, "ScrollTop": 9, "other": 1}, waitTime=10000, delayBefore=0,
                       delayAfter=0) == {"ScrollLeft": 0, "ScrollTop": 9}
    sent = [r for r in ext.requests]
    assert sent[0] == {"cmd": "RunJS", "code": "a()", "frameId": 0}
    assert sent[1]["code"] == "setTimeout(() => {b() // c}, 0);"
    assert sent[2] == {"cmd": "GoUrl", "url": "http://127.0.0.1/x"}
    assert {"cmd": "Refresh", "passCache": True} in sent
    assert {"cmd": "CreateTab", "url": None, "active": True} in sent
    assert [r for r in sent if r["cmd"] == "SwitchTab"] == [
        {"cmd": "SwitchTab", "query": {"url": "http://b/2"}}, {"cmd": "SwitchTab", "query": {"title": "*a*b*"}}]
    assert sent[-2:-1] == [{"cmd": "GetScrollPosition"}]
    assert sent[-1] == {"cmd": "SetScrollPosition", "scrollLeft": 0, "scrollTop": 9, "smooth": True, "waitTime": 5000}


def test_picker_selectors_resolve_through_the_page_script(web, link):
    def handler(request):
        if request["cmd"] == "findElement":
            return 'b64"text\\'  # raw, not a PluginReply
        return ok([{"elementUid": "qv-1"}, {"elementUid": "qv-2"}] if "qv" in request["code"] else [None])
    ext = link.start(handler)
    assert [web._IsQvrpaStr(v) for v in ["[{", "  [ {'a': 1}]", "\t[{", "[[", "", None, 5, {"a": 1}]] == [
        True, True, False, False, False, False, False, False]
    assert web._S2("[{'css': '#a'}]", "qv-0") == "qv-1"
    find, script = ext.requests
    assert find == {"cmd": "findElement", "argv": {"selectorString": "[{'css': '#a'}]", "fromElementUid": "qv-0",
                                                   "isForJS": True}}
    # The host's text reaches the page as a string literal, never as code.
    assert script["code"] == 'qvrpa_qvChrome_findElement("b64\\"text\\\\", false)'


def test_download_follows_the_download_and_erases_its_history(web, link):
    queries = []
    script = {}

    def handler(request):
        if request["cmd"] == "Download":
            return ok(script.get("id", 7))
        if request["cmd"] == "DownloadQuery":
            return ok(script["items"].pop(0))
        return ok(None)
    ext = link.start(handler)
    W = web.Web
    script["items"] = [[{"filename": ""}], [{"filename": "/d/a.zip", "state": "in_progress"}],
                       [{"filename": "/d/a.zip", "state": "complete"}]]
    assert W.Download("http://x/a.zip", "a.zip", checkDownloadResult=True, delayBefore=0, delayAfter=0) == "/d/a.zip"
    assert [r["cmd"] for r in ext.requests] == ["Download", "DownloadQuery", "DownloadQuery", "DownloadQuery",
                                                "EraseDownloadHistory"]
    assert ext.requests[0] == {"cmd": "Download", "url": "http://x/a.zip", "filename": "a.zip",
                               "filenameConflictAction": "overwrite"}
    failures = [
        ([[{"filename": "/d/a (1).zip", "state": "complete"}]], True, ValueError,
         "Check the download result error, the result is /d/a (1).zip, but it should actually be a.zip"),
        ([[]], True, IndexError, None),
        (["text"], True, ValueError, "DownloadQuery command failed, return value is not list: text"),
        ([[5]], True, ValueError, "DownloadQuery command failed, return value is not dict: 5"),
    ]
    for items, erased, kind, text in failures:
        del ext.requests[:]
        script["items"] = items
        with pytest.raises(kind) as caught:
            W.Download("http://x/a.zip", "a.zip", checkDownloadResult=True, delayBefore=0, delayAfter=0)
        if text:
            assert str(caught.value) == text
        assert ext.requests[-1]["cmd"] == ("EraseDownloadHistory" if erased else "DownloadQuery")
    del ext.requests[:]
    script["id"] = "x"
    with pytest.raises(ValueError, match="^Download command failed, return value is not int: x$"):
        W.Download("http://x/a.zip", delayBefore=0, delayAfter=0)
    assert [r["cmd"] for r in ext.requests] == ["Download"]
    script["id"] = 9
    del ext.requests[:]
    with pytest.raises(Exception, match="^Download command failed, timeout after -1 ms$"):
        W.Download("http://x/a.zip", delayTime=-1, delayBefore=0, delayAfter=0)
    assert ext.requests[-1] == {"cmd": "EraseDownloadHistory", "id": 9}
    script["items"] = [[{"filename": "/d/b", "state": "in_progress"}]]
    del ext.requests[:]
    assert W.Download("http://x/b", isSync=False, delayBefore=0, delayAfter=0) == "/d/b"
    assert [r["cmd"] for r in ext.requests] == ["Download", "DownloadQuery"]


def test_the_host_refuses_download_names_outside_the_download_folder(web, link):
    ext = link.start(lambda request: ok(1))
    for name in ["/etc/x", "../x", "a/../../x"]:
        with pytest.raises(Exception, match="download file name"):
            web.Web.Download("http://x/a", name, delayBefore=0, delayAfter=0)
    assert ext.requests == []


def element_link(link, replies):
    """An extension whose page already holds the page script; element requests
    are answered from `replies` by command name, lookups find "qv-9"."""
    def handler(request):
        cmd = request.get("cmd")
        if cmd == "CheckQvworkerIsScrolling":
            return ok(True)
        if cmd == "findElement":
            return "lookup"
        if cmd == "RunJS":
            return ok(replies.get("lookup", [{"elementUid": "qv-9"}]))
        answer = replies[cmd]
        return answer.pop(0) if isinstance(answer, list) else answer
    return link.start(handler)


def test_element_requests_carry_the_target_visibility_and_index(web, link):
    ext = element_link(link, {"Exists": ok("qv-1"), "GetQvElementId": ok(None)})
    W = web.Web
    assert W.Exists("#a", delayBefore=0, delayAfter=0) == "qv-1"
    assert W.Exists({"selector": "p", "txt": "hi", "extra": 1}, onlyvis=False, index=-3, returnType="bool",
                    delayBefore=0, delayAfter=0) is True
    assert W.GetQvElementId(" [ {'css': 'p'}]", index=2, fromElementQvid="qv-0", delayBefore=0, delayAfter=0) is None
    element = [r for r in ext.requests if r.get("cmd") in ("Exists", "GetQvElementId")]
    assert element == [
        {"cmd": "Exists", "params": "#a", "onlyvis": True, "index": None},
        {"cmd": "Exists", "params": {"selector": "p", "txt": "hi", "extra": 1}, "onlyvis": False, "index": 0},
        {"cmd": "GetQvElementId", "params": "qv-9", "onlyvis": True, "index": 2},
    ]
    assert ext.requests[0] == {"cmd": "CheckQvworkerIsScrolling"}


def test_presence_answers(web, link):
    replies = {"Exists": ok(None), "GetQvElementId": ok("qv-3")}
    ext = element_link(link, replies)
    W = web.Web
    cases = [(ok(None), "bool", False), (ok(None), "id", None), (ok(False), "bool", True), (ok(""), "bool", True),
             (ok("qv-2"), "id", "qv-2")]
    for reply, kind, result in cases:
        replies["Exists"] = reply
        assert W.Exists("p", returnType=kind, delayBefore=0, delayAfter=0) == result
    replies["Exists"] = {"code": 2, "data": "page loading"}
    with pytest.raises(web.TabStateError, match="page loading"):
        W.Exists("p", delayBefore=0, delayAfter=0)
    # A picker selector that matches nothing: no element request at all.
    replies["lookup"] = [None]
    del ext.requests[:]
    assert W.Exists("[{'css': 'p'}]", returnType="bool", delayBefore=0, delayAfter=0) is False
    assert W.Exists("[{'css': 'p'}]", delayBefore=0, delayAfter=0) is None
    with pytest.raises(Exception, match="^element not found$"):
        W.GetQvElementId("[{'css': 'p'}]", delayBefore=0, delayAfter=0)
    assert not [r for r in ext.requests if r.get("cmd") in ("Exists", "GetQvElementId")]


def test_element_waits(web, link):
    replies = {"WaitElement": [ok(None), ok(None), ok("qv-5")]}
    ext = element_link(link, replies)
    W = web.Web
    assert W.WaitElement("#late", delayBefore=0, delayAfter=0) == "qv-5"
    assert [r["cmd"] for r in ext.requests].count("WaitElement") == 3
    replies["WaitElement"] = [ok("qv-5")] * 3 + [ok(None)]
    assert W.WaitElement("#late", waitType="hide", delayBefore=0, delayAfter=0) is None
    replies["WaitElement"] = ok(None)
    for limit in (0, -100):
        with pytest.raises(Exception, match="^wait element show timed out$"):
            W.WaitElement("#late", delayTime=limit, delayBefore=0, delayAfter=0)
    replies["WaitElement"] = {"code": 2, "data": "page loading"}
    with pytest.raises(web.TabStateError, match="page loading"):
        W.WaitElement("#late", delayTime=500, delayBefore=0, delayAfter=0)
    replies["WaitElement"] = {"code": 1, "data": "bad selector"}
    with pytest.raises(Exception, match="^bad selector$"):
        W.WaitElement("#late", delayBefore=0, delayAfter=0)
    replies["lookup"] = [None]
    del ext.requests[:]
    assert W.WaitElement("[{'css': 'p'}]", waitType="hide", delayBefore=0, delayAfter=0) is None
    assert "WaitElement" not in [r.get("cmd") for r in ext.requests]
    assert W.WaitElement("[{'css': 'p'}]", delayTime=0, continueOnError=True, delayBefore=0) is None


def test_relatives_lists_and_points_send_their_own_keys(web, link, monkeypatch):
    replies = {"GetChildren": ok(["c"]), "GetParent": ok(["p"]), "GetSibling": ok(None), "GetAllElements": ok([]),
               "GetActiveElement": ok("qv-a"), "GetElementByXY": ok("qv-b")}
    ext = element_link(link, replies)
    W = web.Web
    assert W.GetChildren("#a", delayBefore=0, delayAfter=0) == ["c"]
    for levels, sent in [(0, 1), (-4, 1), (3, 3), (False, 1), (True, True)]:
        W.GetParent("#a", upLevels=levels, delayBefore=0, delayAfter=0)
        assert ext.requests[-1]["uplevels"] is sent or ext.requests[-1]["uplevels"] == sent
        assert type(ext.requests[-1]["uplevels"]) is type(sent)
    assert W.GetSibling("[{'css': 'p'}]", position="prev", index=-3, delayBefore=0, delayAfter=0) is None
    assert ext.requests[-1] == {"cmd": "GetSibling", "params": "qv-9", "onlyvis": True, "index": 0, "position": "prev"}
    W.GetAllElements("[{'css': 'p'}]", getMode="href", delayBefore=0, delayAfter=0)
    assert ext.requests[-1] == {"cmd": "GetAllElements", "params": "[{'css': 'p'}]", "onlyvis": True,
                                "getMode": "href", "cssTargetFaster": False}
    assert ext.requests[-2] == {"cmd": "CheckQvworkerIsScrolling"}  # no picker lookup for lists
    assert W.GetActiveElement(delayBefore=0, delayAfter=0) == "qv-a"
    assert ext.requests[-1] == {"cmd": "GetActiveElement"}
    for ratio, point, sent in [(1, (101, 50), [101, 50]), (1.25, (101, 50), [80, 40]), (1.5, (1, 1), [0, 0])]:
        monkeypatch.setattr(web, "_qvrpa_screen_zoom_ratio", ratio)
        assert W.GetElementByXY(*point, delayBefore=0, delayAfter=0) == "qv-b"
        assert ext.requests[-1] == {"cmd": "GetElementByXY", "params": sent}
    replies["GetActiveElement"] = ok(None)
    replies["GetElementByXY"] = ok(None)
    with pytest.raises(Exception, match="^Unable to get focus element, there may be an iframe$"):
        W.GetActiveElement(delayBefore=0, delayAfter=0)
    with pytest.raises(Exception, match="^Unable to get target element, there may be an iframe$"):
        W.GetElementByXY(0, 0, delayBefore=0, delayAfter=0)
    replies["lookup"] = [None]
    for command in (W.GetChildren, W.GetParent, W.GetSibling):
        with pytest.raises(Exception, match="^element not found$"):
            command("[{'css': 'p'}]", delayBefore=0, delayAfter=0)


def test_value_and_state_requests_carry_their_keys(web, link, monkeypatch):
    replies = {name: ok(True) for name in ("SetAttribute", "SetCheck", "SetSelect", "GetCheck")}
    replies.update({"GetRect": ok({"x": 10, "y": 15, "width": 7.9, "height": 3, "extra": 1}), "GetValue": ok("v"),
                    "GetAttribute": ok({}), "SetValue": ok(""), "GetSelect": ok([])})
    ext = element_link(link, replies)
    W = web.Web
    monkeypatch.setattr(web, "_qvrpa_screen_zoom_ratio", 1.5)
    assert W.GetRect("#a", relative="root", delayBefore=0, delayAfter=0) == {"x": 15, "y": 22, "width": 11,
                                                                             "height": 4, "extra": 1}
    monkeypatch.setattr(web, "_qvrpa_screen_zoom_ratio", 1)
    assert W.GetRect("#a", delayBefore=0, delayAfter=0)["width"] == 7.9
    W.GetAttribute("#a", attrname=None, delayBefore=0, delayAfter=0)
    W.SetAttribute("[{'css': 'a'}]", "title", "t", index=-1, delayBefore=0, delayAfter=0)
    W.GetValue("#a", getMode="innerText", delayBefore=0, delayAfter=0)
    W.SetValue("#a", delayBefore=0, delayAfter=0)
    W.SetCheck("#a", isCheck=False, delayBefore=0, delayAfter=0)
    W.GetSelect("#a", selectMode="index", delayBefore=0, delayAfter=0)
    for selected, sent in [("A", ["A"]), (2, [2]), (["A", "B"], ["A", "B"]), ([], [])]:
        assert W.SetSelect("#s", selected, delayBefore=0, delayAfter=0) is None
        assert list(ext.requests[-1].items())[:3] == [("cmd", "SetSelect"), ("selected", sent), ("params", "#s")]
    element = [r for r in ext.requests if r.get("cmd") not in ("CheckQvworkerIsScrolling", "findElement", "RunJS")]
    assert element[:8] == [
        {"cmd": "GetRect", "params": "#a", "onlyvis": True, "index": None, "relative": "root"},
        {"cmd": "GetRect", "params": "#a", "onlyvis": True, "index": None, "relative": "screen"},
        {"cmd": "GetAttribute", "params": "#a", "onlyvis": True, "index": None, "attrname": None, "isProperty": False},
        {"cmd": "SetAttribute", "params": "qv-9", "onlyvis": True, "index": 0, "attrname": "title", "value": "t"},
        {"cmd": "GetValue", "params": "#a", "onlyvis": True, "index": None, "method": "innerText"},
        {"cmd": "SetValue", "params": "#a", "onlyvis": True, "index": None, "value": ""},
        {"cmd": "SetCheck", "params": "#a", "onlyvis": True, "index": None, "ischeck": False},
        {"cmd": "GetSelect", "params": "#a", "onlyvis": True, "index": None, "mode": "index"},
    ]
    replies["lookup"] = [None]
    for command in (W.GetRect, W.GetCheck, W.GetValue):
        with pytest.raises(Exception, match="^element not found$"):
            command("[{'css': 'p'}]", delayBefore=0, delayAfter=0)


def test_scrolling_an_element_into_view_waits_for_the_scroll_to_end(web, link):
    replies = {"MoveElementToScreen": ok("qv-m"), "CheckScrollState": [ok(1), ok(1), ok(0)]}
    ext = element_link(link, replies)
    W = web.Web
    assert W.MoveElementToScreen("#a", index=-2, delayBefore=0, delayAfter=0) == "qv-m"
    sent = [r for r in ext.requests if r["cmd"] in ("MoveElementToScreen", "CheckScrollState")]
    assert sent == [{"cmd": "MoveElementToScreen", "params": "#a", "onlyvis": True, "index": 0,
                     "mode": "smoothCenter", "timeout": 10000}] + [{"cmd": "CheckScrollState"}] * 3
    del ext.requests[:]
    assert W.MoveElementToScreen("#a", moveMode="fastCenterNoCheck", delayTime=-5, delayBefore=0,
                                 delayAfter=0) == "qv-m"
    assert [r["cmd"] for r in ext.requests][-1] == "MoveElementToScreen"
    assert ext.requests[-1]["timeout"] == 0
    replies["CheckScrollState"] = ok(1)
    for limit in (0, 300):
        with pytest.raises(Exception, match="^Timed out and element is not visible$"):
            W.MoveElementToScreen("#a", moveMode="fastCenter", delayTime=limit, delayBefore=0, delayAfter=0)


def test_focus_waits_scrolls_and_names_the_element_alone(web, link):
    replies = {"WaitElement": ok("qv-f"), "MoveElementToScreen": ok("qv-f"), "CheckScrollState": ok(0),
               "Focus": ok(None)}
    ext = element_link(link, replies)
    W = web.Web
    assert W.SetFocus("#a", onlyvis=False, index=3, setForeground=False, focusMode="blur", delayBefore=0,
                      delayAfter=0) == "qv-f"
    sent = [r for r in ext.requests if r["cmd"] in ("WaitElement", "MoveElementToScreen", "Focus")]
    assert sent[0] == {"cmd": "WaitElement", "params": "#a", "onlyvis": False, "index": 3}
    assert sent[1]["params"] == "qv-f" and sent[1]["mode"] == "fastCenter"
    assert sent[2] == {"cmd": "Focus", "params": "qv-f", "onlyvis": False, "index": None, "focusMode": "blur"}
    del ext.requests[:]
    W.SetFocus("#a", setForeground=False, checkElementShow=False, delayTime=1, delayBefore=0, delayAfter=0)
    move = [r for r in ext.requests if r["cmd"] == "MoveElementToScreen"][0]
    assert (move["mode"], move["timeout"]) == ("fastCenterNoCheck", 10000)
    assert "CheckScrollState" not in [r["cmd"] for r in ext.requests]
