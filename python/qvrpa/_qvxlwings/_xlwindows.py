"""The platform level of the library. On this desktop every application kind
is the same headless office, so the wrappers only carry it through."""
from . import main as _main


class COMRetryObjectWrapper:
    def __init__(self, inner):
        self._inner = inner

    def __getattr__(self, name):
        return getattr(self._inner, name)


class App:
    """The platform-level application: starts an office unless `xl` already is one."""

    def __init__(self, visible=False, add_book=False, xl=None):
        self.visible = visible
        self.xl = xl
        self.office = _main._start_office()
