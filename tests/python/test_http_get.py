"""HTTP.Get, the shared cookies and headers, the attempt loop and the
decoding of answers, against a local server."""
import _thread
import json
import threading
import urllib.parse

import pytest

from http_fixtures import Answer, _plain_server, _tls_server, authority, tls_web, web  # noqa: F401 (fixtures)


@pytest.fixture(scope="module")
def other(qv):
    from qvrpa.qvworker import _other
    return _other


@pytest.mark.parametrize("value, seconds", [
    (60000, 60.0), (1, 0.001), (True, 0.001), (1500.5, 1.5005),
    (0, None), (0.0, None), (-5, None), (False, None), (None, None), ("100", None),
])
def test_normalize_timeout(other, value, seconds):
    assert other._normalize_timeout(value) == seconds


@pytest.mark.parametrize("content_type, charset", [
    ('text/html; Charset="GBK"', "gbk"),
    ("text/html;charset = 'UTF-8'", "utf-8"),
    ("application/json", None),
    ('text/plain; charset=""', None),
    ("", None),
    (None, None),
    ("text/plain; xcharset=latin-1", "latin-1"),
])
def test_extract_charset(other, content_type, charset):
    assert other._extract_charset_from_content_type(content_type) == charset


class _Reply:
    def __init__(self, content_type, guess):
        self.headers = {"content-type": content_type} if content_type is not None else {}
        self.apparent_encoding = guess


@pytest.mark.parametrize("content_type, guess, encoding", [
    ("text/html; charset=GBK", "utf-8", "gbk"),
    ("application/json", "gb2312", "utf-8"),
    ("application/json-patch+json", None, "utf-8"),
    ("application/problem+json", "cp1252", "cp1252"),
    ("text/html", "big5", "big5"),
    (None, None, "utf-8"),
])
def test_determine_encoding(other, content_type, guess, encoding):
    assert other._determine_encoding(_Reply(content_type, guess)) == encoding


def test_get_sends_query_cookies_and_headers(qv, web):
    web.echo("/x")
    cookies = {"session": "abc"}
    qv.HTTP.SetCookies(cookies)
    qv.HTTP.SetHeaders({"X-Robot": "yes", "User-Agent": "robot/1"})
    seen = qv.HTTP.Get(web.url("/x?x=0"), form="a=1&b=2", returnJson=True)
    assert seen["query"] == "x=0&a=1&b=2"
    assert seen["cookies"] == {"session": "abc"}
    assert seen["headers"]["x-robot"] == "yes" and seen["headers"]["user-agent"] == "robot/1"
    # The stored dictionary is the caller's own: later changes reach later requests.
    cookies["more"] = "1"
    seen = qv.HTTP.Get(web.url("/x"), form={"name": "张 三", "n": 1}, returnJson=True)
    assert urllib.parse.parse_qsl(seen["query"]) == [("name", "张 三"), ("n", "1")]
    assert seen["cookies"] == {"session": "abc", "more": "1"}
    # A new dictionary replaces the old one whole; no argument clears it.
    qv.HTTP.SetCookies({"other": "2"})
    assert qv.HTTP.Get(web.url("/x"), returnJson=True)["cookies"] == {"other": "2"}
    qv.HTTP.SetCookies()
    assert qv.HTTP.Get(web.url("/x"), form={}, returnJson=True)["cookies"] == {}
    assert web.requests[-1].query == ""


def test_setters_refuse_other_types_and_keep_the_old_value(qv, web):
    web.echo("/x")
    qv.HTTP.SetHeaders({"X-Kept": "1"})
    with pytest.raises(TypeError) as error:
        qv.HTTP.SetHeaders([("Authorization", "Bearer S3cr3t")])
    # Header values carry tokens: the text does not show them.
    assert str(error.value) == "****** type should be dict"
    with pytest.raises(TypeError) as error:
        qv.HTTP.SetCookies("session=s3cret")
    # A cookie is a session's key: the text does not show it.
    assert str(error.value) == "****** type should be dict"
    assert qv.HTTP.Get(web.url("/x"), returnJson=True)["headers"]["x-kept"] == "1"


def test_a_header_value_of_another_type_is_not_shown(qv, web):
    web.echo("/x")
    qv.HTTP.SetHeaders({"Authorization": 12345678})
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(web.url("/x"), maxRetries=0)
    assert str(error.value) == "Get请求异常: Header part (******) of 'Authorization' must be of type str or bytes"
    assert web.requests == []


