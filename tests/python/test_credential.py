"""Credentials in the virtual desktop's throwaway keyring."""
import uuid

import pytest

from conftest import run_python


@pytest.fixture
def name(qv):
    """A credential name of this test alone; removed afterwards."""
    made = "qv test " + uuid.uuid4().hex
    yield made
    for kind in ("normal", "windows"):
        qv.Credential.Delete(made, kind)


def test_round_trip(qv, name):
    assert qv.Credential.Add(name, "用户", "密码 p@ss", comment="备注") is True
    assert qv.Credential.Get(name) == {"username": "用户", "password": "密码 p@ss", "comment": "备注"}
    assert list(qv.Credential.Get(name)) == ["username", "password", "comment"]
    assert qv.Credential.Delete(name) is True
    assert qv.Credential.Get(name) is None
    assert qv.Credential.Delete(name) is False


def test_defaults_store_empty_texts(qv, name):
    assert qv.Credential.Add(name) is True
    assert qv.Credential.Get(name) == {"username": "", "password": "", "comment": ""}


def test_kinds_are_kept_apart(qv, name):
    assert qv.Credential.Add(name, "a", "1") and qv.Credential.Add(name, "b", "2", credType="windows")
    assert qv.Credential.Get(name)["username"] == "a"
    assert qv.Credential.Get(name, "windows")["username"] == "b"
    assert qv.Credential.Delete(name, "windows") is True
    assert qv.Credential.Get(name, "windows") is None
    assert qv.Credential.Get(name)["username"] == "a"


def test_an_unlisted_kind(qv, name):
    assert qv.Credential.Add(name, "a", "1", credType="Normal") is True
    assert qv.Credential.Get(name)["username"] == "a"
    with pytest.raises(Exception) as caught:
        qv.Credential.Get(name, "Normal")
    assert type(caught.value) is Exception
    assert str(caught.value).startswith("读取凭据失败: ")
    assert qv.Credential.Delete(name, "Normal") is False
    with pytest.raises(TypeError):
        qv.Credential.Add(name, credType=["normal"])


@pytest.mark.parametrize("first, second", [("session", "localComputer"), ("localComputer", "session"),
                                           ("enterprise", "Session")])
def test_adding_again_replaces_whatever_the_persistence(qv, name, first, second):
    assert qv.Credential.Add(name, "old", "1", saveType=first) is True
    assert qv.Credential.Add(name, "new", "2", saveType=second) is True
    assert qv.Credential.Get(name)["username"] == "new"
    assert qv.Credential.Delete(name) is True
    assert qv.Credential.Get(name) is None


def test_trailing_nul_characters_are_dropped(qv, name):
    assert qv.Credential.Add(name, "u", "secret\0\0")
    assert qv.Credential.Get(name)["password"] == "secret"


def test_values_that_cannot_be_stored_give_false(qv, name):
    assert qv.Credential.Add(name, 5) is False
    assert qv.Credential.Add(name, "u", "\ud800") is False
    assert qv.Credential.Get(name) is None


def test_without_a_secret_service(tmp_path):
    code = ("import qvrpa.qvworker as q\n"
            "print(q.Credential.Add('x', 'u', 'p'), q.Credential.Delete('x'))\n"
            "try:\n    q.Credential.Get('x')\nexcept Exception as e:\n    print(type(e).__name__, str(e)[:8])\n")
    import os
    env_bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + str(tmp_path / "no-bus")
    try:
        done = run_python(code, tmp_path, tmp_path)
    finally:
        if env_bus is None:
            del os.environ["DBUS_SESSION_BUS_ADDRESS"]
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = env_bus
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-2:] == ["False False", "Exception 读取凭据失败: "]
