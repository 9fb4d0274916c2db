"""HTTP.Post and HTTP.PostJson: what body reaches the server for each form."""
import json

import pytest

from http_fixtures import Answer, _plain_server, web  # noqa: F401 (fixtures)


@pytest.mark.parametrize("form, headers, body, content_type", [
    (None, {}, b"", None),
    (None, {"Content-Type": "application/json; charset=utf-8"}, b"{}", "application/json; charset=utf-8"),
    ({"a": "1", "名": "值 x"}, {}, b"a=1&%E5%90%8D=%E5%80%BC+x", "application/x-www-form-urlencoded"),
    ({"a": 1}, {"Content-Type": "APPLICATION/JSON"}, b'{"a": 1}', "APPLICATION/JSON"),
    # Only the exact key counts, and the test is a substring test.
    ({"a": 1}, {"content-type": "application/json"}, b"a=1", "application/json"),
    ({"a": 1}, {"Content-Type": "application/json-patch+json"}, b'{"a": 1}', "application/json-patch+json"),
    ({"a": 1}, {"Content-Type": "text/json"}, b"a=1", "text/json"),
    ({"many": ["1", "2"], "gone": None}, {}, b"many=1&many=2", "application/x-www-form-urlencoded"),
    ([("b", "2"), ("a", "1")], {}, b"b=2&a=1", "application/x-www-form-urlencoded"),
    ("text ü", {"Content-Type": "application/json"}, "text ü".encode("utf-8"), "application/json"),
    ("", {}, b"", None),
    (b"\x00raw", {}, b"\x00raw", None),
])
def test_post_bodies(qv, web, form, headers, body, content_type):
    web.route("/p", Answer(200, b"ok"))
    qv.HTTP.SetHeaders(headers)
    assert qv.HTTP.Post(web.url("/p"), form) == "ok"
    request = web.requests[-1]
    assert request.method == "POST"
    assert request.body == body
    assert request.headers.get("content-type") == content_type


@pytest.mark.parametrize("form, body", [(None, {}), ({}, {}), ({"a": [1, "二"], "b": None}, {"a": [1, "二"], "b": None})])
def test_post_json_bodies(qv, web, form, body):
    web.route("/j", Answer(200, b'{"done": true}', {"Content-Type": "application/json"}))
    assert qv.HTTP.PostJson(web.url("/j"), form, returnJson=True) == {"done": True}
    request = web.requests[-1]
    assert json.loads(request.body) == body
    assert request.headers["content-type"] == "application/json"


def test_posts_carry_the_shared_cookies(qv, web):
    web.echo("/e")
    qv.HTTP.SetCookies({"who": "robot"})
    assert qv.HTTP.Post(web.url("/e"), {"a": "1"}, returnJson=True)["cookies"] == {"who": "robot"}
    assert qv.HTTP.PostJson(web.url("/e"), {"a": "1"}, returnJson=True)["cookies"] == {"who": "robot"}


@pytest.mark.parametrize("command", ["Post", "PostJson"])
def test_post_failures_are_named_by_the_command(qv, web, command):
    web.route("/gone", Answer(404, b"gone"))
    with pytest.raises(Exception) as error:
        getattr(qv.HTTP, command)(web.url("/gone"), maxRetries=1, backoffFactor=0)
    assert str(error.value).startswith(command + " HTTP错误: 404 Client Error")
    assert len(web.requests) == 2
    assert getattr(qv.HTTP, command)(web.url("/gone"), maxRetries=-1) == ""
    assert len(web.requests) == 2
    web.route("/slow", Answer(200, b"late", delay=1))
    with pytest.raises(Exception, match="^" + command + "请求超时: "):
        getattr(qv.HTTP, command)(web.url("/slow"), delayTime=100, maxRetries=0)
    with pytest.raises(Exception, match="^" + command + "请求异常: "):
        getattr(qv.HTTP, command)("no-scheme", maxRetries=0)


@pytest.mark.parametrize("command, kwargs, text", [
    ("Post", {"url": None}, "None type should be str"),
    ("Post", {"form": (1, 2)}, "(1, 2) type should be dict or list or str or bytes"),
    ("Post", {"form": bytearray(b"x")}, "bytearray(b'x') type should be dict or list or str or bytes"),
    ("Post", {"form": True}, "True type should be dict or list or str or bytes"),
    ("PostJson", {"form": [1]}, "[1] type should be dict"),
    ("PostJson", {"form": "{}"}, "{} type should be dict"),
    ("Post", {"delayTime": 1.5}, "1.5 type should be int"),
    ("PostJson", {"maxRetries": 1.0}, "1.0 type should be int"),
    ("Post", {"backoffFactor": None}, "None type should be int or float"),
    ("PostJson", {"raiseForStatus": "yes"}, "yes type should be bool"),
    ("Post", {"returnJson": 0}, "0 type should be bool"),
])
def test_post_argument_checks(qv, web, command, kwargs, text):
    arguments = {"url": web.url("/p")}
    arguments.update(kwargs)
    with pytest.raises(TypeError) as error:
        getattr(qv.HTTP, command)(**arguments)
    assert str(error.value) == text
    assert web.requests == []


@pytest.mark.parametrize("command, form, text", [
    ("PostJson", {"when": object}, "PostJson请求异常: Object of type type is not JSON serializable"),
    ("PostJson", {"x": float("nan")}, "PostJson请求异常: Out of range float values are not JSON compliant"),
    ("Post", [("a", "1", "2")], "Post未知异常: form items must be pairs of name and value"),
])
def test_bodies_the_client_cannot_make_fail_their_attempts(qv, web, command, form, text):
    web.route("/p", Answer(200, b"ok"))
    with pytest.raises(Exception) as error:
        getattr(qv.HTTP, command)(web.url("/p"), form, maxRetries=1, backoffFactor=0)
    assert str(error.value) == text
    assert web.requests == []


def test_a_text_that_utf8_cannot_encode_fails_before_sending(qv, web):
    web.route("/p", Answer(200, b"ok"))
    with pytest.raises(UnicodeEncodeError):
        qv.HTTP.Post(web.url("/p"), "\ud800")
    assert web.requests == []


def test_posts_follow_a_see_other_redirect_as_get(qv, web):
    web.echo("/done")
    web.route("/form", Answer(303, b"", {"Location": "/done"}))
    assert qv.HTTP.Post(web.url("/form"), {"a": "1"}, returnJson=True)["method"] == "GET"
