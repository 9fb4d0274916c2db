"""HTTP.PostFile and HTTP.GetFile: multipart uploads and downloads."""
import os

import pytest

from http_fixtures import Answer, _plain_server, parts_of, web  # noqa: F401 (fixtures)


@pytest.fixture
def folder(tmp_path):
    (tmp_path / "a.txt").write_bytes(b"first file")
    (tmp_path / "b.bin").write_bytes(bytes(range(256)) * 40)
    (tmp_path / "noext").write_bytes(b"")
    return tmp_path


def test_post_file_sends_one_part_per_path(qv, web, folder):
    web.route("/up", Answer(200, b"stored"))
    qv.HTTP.SetCookies({"c": "1"})
    files = {"one": str(folder / "a.txt"), "many": [str(folder / "b.bin"), "", None, str(folder / "noext"),
                                                    str(folder / "a.txt")]}
    assert qv.HTTP.PostFile(web.url("/up"), files, form={"note": "备注"}) == "stored"
    request = web.requests[-1]
    assert request.cookies == {"c": "1"}
    assert parts_of(request) == [
        ("note", None, None, "备注".encode("utf-8")),
        ("one", "a.txt", "text/plain", b"first file"),
        ("many", "b.bin", "application/octet-stream", bytes(range(256)) * 40),
        ("many", "noext", "application/octet-stream", b""),
        ("many", "a.txt", "text/plain", b"first file"),
    ]


def test_upload_names_are_escaped(qv, web, tmp_path):
    web.route("/up", Answer(200, b"ok"))
    odd = tmp_path / 'say "hi"; x=1.txt'
    odd.write_bytes(b"odd")
    qv.HTTP.PostFile(web.url("/up"), {"f": str(odd)})
    body = web.requests[-1].body
    assert b'filename="say %22hi%22; x=1.txt"' in body
    assert body.count(b"Content-Disposition") == 1


@pytest.mark.parametrize("files, text", [
    ({}, "没有可用的文件可上传（检查 paths/权限）"),
    ({"f": [None, ""]}, "没有可用的文件可上传（检查 paths/权限）"),
])
def test_nothing_to_upload(qv, web, files, text):
    web.route("/up", Answer(200, b"ok"))
    with pytest.raises(ValueError) as error:
        qv.HTTP.PostFile(web.url("/up"), files, backoffFactor=5)
    assert str(error.value) == text
    assert web.requests == []


def test_fields_without_a_value_are_handed_on(qv, web):
    web.route("/up", Answer(200, b"ok"))
    assert qv.HTTP.PostFile(web.url("/up"), {"none": None, "empty": ""}) == "ok"
    assert parts_of(web.requests[-1]) == [("empty", "empty", "application/octet-stream", b"")]


def test_missing_and_unreadable_paths_stop_at_once(qv, web, folder):
    web.route("/up", Answer(200, b"ok"))
    for path in (str(folder / "missing.txt"), str(folder)):
        with pytest.raises(OSError) as error:
            qv.HTTP.PostFile(web.url("/up"), {"ok": str(folder / "a.txt"), "bad": path}, backoffFactor=5)
        assert str(error.value) == "文件不存在或不可访问: " + path
    if os.geteuid() != 0:
        locked = folder / "locked.txt"
        locked.write_bytes(b"x")
        locked.chmod(0)
        with pytest.raises(OSError) as error:
            qv.HTTP.PostFile(web.url("/up"), {"f": str(locked)})
        assert str(error.value).startswith("打开文件失败 " + str(locked) + ": ")
    assert web.requests == []


def test_text_form_beside_files_is_refused_at_once(qv, web, folder):
    web.route("/up", Answer(200, b"ok"))
    with pytest.raises(ValueError):
        qv.HTTP.PostFile(web.url("/up"), {"f": str(folder / "a.txt")}, form="a=1", backoffFactor=5)
    assert web.requests == []


