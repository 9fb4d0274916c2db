"""Small real trees for the File command tests, and the engine's fault hook
for the refusals a root test run cannot meet otherwise."""
import contextlib
import errno
import importlib
import os


def make_tree(root, spec):
    """spec: {"a.txt": "content", "sub/": None, "sub/b.txt": "x", "link": ("->", target)}"""
    root = str(root)
    for rel, value in spec.items():
        path = os.path.join(root, rel)
        if rel.endswith("/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(value, tuple):
            os.symlink(value[1], path)
        elif isinstance(value, bytes):
            with open(path, "wb") as f:
                f.write(value)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(value or "")
    return root


def utility(qv):
    """The utility module, where the File and Path classes and their helpers live."""
    return importlib.import_module("qvrpa.qvworker._other")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


@contextlib.contextmanager
def refused(qv, op, target, code=errno.EACCES):
    """The engine's `op` on `target` fails with `code` while the block runs."""
    files = utility(qv)._engine.files
    files._inject_failure(op, str(target), code)
    try:
        yield
    finally:
        files._clear_injected_failures()


# A second user on this machine, a member of group 2000 and of no other, as
# root makes it: tests run as root, whose writes no permission stops.
SECOND_USER = ("setpriv", "--reuid=4321", "--regid=2000", "--clear-groups")


@contextlib.contextmanager
def open_folder():
    """A fresh folder under /tmp that every user may enter and write in, with
    a private runtime folder for the second user's interpreter."""
    import shutil
    import tempfile
    folder = tempfile.mkdtemp(prefix="qvshared.", dir="/tmp")
    try:
        os.chmod(folder, 0o777)
        runtime = os.path.join(folder, ".run")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, 4321, 2000)
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def second_user_env(folder):
    """The environment of the second user's interpreter: the package, and its
    own private folders (runtime, state) inside `folder`'s ".run"."""
    from conftest import PYTHONPATH
    run = os.path.join(folder, ".run")
    return dict(os.environ, PYTHONPATH=PYTHONPATH, XDG_RUNTIME_DIR=run, XDG_STATE_HOME=os.path.join(run, "state"),
                HOME=folder)


def run_as_second_user(code, folder, args=(), timeout=60):
    """Runs `code` (with `args` in sys.argv) in a fresh interpreter of the
    package as the second user, in `folder` (made by open_folder)."""
    import subprocess
    from conftest import PYTHON
    return subprocess.run(list(SECOND_USER) + [PYTHON, "-c", code, *args], cwd=folder, env=second_user_env(folder),
                           capture_output=True, text=True, timeout=timeout)


def start_as_second_user(code, folder, args=()):
    """Starts `code` as run_as_second_user does, with pipes to its input and
    output, and answers the process."""
    import subprocess
    from conftest import PYTHON
    return subprocess.Popen(list(SECOND_USER) + [PYTHON, "-c", code, *args], cwd=folder, env=second_user_env(folder),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
