"""The run log, each case in a fresh interpreter: its state is process-wide."""
import json
import os
import re

import pytest

from conftest import run_python

LINE = re.compile(r"^\[(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})\]\[(DEBUG|INFO|WARN|ERROR)\]\[([^\]]+)\]\[(\d+)\] (.*)$")


def run_script(tmp_path, body, name="robot.py"):
    """Runs `body` as the script file `name` in tmp_path; answers its stdout."""
    script = tmp_path / name
    script.write_text("import sys, os, json\nimport qvrpa.qvworker as q\nfrom qvrpa.qvworker import *\n" + body)
    done = run_python("import runpy; runpy.run_path(%r, run_name='__main__')" % str(script), tmp_path, tmp_path)
    assert done.returncode == 0, done.stderr
    return done.stdout


def log_lines(folder):
    lines = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            lines.extend(f.read().splitlines())
    return lines


def line_of(tmp_path, marker, name="robot.py"):
    """The line number of the script line that holds `marker`."""
    for number, text in enumerate((tmp_path / name).read_text().splitlines(), start=1):
        if marker in text:
            return number
    raise AssertionError(marker)


def test_first_line_creates_the_folder_of_import_time(tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    out = run_script(tmp_path, (
        "os.chdir('elsewhere')\n"
        "Log.Debug('not at level 2', isPrint=True)\n"
        "print(json.dumps([os.path.exists(Log._log_dir), Log._is_init]))\n"
        "Log.Info('ready')  # info line\n"
        "print(json.dumps([Log._log_dir, Log._log_file, Log._begin_timestamp, Log._max_size]))\n"))
    first, second = [json.loads(line) for line in out.splitlines()]
    assert first == [False, False]
    log_dir, log_file, stamp, max_size = second
    assert log_dir == str(tmp_path / "Log")
    assert re.fullmatch(r"\d{14}", stamp)
    assert log_file == os.path.join(log_dir, stamp + ".log")
    assert max_size == 5
    assert not (elsewhere / "Log").exists()
    [line] = log_lines(log_dir)
    date, level, file, number, text = LINE.match(line).groups()
    assert (level, file, int(number), text) == ("INFO", "robot.py", line_of(tmp_path, "# info line"), "ready")


def test_levels_echo_and_line_breaks(tmp_path):
    out = run_script(tmp_path, (
        "for level in (0, 1, 2, 3, True):\n"
        "    Log.ModifyConf(level=level, path='L%s' % level)\n"
        "    Log.Debug('d', isPrint=True)\n"
        "    Log.Info('i', isPrint=True)\n"
        "    Log.Warn('w', isPrint=True)\n"
        "    Log.Error('e\\nsecond', isPrint=True)\n"))
    written = {level: [LINE.match(l).group(2) if LINE.match(l) else l for l in log_lines(tmp_path / ("L" + level))]
               for level in ("0", "1", "2", "3", "True")}
    assert written == {
        "0": ["ERROR", "second"],
        "1": ["WARN", "ERROR", "second"],
        "2": ["INFO", "WARN", "ERROR", "second"],
        "3": ["DEBUG", "INFO", "WARN", "ERROR", "second"],
        "True": ["WARN", "ERROR", "second"],
    }
    assert out.splitlines()[:3] == ["Log.Error: e", "second", "Log.Warn: w"]


def test_modify_conf_with_a_folder_alone_resets_level_and_size(tmp_path):
    out = run_script(tmp_path, (
        "Log.ModifyConf(level=0, maxsize=1)\n"
        "Log.ModifyConf(path=os.path.join('a', 'b'))\n"
        "print(json.dumps([Log._level, Log._max_size, Log._log_dir, os.path.isdir('a/b')]))\n"))
    assert json.loads(out) == [2, 5, os.path.join("a", "b"), True]


def test_lines_written_for_the_script_name_the_script(tmp_path):
    run_script(tmp_path, (
        "@retry(num=0, isLog=True)\n"
        "def step():\n"
        "    raise ValueError('boom')\n"
        "try:\n"
        "    step()  # retried call\n"
        "except ValueError:\n"
        "    pass\n"
        "PrintToScreen.DrawText('shown', isLog=True)  # status line\n"))
    lines = [LINE.match(l).groups()[1:] for l in log_lines(tmp_path / "Log")]
    retried = str(line_of(tmp_path, "# retried call"))
    assert lines == [
        ("WARN", "robot.py", retried, '"step"执行第1次时发生异常，原因：boom'),
        ("ERROR", "robot.py", retried, '"step"总共执行了1次，均异常，原因：boom'),
        ("INFO", "robot.py", str(line_of(tmp_path, "# status line")), "shown"),
    ]


def test_rollover_by_size(tmp_path):
    out = run_script(tmp_path, (
        "Log.ModifyConf(maxsize=1)\n"
        "Log.Info('first')\n"
        "def fill():\n"
        "    with open(Log._log_file, 'ab') as f:\n"
        "        f.truncate(1048576)\n"
        "fill()\n"
        "Log.Info('second')\n"
        "fill()\n"
        "Log.Info('third')\n"
        "Log.ModifyConf(maxsize=0)\n"
        "fill()\n"
        "Log.Info('fourth')\n"
        "print(Log._begin_timestamp)\n"))
    stamp = out.strip()
    folder = tmp_path / "Log"
    assert sorted(os.listdir(folder)) == [stamp + ".log", stamp + "_1.log", stamp + "_2.log"]
    assert os.path.getsize(folder / (stamp + ".log")) == 1048576
    assert open(folder / (stamp + "_1.log"), "rb").read().split(b"\n")[0].endswith(b"] second")
    tail = open(folder / (stamp + "_2.log"), "rb").read()
    assert tail.endswith(b"] fourth\n") and len(tail) > 1048576


def test_rollover_from_many_threads_loses_no_line_and_rolls_each_file_once(tmp_path):
    out = run_script(tmp_path, (
        "import threading\n"
        "Log.ModifyConf(maxsize=1)\n"
        "text = 'x' * 1000\n"
        "def work(n):\n"
        "    for i in range(400):\n"
        "        Log.Info('%d %d %s' % (n, i, text))\n"
        "threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]\n"
        "[t.start() for t in threads]\n"
        "[t.join() for t in threads]\n"
        "print(Log._file_index)\n"))
    index = int(out)
    folder = tmp_path / "Log"
    names = sorted(os.listdir(folder))
    assert len(names) == index + 1 and index >= 2
    lines = log_lines(folder)
    assert sorted((int(l.split()[2]), int(l.split()[3])) for l in lines) == \
        sorted((n, i) for n in range(8) for i in range(400))
    stamp = names[0][:14]
    # Every file but the last was full when it was left, and by one line at most.
    for k in range(index):
        name = stamp + (".log" if k == 0 else "_%d.log" % k)
        assert 1048576 <= os.path.getsize(folder / name) < 1048576 + 1100


def test_clean_old_logs(tmp_path):
    folder = tmp_path / "Log"
    folder.mkdir()
    for name in ("20000101000000.log", "20000101000000_7.log", "29990101000000.log", "notes.txt",
                 "20000101000000.LOG"):
        (folder / name).write_text("x")
    out = run_script(tmp_path, (
        "Log.CleanOldLogs(30)\n"
        "print(json.dumps(sorted(os.listdir(Log._log_dir))))\n"
        "open(os.path.join(Log._log_dir, 'notes.log'), 'w').close()\n"
        "try:\n"
        "    Log.CleanOldLogs()\n"
        "except ValueError as e:\n"
        "    print('ValueError')\n"
        "os.remove(os.path.join(Log._log_dir, 'notes.log'))\n"
        "Log.Info('now')\n"
        "Log.CleanOldLogs(0)\n"
        "print(json.dumps(sorted(os.listdir(Log._log_dir))))\n"
        "Log.Info('again')\n"
        "print(os.path.exists(Log._log_file))\n"))
    first, error, second, recreated = out.splitlines()
    assert json.loads(first) == ["20000101000000.LOG", "29990101000000.log", "notes.txt"]
    assert error == "ValueError"
    assert json.loads(second) == ["20000101000000.LOG", "29990101000000.log", "notes.txt"]
    assert recreated == "True"


def test_bad_input(tmp_path):
    out = run_script(tmp_path, (
        "cases = [lambda: Log.ModifyConf(level='1'), lambda: Log.ModifyConf(level=4),\n"
        "         lambda: Log.ModifyConf(level=-1), lambda: Log.ModifyConf(maxsize=1.5),\n"
        "         lambda: Log.ModifyConf(path=5), lambda: Log.CleanOldLogs('30'),\n"
        "         lambda: Log.Debug(5), lambda: Log.Info('x', isPrint=1), lambda: Log.Warn(None),\n"
        "         lambda: Log.Error(b'x'), lambda: Log.ModifyConf(path='')]\n"
        "for case in cases:\n"
        "    try:\n"
        "        case()\n"
        "    except Exception as e:\n"
        "        print(type(e).__name__ + ': ' + str(e))\n"
        "print(Log._is_init)\n"))
    assert out.splitlines() == [
        "TypeError: 1 type should be int",
        "Exception: level must between 0-3",
        "Exception: level must between 0-3",
        "TypeError: 1.5 type should be int",
        "TypeError: 5 type should be str",
        "TypeError: 30 type should be int",
        "TypeError: 5 type should be str",
        "TypeError: 1 type should be bool",
        "TypeError: None type should be str",
        "TypeError: b'x' type should be str",
        "FileNotFoundError: [Errno 2] No such file or directory: ''",
        "False",
    ]
