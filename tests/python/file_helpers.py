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
