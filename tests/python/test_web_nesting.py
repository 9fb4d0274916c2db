"""JSON nested deeper than any real document, from a browser profile or in a
command: refused with the command's ordinary error, never by ending the
interpreter (so each case runs in a fresh one)."""
import json

import pytest

from conftest import run_python


def nested(levels):
    """A profile's Preferences with one member nested `levels` deep."""
    return '{"profile": {"exit_type": "Crashed"}, "x": ' + '{"a":' * levels + "1" + "}" * levels + "}"


def profile(tmp_path, preferences):
    """A user-data folder whose default profile holds `preferences`."""
    folder = tmp_path / "userdata"
    (folder / "Default").mkdir(parents=True)
    (folder / "Default" / "Preferences").write_text(preferences)
    return folder


def run(tmp_path, code):
    done = run_python("import qvrpa.qvworker as qv\nfrom qvrpa.qvworker import _web\n" + code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.mark.parametrize("levels", [30000, 100000])
def test_a_deeply_nested_preferences_file(tmp_path, levels):
    folder = profile(tmp_path, nested(levels))
    out = run(tmp_path, f"""
# What closing the browser runs: it leaves a file it cannot read as it is.
_web._RestoreBrowser(False, userData={str(folder)!r})
print("restored")
try:
    qv.Web.GetDownloadPath(userData={str(folder)!r})
except ValueError as error:
    print(error)
""")
    # The error names the file it read.
    assert out == ("restored\n%s is not valid JSON: arrays and objects nest deeper than 512 levels\n"
                   % (folder / "Default" / "Preferences"))
    assert (folder / "Default" / "Preferences").read_text() == nested(levels)


def test_preferences_nested_as_deep_as_real_ones_are_read(tmp_path):
    deep = {"download": {"default_directory": "/tmp/x"}, "profile": {}}
    level = deep["profile"]
    for _ in range(500):
        level["a"] = {}
        level = level["a"]
    folder = profile(tmp_path, json.dumps(deep))
    assert run(tmp_path, f"print(qv.Web.GetDownloadPath(userData={str(folder)!r}))") == "/tmp/x\n"


def test_a_command_nested_too_deeply_is_refused_before_it_is_sent(tmp_path):
    out = run(tmp_path, """
command = "x"
for _ in range(100000):
    command = [command]
try:
    _web._engine.web.encode_request(command)
except ValueError as error:
    print(error)
""")
    assert out == "the command nests deeper than 512 levels\n"