@pytest.mark.parametrize("headers, body, text", [
    ({"Content-Type": "text/html; charset=GBK"}, "中文页面".encode("gbk"), "中文页面"),
    # A declared charset wins even over bytes that read as UTF-8.
    ({"Content-Type": "text/plain; charset=GBK"}, "é".encode("utf-8"), "é".encode("utf-8").decode("gbk")),
    ({"Content-Type": "application/json"}, "{\"名\": 1}".encode("utf-8"), "{\"名\": 1}"),
    # No charset: the guess from the bytes.
    ({"Content-Type": "text/plain"}, ("这是一段用来猜测编码的中文文字，" * 8).encode("utf-8"), "这是一段用来猜测编码的中文文字，" * 8),
    ({"Content-Type": "text/html; charset=GBK"}, b"", ""),
    # Bytes the charset cannot read are replaced, not raised.
    ({"Content-Type": "text/plain; charset=utf-8"}, b"ok\xff", "ok\ufffd"),
    # A charset the host does not know reads as UTF-8.
    ({"Content-Type": "text/plain; charset=no-such-set"}, "好".encode("utf-8"), "好"),
])
def test_answers_are_decoded_by_their_charset_or_a_guess(qv, web, headers, body, text):
    web.route("/page", Answer(200, body, headers))
    assert qv.HTTP.Get(web.url("/page")) == text


def test_gzip_answers_are_unpacked(qv, web):
    import gzip
    web.route("/z", Answer(200, gzip.compress(b"packed text"), {"Content-Encoding": "gzip",
                                                                 "Content-Type": "text/plain"}))
    assert qv.HTTP.Get(web.url("/z")) == "packed text"


def test_status_errors_are_retried_then_named(qv, web):
    web.route("/missing", Answer(404, b"not here", {"Content-Type": "text/plain"}))
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(web.url("/missing"), maxRetries=2, backoffFactor=0.01)
    assert type(error.value) is Exception
    assert str(error.value) == "Get HTTP错误: 404 Client Error: Not Found for url: " + web.url("/missing")
    assert error.value.__cause__ is not None
    assert len(web.requests) == 3
    # Without the status check the error page is the result.
    assert qv.HTTP.Get(web.url("/missing"), raiseForStatus=False) == "not here"
    web.route("/made", Answer(201, b"made"))
    assert qv.HTTP.Get(web.url("/made")) == "made"


def test_a_failing_server_is_retried_until_it_answers(qv, web):
    web.route("/flaky", Answer(500), Answer(503), Answer(200, b"at last"))
    assert qv.HTTP.Get(web.url("/flaky"), maxRetries=2, backoffFactor=0.01) == "at last"
    assert len(web.requests) == 3


@pytest.mark.parametrize("retries, requests", [(-1, 0), (0, 1)])
def test_retry_count(qv, web, retries, requests):
    web.route("/fail", Answer(500))
    if retries < 0:
        assert qv.HTTP.Get(web.url("/fail"), maxRetries=retries) == ""
    else:
        with pytest.raises(Exception, match="^Get HTTP错误: 500 Server Error"):
            qv.HTTP.Get(web.url("/fail"), maxRetries=retries)
    assert len(web.requests) == requests


def test_a_negative_back_off_fails_at_the_first_pause(qv, web):
    web.route("/fail", Answer(500))
    with pytest.raises(ValueError):
        qv.HTTP.Get(web.url("/fail"), maxRetries=1, backoffFactor=-1)
    assert len(web.requests) == 1
    with pytest.raises(Exception, match="^Get HTTP错误"):
        qv.HTTP.Get(web.url("/fail"), maxRetries=0, backoffFactor=-1)


def test_a_silent_server_times_out(qv, web):
    web.route("/slow", Answer(200, b"late", delay=1.5))
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(web.url("/slow"), delayTime=200, maxRetries=1, backoffFactor=0)
    assert str(error.value).startswith("Get请求超时: ")
    assert error.value.__cause__ is not None
    assert len(web.requests) == 2
    # No limit at all: 0 waits for the late answer.
    assert qv.HTTP.Get(web.url("/slow"), delayTime=0) == "late"


@pytest.mark.parametrize("url", [
    "127.0.0.1/nothing",           # no scheme
    "ftp://127.0.0.1/file",        # not http or https
    "file:///etc/passwd",
    "http://[not an address/",
])
def test_bad_addresses_are_request_failures(qv, web, url):
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(url, maxRetries=1, backoffFactor=0)
    assert str(error.value).startswith("Get请求异常: ")
    assert error.value.__cause__ is not None


def _with_password(url):
    return url.replace("://", "://user:S3cr3t@", 1)


# (address, route of the test server): every way a request fails with its
# address in the text.
PASSWORD_CASES = [
    ("http://user:S3cr3t@127.0.0.1:1/x", None),                            # refused connection
    ("ftp://user:S3cr3t@127.0.0.1/x", None),                               # not http
    ("user:S3cr3t@127.0.0.1/x", None),                                     # no scheme
    ("http://user:S3cr3t@127.0.0.1:99999/x", None),                        # invalid address
    ("/missing", None),                                                    # status error
    ("/slow", Answer(200, b"late", delay=1.5)),                            # time-out
    ("/away", Answer(302, b"", {"Location": "http://user:S3cr3t@[bad/"})),  # invalid redirect
    ("/loop", Answer(302, b"", {"Location": "/loop"})),                    # redirect limit
]


