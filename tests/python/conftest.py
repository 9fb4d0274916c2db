"""Shared fixtures: the GTK sample app, the package imported once, and fresh
interpreters for the start-up tests."""
import os
import subprocess
import sys
import uuid

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PYTHON = "/usr/bin/python3"
PYTHONPATH = os.path.join(REPO, "python")
SAMPLE_APP = os.path.join(REPO, "tests", "apps", "sample_app.py")

if PYTHONPATH not in sys.path:
    sys.path.insert(0, PYTHONPATH)


class SampleApp:
    def __init__(self, title, x=100, y=100):
        self.title = title
        self.process = subprocess.Popen([PYTHON, SAMPLE_APP, "--title", title, "--x", str(x), "--y", str(y)],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if line.strip() != "ready":
            self.close()
            raise RuntimeError("the sample app did not start")

    @property
    def pid(self):
        return self.process.pid

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


@pytest.fixture
def sample_app():
    """A factory: sample_app() starts one window with a unique title; all end with the test."""
    apps = []

    def start(title=None, **position):
        app = SampleApp(title or "sample " + uuid.uuid4().hex[:8], **position)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.close()


@pytest.fixture(scope="session")
def log_folder(tmp_path_factory):
    """The package writes @AutomationLog.txt into the current folder: keep it out of the tree."""
    folder = tmp_path_factory.mktemp("cwd")
    old = os.getcwd()
    os.chdir(folder)
    yield folder
    os.chdir(old)


@pytest.fixture(scope="session")
def qv(log_folder):
    import qvrpa.qvworker
    return qvrpa.qvworker


@pytest.fixture(scope="session")
def pb(qv):
    return qv._pb


def run_python(code, cwd, runtime_dir, timeout=60):
    """Runs `code` in a fresh interpreter with its own single-instance folder."""
    env = dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=str(runtime_dir))
    return subprocess.run([PYTHON, "-c", code], cwd=str(cwd), env=env, capture_output=True, text=True,
                          timeout=timeout)
