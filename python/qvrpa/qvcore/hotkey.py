"""The decorator that every command of the command classes goes through."""
import functools

from .loggers import loggers


def hotkeyPause(function):
    """Wraps a command: the wrapper takes the command's own arguments and gives its
    own result. It records which command ran, by name only: argument values can be
    passwords or personal data and are never logged."""
    name = getattr(function, "__qualname__", getattr(function, "__name__", repr(function)))
    logger = loggers["qvcore"]

    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        if logger.isEnabledFor(10):
            logger.debug("command %s", name)
        return function(*args, **kwargs)

    return wrapper
