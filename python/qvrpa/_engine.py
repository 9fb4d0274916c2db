"""Loads the C++ engine module for every package of qvrpa.

The engine module and the browser's native host are built into a build folder,
never into the source tree: the folder that QVWORKER_BUILD names, else build/
at the top of the checkout this package lies in (where scripts/build puts it).
The module is loaded from there as ``qvrpa.qvworker._native``. Importing it by
that name would run the qvworker start-up first, and the start-up itself needs
the UI Automation layer, which needs the engine; so the layers below qvworker
load the extension file directly and register it under its full name, and
qvworker's own ``from . import _native`` then finds that same module object.
"""
import importlib.machinery
import importlib.util
import os
import sys
import threading

_NAME = "qvrpa.qvworker._native"
_FOLDER_VARIABLE = "QVWORKER_BUILD"
_lock = threading.Lock()
# The most pixels a picture may have; the engine refuses bigger ones before
# decoding, and the image library's own bound, which it reads once when it
# loads, is set to the same figure before the engine loads it.
_MAX_PICTURE_PIXELS = 120000000
_PICTURE_PIXELS_VARIABLE = "OPENCV_IO_MAX_IMAGE_PIXELS"


def _bound_the_image_decoder():
    value = os.environ.get(_PICTURE_PIXELS_VARIABLE, "")
    if not (value.isdigit() and 0 < int(value) <= _MAX_PICTURE_PIXELS):
        os.environ[_PICTURE_PIXELS_VARIABLE] = str(_MAX_PICTURE_PIXELS)


def build_folder():
    """The folder that holds the built engine module and native host."""
    folder = os.environ.get(_FOLDER_VARIABLE)
    if folder:
        return os.path.abspath(folder)
    checkout = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(checkout, "build")


def native():
    module = sys.modules.get(_NAME)
    if module is not None:
        return module
    with _lock:
        module = sys.modules.get(_NAME)
        if module is not None:
            return module
        folder = build_folder()
        _bound_the_image_decoder()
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
        raise ImportError("the qvworker engine is not built: no _native module in %s (scripts/build "
                          "builds it there; %s names another build folder)" % (folder, _FOLDER_VARIABLE),
                          name=_NAME)
