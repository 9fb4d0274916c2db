"""Logger.WriteLine: lines appended to the log file and echoed on stdout."""
import os
import threading

import pytest

from qvrpa import uiautomation as uia


@pytest.fixture
def cwd(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture
def restore_log_file():
    old = uia.Logger.GetLogFile()
    yield
    uia.Logger.SetLogFile(old)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def test_lines_go_to_the_default_file_and_to_stdout(cwd, capsys):
    uia.Logger.WriteLine("first line")
    uia.Logger.WriteLine("second, quiet", printToStdout=False)
    uia.Logger.WriteLine("only printed", writeToFile=False)
    uia.Logger.WriteLine(12345, consoleColor=3, printToStdout=False)
    uia.Logger.WriteLine("中文 and ümlauts", printToStdout=False)
    assert read(cwd / "@AutomationLog.txt") == "first line\nsecond, quiet\n12345\n中文 and ümlauts\n"
    assert capsys.readouterr().out == "first line\nonly printed\n"


def test_an_existing_log_is_appended_to(cwd):
    (cwd / "@AutomationLog.txt").write_text("earlier\n", encoding="utf-8")
    uia.Logger.WriteLine("later", printToStdout=False)
    assert read(cwd / "@AutomationLog.txt") == "earlier\nlater\n"


def test_the_default_file_follows_the_current_folder(cwd, monkeypatch):
    (cwd / "a").mkdir()
    (cwd / "b").mkdir()
    monkeypatch.chdir(cwd / "a")
    uia.Logger.WriteLine("in a", printToStdout=False)
    monkeypatch.chdir(cwd / "b")
    uia.Logger.WriteLine("in b", printToStdout=False)
    assert read(cwd / "a" / "@AutomationLog.txt") == "in a\n"
    assert read(cwd / "b" / "@AutomationLog.txt") == "in b\n"


def test_log_file_argument_and_set_log_file(cwd, restore_log_file):
    uia.Logger.WriteLine("one off", printToStdout=False, logFile=str(cwd / "other.log"))
    uia.Logger.SetLogFile(cwd / "set.log")
    uia.Logger.WriteLine("by default now", printToStdout=False)
    assert read(cwd / "other.log") == "one off\n"
    assert read(cwd / "set.log") == "by default now\n"
    assert not os.path.exists(cwd / "@AutomationLog.txt")


def test_lines_from_many_threads_stay_whole(cwd):
    line = "x" * 3000

    def write(n):
        for _ in range(50):
            uia.Logger.WriteLine("%d %s" % (n, line), printToStdout=False)

    threads = [threading.Thread(target=write, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    lines = read(cwd / "@AutomationLog.txt").splitlines()
    assert len(lines) == 400
    assert all(l.split(" ", 1)[1] == line for l in lines)


def test_a_log_in_a_missing_folder_raises_os_error(cwd):
    with pytest.raises(OSError):
        uia.Logger.WriteLine("lost", printToStdout=False, logFile=str(cwd / "missing" / "x.log"))
