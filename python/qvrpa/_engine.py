"""Loads the C++ engine module for every package of qvrpa.

The engine is built into the qvworker package folder as ``qvrpa.qvworker._native``.
Importing it by that name would run the qvworker start-up first, and the start-up
itself needs the UI Automation layer, which needs the engine; so the layers below
qvworker load the extension file directly and register it under its full name, and
qvworker's own ``from . import _native`` then finds that same module object.
"""
import importlib.machinery
import importlib.util
import os
import sys
import threading

_NAME = "qvrpa.qvworker._native"
_lock = threading.Lock()


def native():
    module = sys.modules.get(_NAME)
    if module is not None:
        return module
    with _lock:
        module = sys.modules.get(_NAME)
        if module is not None:
            return module
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "qvworker")
        for suffix in importlib.machinery.EXTENSION_SUFFIXES:
            path = os.path.join(folder, "_native" + suffix)
            if os.path.isfile(path):
                loader = importlib.machinery.ExtensionFileLoader(_NAME, path)
                spec = importlib.util.spec_from_file_location(_NAME, path, loader=loader)
                module = importlib.util.module_from_spec(spec)
                sys.modules[_NAME] = module
                try:
                    loader.exec_module(module)
                except BaseException:
                    del sys.modules[_NAME]
                    raise
                return module
        raise ImportError("the qvworker engine is not built: no _native module in " + folder,
                          name=_NAME)
