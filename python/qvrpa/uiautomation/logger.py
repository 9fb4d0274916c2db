"""The layer's log: lines appended to a file and echoed on standard output."""
import os
import threading

from ._backend import files as _files

_lock = threading.Lock()
# Relative on purpose: scripts expect the log in whatever folder they run
# from at the moment they write, so it is resolved at each call.
_log_file = "@AutomationLog.txt"


class Logger:
    """Writes log lines; every method is static."""

    @staticmethod
    def SetLogFile(path):
        """Makes `path` the file that later lines go to by default."""
        global _log_file
        path = os.fspath(path)
        if not isinstance(path, str) or not path:
            raise ValueError("log file must be a non-empty path: %r" % (path,))
        with _lock:
            _log_file = path

    @staticmethod
    def GetLogFile():
        with _lock:
            return _log_file

    @staticmethod
    def WriteLine(log, consoleColor=-1, writeToFile=True, printToStdout=True, logFile=None):
        """Appends `log` as one line to the log file and prints it.

        consoleColor is accepted for scripts that pass it; terminal colours
        are not part of what the log records.
        """
        if not isinstance(log, str):
            log = str(log)
        if printToStdout:
            print(log, flush=True)
        if writeToFile:
            path = Logger.GetLogFile() if logFile is None else os.fspath(logFile)
            # One engine write per line keeps lines from threads and
            # processes sharing the file whole.
            _files.append_line(path, log)
