"""The core library's error type."""


class qvBotException(Exception):
    """Raised by the core library's own operations, such as a picker selector that
    cannot be read."""
