"""The lazy component loader of the utility module."""
import json
import sys
import threading

import pytest

from conftest import run_python


@pytest.fixture
def loader(qv):
    return sys.modules["qvrpa.qvworker._other"]._LazyImport


def test_paths_resolve_to_modules_submodules_and_attributes(loader):
    import json as json_module
    import xml.etree.ElementTree as tree
    cases = [
        ("json", json_module),
        ("json.loads", json_module.loads),
        ("xml.etree.ElementTree", tree),
        ("xml.etree.ElementTree.parse", tree.parse),
        ("os.path.join", __import__("os").path.join),
        ("datetime.datetime.now", None),
    ]
    for path, expected in cases:
        found = loader.get(path)
        if expected is not None:
            assert found is expected, path
        assert loader.get(path) is found
        assert loader._cache[path] is found


def test_a_submodule_that_its_package_does_not_import_is_imported_by_name(tmp_path):
    code = ("import sys\nimport qvrpa.qvworker\nother = sys.modules['qvrpa.qvworker._other']\n"
            "sys.modules.pop('email.mime.text', None)\n"
            "print(other._LazyImport.get('email.mime.text.MIMEText').__name__)\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "MIMEText"


def test_the_engine_and_its_areas_load_by_dotted_path(loader):
    system = loader.get("qvrpa.qvworker._native.system")
    assert system is sys.modules["qvrpa.qvworker._native"].system


def test_failures(loader):
    with pytest.raises(RuntimeError) as missing:
        loader.get("no_such_package_qv.thing")
    assert str(missing.value).startswith('Failed to import "no_such_package_qv.thing": ')
    assert isinstance(missing.value.__cause__, ModuleNotFoundError)
    with pytest.raises(RuntimeError):
        loader.get("no_such_package_qv.thing")
    assert "no_such_package_qv.thing" not in loader._cache
    with pytest.raises(RuntimeError) as attribute:
        loader.get("json.no_such_name")
    assert str(attribute.value).endswith(str(attribute.value.__cause__))
    assert isinstance(attribute.value.__cause__, AttributeError)
    with pytest.raises(RuntimeError, match='^Failed to import "5": '):
        loader.get(5)
    with pytest.raises(ValueError):
        loader.get("")
    with pytest.raises(TypeError):
        loader.get(["json"])
    assert not loader._lock.locked()


def test_a_hit_takes_no_lock(loader):
    loader.get("json")
    found = []
    with loader._lock:
        reader = threading.Thread(target=lambda: found.append(loader.get("json")))
        reader.start()
        reader.join(5)
        assert found == [sys.modules["json"]]


def test_importing_the_package_loads_only_what_start_up_needs(tmp_path):
    code = ("import sys, json\nimport qvrpa.qvworker\n"
            "other = sys.modules['qvrpa.qvworker._other']\n"
            "print(json.dumps([sorted(other._LazyImport._cache), [m for m in ('psutil', 'requests', 'numpy')"
            " if m in sys.modules]]))\n")
    done = run_python(code, tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    cache, loaded = json.loads(done.stdout.splitlines()[-1])
    # The run log's class, the dialogs' icon and the browser link's settings file.
    assert "datetime.datetime" in cache
    assert set(cache) <= {"datetime.datetime", "base64.b64decode", "configobj.ConfigObj"}
    assert loaded == []