@pytest.mark.parametrize("url, answer", PASSWORD_CASES)
def test_passwords_in_addresses_stay_out_of_error_texts(qv, web, url, answer):
    if url.startswith("/"):
        if answer:
            web.route(url, answer)
        url = _with_password(web.url(url))
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(url, delayTime=500, maxRetries=0)
    texts = [str(error.value), str(error.value.__cause__)]
    assert all("S3cr3t" not in text and "user:******@" in text for text in texts), texts


# Addresses that libcurl or the commands refuse: a "/", "?" or "#" in the
# password (generated passwords have them), a slip in "scheme://", and a
# server's redirect to such an address.
REFUSED_ADDRESSES = [
    "http://user:pa/S3cr3t1@127.0.0.1:9/",
    "https://user:pa#S3cr3t2@127.0.0.1:9/",
    "http://user:pa?S3cr3t3@127.0.0.1:9/",
    "http:/user:S3cr3t5@127.0.0.1:9/",
    "http//user:S3cr3t6@127.0.0.1:9/",
    "https://user:/S3cr3t7@127.0.0.1:9/",
    "user:/S3cr3t8@127.0.0.1:9/",
    # A word, ":" and one "/" may be a scheme with a slip or a user with a
    # password that begins with "/"; a "/" in a user name ends the host part
    # before the login, and the request goes to the host before it.
    "user:/S3cr3t9:x@127.0.0.1:9/",
    "http://127.0.0.1/us/er:S3cr3t10@127.0.0.1:9/",
    "/away",
]

ADDRESS_COMMANDS = {
    "Get": lambda qv, url, tmp: qv.HTTP.Get(url, maxRetries=0),
    "Post": lambda qv, url, tmp: qv.HTTP.Post(url, {"a": "1"}, maxRetries=0),
    "GetFile": lambda qv, url, tmp: qv.HTTP.GetFile(url, str(tmp / "got.bin"), maxRetries=0),
}


@pytest.mark.parametrize("command", list(ADDRESS_COMMANDS))
@pytest.mark.parametrize("url", REFUSED_ADDRESSES)
def test_passwords_in_refused_addresses_stay_out_of_error_texts(qv, web, tmp_path, url, command):
    if url == "/away":
        web.route(url, Answer(302, b"", {"Location": "http://user:pa#S3cr3t4@127.0.0.1:9/"}))
        url = web.url(url)
    with pytest.raises(Exception) as error:
        ADDRESS_COMMANDS[command](qv, url, tmp_path)
    texts = [str(error.value), str(error.value.__cause__)]
    assert all("S3cr3t" not in text and ":******@127.0.0.1:9/" in text for text in texts), texts


def test_a_password_that_ends_the_host_early(qv, web):
    # "digits then /": read as host 127.0.0.1, the test server's port and a
    # path; the server's 404 names the address with the rest masked.
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(web.url("/S3cr3t@127.0.0.1:9/"), maxRetries=0)
    texts = [str(error.value), str(error.value.__cause__)]
    assert all("S3cr3t" not in text and "127.0.0.1:******@127.0.0.1:9/" in text for text in texts), texts
    # "/" first: the host would be "user" (or 127.0.0.1 on port 80), the
    # password its path. Refused; neither that host nor the one after the
    # "@" gets anything.
    web.clear()
    port = web.url("").rsplit(":", 1)[1]
    for url in ["http://user:/S3cr3t@127.0.0.1:%s/x" % port, "http://127.0.0.1:/S3cr3t@127.0.0.1:%s/x" % port]:
        with pytest.raises(Exception) as error:
            qv.HTTP.Get(url, maxRetries=0)
        assert str(error.value).startswith("Get请求异常: Invalid URL '"), str(error.value)
        assert "S3cr3t" not in str(error.value) and ":******@127.0.0.1:" in str(error.value)
    assert web.requests == []


def test_blanks_and_other_characters_in_addresses_are_quoted(qv, web):
    web.echo("/a%20b/%E5%90%8D")
    assert qv.HTTP.Get(web.url("/a b/名?q=1 2&r=\"x\""), returnJson=True)["query"] == "q=1%202&r=%22x%22"
    assert web.requests[-1].path == "/a%20b/%E5%90%8D"


