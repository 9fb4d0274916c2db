"""Redirects of the HTTP commands: the shared cookies and headers stay with
the origin the script asked, the method rules, the redirect limit."""
import json

import pytest

from conftest import run_python
from http_fixtures import Answer, _plain_server, _second_plain_server, other_web, raw_web, web  # noqa: F401 (fixtures)

COMMANDS = {
    "Get": lambda qv, url, tmp: qv.HTTP.Get(url, maxRetries=0),
    "Post": lambda qv, url, tmp: qv.HTTP.Post(url, {"a": "1"}, maxRetries=0),
    "PostJson": lambda qv, url, tmp: qv.HTTP.PostJson(url, {"a": 1}, maxRetries=0),
    "PostFile": lambda qv, url, tmp: qv.HTTP.PostFile(url, {"file": [str(tmp / "upload.txt")]}, maxRetries=0),
    "GetFile": lambda qv, url, tmp: qv.HTTP.GetFile(url, str(tmp / "got.json"), maxRetries=0),
}

# (command, redirect status): 302 turns a post into a GET, 307 keeps it.
CASES = [(name, 302) for name in COMMANDS] + [(name, 307) for name in ("Post", "PostJson", "PostFile")]


def share_credentials(qv):
    qv.HTTP.SetCookies({"session": "s1"})
    qv.HTTP.SetHeaders({"X-Token": "t1", "Authorization": "Bearer a1"})


def credentials(request):
    return request.cookies.get("session"), request.headers.get("x-token"), request.headers.get("authorization")


SENT = ("s1", "t1", "Bearer a1")
NONE = (None, None, None)


@pytest.mark.parametrize("host", ["localhost", "127.0.0.1"])
@pytest.mark.parametrize("command, status", CASES)
def test_shared_cookies_and_headers_do_not_follow_a_redirect_to_another_origin(qv, web, other_web, tmp_path,
                                                                               command, status, host):
    (tmp_path / "upload.txt").write_text("file body")
    share_credentials(qv)
    # There and back again: the script's own server, another origin, its own server.
    web.route("/start", Answer(status, b"", {"Location": other_web.url("/hop", host)}))
    other_web.route("/hop", Answer(status, b"", {"Location": web.url("/back")}))
    web.echo("/back")
    COMMANDS[command](qv, web.url("/start"), tmp_path)
    [start, back], [hop] = web.requests, other_web.requests
    assert credentials(start) == SENT
    assert credentials(hop) == NONE
    assert "cookie" not in hop.headers
    assert credentials(back) == SENT
    method = "POST" if status == 307 else "GET"
    assert [hop.method, back.method] == [method, method]
    if status == 307:
        # The body and its own type still travel.
        assert hop.body == back.body == start.body != b""
        assert hop.headers["content-type"] == start.headers["content-type"]
    else:
        assert hop.body == back.body == b"" and "content-type" not in hop.headers


@pytest.mark.parametrize("command", list(COMMANDS))
def test_a_redirect_within_the_origin_keeps_them(qv, web, tmp_path, command):
    (tmp_path / "upload.txt").write_text("file body")
    share_credentials(qv)
    web.route("/start", Answer(302, b"", {"Location": web.url("/landing", "127.0.0.1").replace("http:", "HTTP:")}))
    web.echo("/landing")
    COMMANDS[command](qv, web.url("/start"), tmp_path)
    assert [credentials(r) for r in web.requests] == [SENT, SENT]


def test_a_cookie_set_along_the_chain_goes_only_to_its_own_host(qv, web, other_web):
    web.route("/start", Answer(302, b"", {"Location": other_web.url("/hop", "localhost"),
                                          "Set-Cookie": "mine=1; Path=/"}))
    other_web.route("/hop", Answer(302, b"", {"Location": web.url("/back")}))
    web.echo("/back")
    assert json.loads(qv.HTTP.Get(web.url("/start")))["cookies"] == {"mine": "1"}
    assert other_web.requests[0].cookies == {}


def test_the_redirect_limit(qv, web):
    web.route("/loop", Answer(302, b"", {"Location": "/loop"}))
    with pytest.raises(Exception, match="^Get请求异常: Number of redirects hit maximum amount"):
        qv.HTTP.Get(web.url("/loop"), maxRetries=0)
    assert len(web.requests) == 31


# Answers whose first header line is folded (starts with a blank): after a
# redirect they once made the client read freed memory and end the process.
FOLDED_ANSWERS = [
    b"HTTP/1.1 200 OK\r\n x:y\r\nContent-Length: 0\r\n\r\n",
    b"HTTP/1.1 200 OK\r\n :\r\n\r\n",
    b"HTTP/1.0 200\r\n a: b\r\n\r\n",
]

# Every command in a fresh interpreter, so that a crash fails the test
# instead of ending the test run: one line per command, its outcome's kind.
FOLDED_CHILD = """
import pathlib
import qvrpa.qvworker as qv
url, tmp = %r, pathlib.Path(%r)
(tmp / "upload.txt").write_text("file body")
commands = {
    "Get": lambda: qv.HTTP.Get(url, maxRetries=0),
    "Post": lambda: qv.HTTP.Post(url, {"a": "1"}, maxRetries=0),
    "PostJson": lambda: qv.HTTP.PostJson(url, {"a": 1}, maxRetries=0),
    "PostFile": lambda: qv.HTTP.PostFile(url, {"file": [str(tmp / "upload.txt")]}, maxRetries=0),
    "GetFile": lambda: qv.HTTP.GetFile(url, str(tmp / "got.bin"), maxRetries=0),
}
for name, command in commands.items():
    try:
        command()
        print(name, "answered", flush=True)
    except Exception as error:
        print(name, "failed:", error, flush=True)
"""


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost"])
@pytest.mark.parametrize("answer", FOLDED_ANSWERS)
def test_a_folded_header_line_after_a_redirect_is_an_ordinary_answer(raw_web, tmp_path, answer, host):
    raw_web.route("/start", b"HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n"
                  % raw_web.url("/next", host).encode())
    raw_web.route("/next", answer)
    done = run_python(FOLDED_CHILD % (raw_web.url("/start"), str(tmp_path)), tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert [line.split(" ")[0] for line in lines] == list(COMMANDS)
    # An answer, or the request failure that any malformed answer gives.
    assert all(line.endswith(" answered") or "请求异常: " in line for line in lines), lines
    assert raw_web.paths == ["/start", "/next"] * len(COMMANDS)


FOLDED_LOCATION = b"HTTP/1.1 302 Found\r\n Location: /next\r\nContent-Length: 0\r\n\r\n"
REDIRECT = b"HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"


# (the first answer, the hop that fails, its place in the text)
@pytest.mark.parametrize("first, failing, hop", [
    (FOLDED_LOCATION, "/start", ""),             # a redirect whose Location line is folded onto nothing
    (REDIRECT, "/next", ", redirect 1"),          # a malformed answer after a redirect
])
def test_a_malformed_answer_is_named_as_the_servers_with_its_hop(qv, raw_web, first, failing, hop):
    raw_web.route("/start", first)
    raw_web.route("/next", FOLDED_ANSWERS[0])
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(raw_web.url("/start"), maxRetries=0)
    assert str(error.value) == ("Get请求异常: Weird server reply: Folded header line with no header before it (%s%s)"
                                % (raw_web.url(failing), hop))