def test_post_file_retries_and_sends_each_file_again(qv, web, folder):
    web.route("/up", Answer(500), Answer(200, b'{"ok": 1}', {"Content-Type": "application/json"}))
    assert qv.HTTP.PostFile(web.url("/up"), {"f": str(folder / "a.txt")}, maxRetries=1, backoffFactor=0,
                            returnJson=True) == {"ok": 1}
    assert [parts_of(r)[0][3] for r in web.requests] == [b"first file", b"first file"]
    web.route("/bad", Answer(500, b"broken"))
    with pytest.raises(Exception, match="^PostFile HTTP错误: 500 Server Error"):
        qv.HTTP.PostFile(web.url("/bad"), {"f": str(folder / "a.txt")}, maxRetries=0)
    assert qv.HTTP.PostFile(web.url("/bad"), {"f": str(folder / "a.txt")}, raiseForStatus=False) == "broken"
    count = len(web.requests)
    assert qv.HTTP.PostFile(web.url("/bad"), {"f": "/no/such/file"}, maxRetries=-1) == ""
    assert len(web.requests) == count


@pytest.mark.parametrize("kwargs, text", [
    ({"files": ["a"]}, "['a'] type should be dict"),
    ({"form": 5}, "5 type should be dict or list or str or bytes"),
    ({"delayTime": None}, "None type should be int"),
    ({"backoffFactor": "1"}, "1 type should be int or float"),
])
def test_post_file_argument_checks(qv, web, kwargs, text):
    arguments = {"url": web.url("/up"), "files": {"f": "/no/such/file"}}
    arguments.update(kwargs)
    with pytest.raises(TypeError) as error:
        qv.HTTP.PostFile(**arguments)
    assert str(error.value) == text


def test_get_file_stores_the_whole_body(qv, web, tmp_path):
    body = os.urandom(8192 * 2 + 100)
    web.route("/f", Answer(200, body, {"Content-Type": "application/octet-stream"}))
    target = tmp_path / "out.bin"
    assert qv.HTTP.GetFile(web.url("/f"), str(target), form={"a": 1}) is True
    assert target.read_bytes() == body
    assert web.requests[-1].query == "a=1"
    web.route("/empty", Answer(200, b""))
    assert qv.HTTP.GetFile(web.url("/empty"), str(target)) is True
    assert target.read_bytes() == b""
    assert os.listdir(tmp_path) == ["out.bin"]


def test_get_file_never_spoils_an_older_file(qv, web, tmp_path):
    target = tmp_path / "keep.txt"
    target.write_bytes(b"older content")
    target.chmod(0o640)
    web.route("/missing", Answer(404, b"nothing"))
    with pytest.raises(Exception, match="^GetFile HTTP错误: 404 Client Error"):
        qv.HTTP.GetFile(web.url("/missing"), str(target), maxRetries=1, backoffFactor=0)
    assert len(web.requests) == 2
    web.route("/slow", Answer(200, b"late", delay=1))
    with pytest.raises(Exception, match="^GetFile请求超时: "):
        qv.HTTP.GetFile(web.url("/slow"), str(target), delayTime=100, maxRetries=0)
    assert target.read_bytes() == b"older content"
    assert os.listdir(tmp_path) == ["keep.txt"]
    # Replaced once an answer passes, keeping its permissions.
    web.route("/new", Answer(200, b"newer"))
    assert qv.HTTP.GetFile(web.url("/new"), str(target)) is True
    assert target.read_bytes() == b"newer" and (target.stat().st_mode & 0o777) == 0o640


def test_get_file_that_cannot_be_written_returns_false_at_once(qv, web, tmp_path):
    web.route("/f", Answer(200, b"data"))
    assert qv.HTTP.GetFile(web.url("/f"), str(tmp_path / "no" / "such" / "folder.txt"), backoffFactor=5) is False
    assert qv.HTTP.GetFile(web.url("/f"), str(tmp_path)) is False
    assert len(web.requests) == 2
    assert os.listdir(tmp_path) == []
    assert qv.HTTP.GetFile(web.url("/f"), str(tmp_path / "x"), maxRetries=-1) is False
    assert len(web.requests) == 2


@pytest.mark.parametrize("kwargs, text", [
    ({"url": 1}, "1 type should be str"),
    ({"file": None}, "None type should be str"),
    ({"form": ["a"]}, "['a'] type should be str or dict"),
    ({"maxRetries": 0.5}, "0.5 type should be int"),
    ({"backoffFactor": [1]}, "[1] type should be int or float"),
])
def test_get_file_argument_checks(qv, web, tmp_path, kwargs, text):
    arguments = {"url": web.url("/f"), "file": str(tmp_path / "x")}
    arguments.update(kwargs)
    with pytest.raises(TypeError) as error:
        qv.HTTP.GetFile(**arguments)
    assert str(error.value) == text
    assert web.requests == []