def test_redirects_are_followed_within_http_only(qv, web):
    web.echo("/landing")
    web.route("/hop", Answer(302, b"", {"Location": "/landing", "Set-Cookie": "hop=1; Path=/"}))
    seen = qv.HTTP.Get(web.url("/hop"), returnJson=True)
    # A cookie set along the chain travels with it, and ends with the request.
    assert seen["cookies"] == {"hop": "1"}
    assert qv.HTTP.Get(web.url("/landing"), returnJson=True)["cookies"] == {}
    web.route("/away", Answer(302, b"", {"Location": "file:///etc/passwd"}))
    with pytest.raises(Exception, match="^Get请求异常: "):
        qv.HTTP.Get(web.url("/away"), maxRetries=0)


@pytest.mark.parametrize("setter, value", [
    ("SetHeaders", {"X-Test": "a\r\nX-Injected: 1"}),
    ("SetHeaders", {"X-Test\n": "a"}),
    ("SetCookies", {"a": "1\r\nX-Injected: 1"}),
])
def test_line_breaks_in_headers_and_cookies_are_refused(qv, web, setter, value):
    web.echo("/x")
    getattr(qv.HTTP, setter)(value)
    with pytest.raises(Exception, match="^Get请求异常: "):
        qv.HTTP.Get(web.url("/x"), maxRetries=0)
    assert web.requests == []


def test_json_that_does_not_parse_is_a_request_failure(qv, web):
    web.route("/html", Answer(200, b"<html></html>", {"Content-Type": "text/html"}))
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(web.url("/html"), returnJson=True, maxRetries=1, backoffFactor=0)
    assert str(error.value) == "Get请求异常: Expecting value: line 1 column 1 (char 0)"
    assert len(web.requests) == 2
    web.route("/null", Answer(200, b"null", {"Content-Type": "application/json"}))
    assert qv.HTTP.Get(web.url("/null"), returnJson=True) is None


def test_other_failures_are_named_unknown(qv, web, other, monkeypatch):
    web.route("/page", Answer(200, b"x"))

    def broken(resp):
        raise RuntimeError("no encoding today")
    monkeypatch.setattr(other, "_determine_encoding", broken)
    with pytest.raises(Exception) as error:
        qv.HTTP.Get(web.url("/page"), maxRetries=1, backoffFactor=0)
    assert str(error.value) == "Get未知异常: no encoding today"
    assert error.value.__cause__ is None and error.value.__context__ is not None
    assert len(web.requests) == 2


@pytest.mark.parametrize("kwargs, text", [
    ({"url": 5}, "5 type should be str"),
    ({"form": [1]}, "[1] type should be str or dict"),
    ({"delayTime": 1500.0}, "1500.0 type should be int"),
    ({"maxRetries": "3"}, "3 type should be int"),
    ({"backoffFactor": "0.5"}, "0.5 type should be int or float"),
    ({"raiseForStatus": 1}, "1 type should be bool"),
    ({"returnJson": None}, "None type should be bool"),
])
def test_get_argument_checks(qv, web, kwargs, text):
    arguments = {"url": web.url("/x")}
    arguments.update(kwargs)
    with pytest.raises(TypeError) as error:
        qv.HTTP.Get(**arguments)
    assert str(error.value) == text
    assert web.requests == []


def test_ctrl_c_ends_a_request_and_a_pause(qv, web):
    web.route("/slow", Answer(200, b"late", delay=3))
    web.route("/fail", Answer(500))
    for path, retries in (("/slow", 0), ("/fail", 1)):
        timer = threading.Timer(0.3, _thread.interrupt_main)
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                qv.HTTP.Get(web.url(path), delayTime=0, maxRetries=retries, backoffFactor=5)
        finally:
            timer.cancel()
    assert len(web.requests) == 2


@pytest.mark.parametrize("variable", ["REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"])
def test_https_trusts_the_authority_a_variable_names(qv, tls_web, authority, monkeypatch, variable):
    tls_web.route("/secure", Answer(200, b"secret page"))
    monkeypatch.delenv("REQUESTS_CA_BUNDLE")
    monkeypatch.setenv(variable, authority[0])
    assert qv.HTTP.Get(tls_web.url("/secure")) == "secret page"


def test_https_refuses_an_unknown_authority_and_a_wrong_name(qv, tls_web, monkeypatch):
    tls_web.route("/secure", Answer(200, b"secret page"))
    # The certificate names localhost, not 127.0.0.1.
    with pytest.raises(Exception, match="^Get请求异常: "):
        qv.HTTP.Get(tls_web.url("/secure").replace("localhost", "127.0.0.1"), maxRetries=0)
    assert tls_web.requests == []
    monkeypatch.delenv("REQUESTS_CA_BUNDLE")
    with pytest.raises(Exception, match="^Get请求异常: .*certificate"):
        qv.HTTP.Get(tls_web.url("/secure"), maxRetries=0)
