"""The suite's own bounds, so that a hang costs minutes and not the run: a
test past its bound fails with every thread's stack and the tests after it
run; one that takes no signal ends its process a grace later, stacks dumped;
a job of the whole suite past the job's bound is ended with its stacks and
what it started, and its line and status say so; a job that ended the
desktop's window manager leaves the next job one. Each runs a pytest or
scripts/test-worker of its own on files that hang, with bounds of seconds."""
import os
import shutil
import subprocess
import textwrap

import pytest

from conftest import PYTHON, PYTHONPATH, REPO, x_server
from test_desktop_session import _ended
from uia_helpers import wait_until

TESTS = os.path.join(REPO, "tests", "python")

# Tests that hang in the ways a test of the suite has hung or could: each
# waits ten minutes unless its bound ends it.
HANGS = textwrap.dedent("""
    import subprocess, sys, threading, time

    def test_sleeps():
        time.sleep(600)

    def test_reads_a_silent_child():
        child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"], stdout=subprocess.PIPE)
        try:
            child.stdout.readline()
        finally:
            child.kill()
            child.wait()

    def test_joins_a_thread_that_hangs():
        thread = threading.Thread(target=time.sleep, args=(600,), daemon=True)
        thread.start()
        thread.join()

    def test_expects_an_error():
        try:
            time.sleep(600)
        except Exception:
            pass

    def test_after_them():
        pass
""")
HUNG = ["test_sleeps", "test_reads_a_silent_child", "test_joins_a_thread_that_hangs", "test_expects_an_error"]

# A test whose wait takes no signal: only the end of its process ends it.
DEAF = textwrap.dedent("""
    import signal, time

    def test_takes_no_signal():
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR2})
        time.sleep(600)

    def test_never_reached():
        pass
""")


def run_pytest(folder, module, **bounds):
    """pytest with the suite's conftest as its plugin on `module`, written to
    `folder`, under `bounds` (variables of the environment)."""
    path = folder / "test_hangs.py"
    path.write_text(module)
    # Wide enough for each failure's line in pytest's summary.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([TESTS, PYTHONPATH]), COLUMNS="200", **bounds)
    return subprocess.run([PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "conftest", str(path)],
                          cwd=str(folder), env=env, capture_output=True, text=True, timeout=300)


@pytest.fixture(scope="module")
def hung_run(tmp_path_factory):
    return run_pytest(tmp_path_factory.mktemp("hangs"), HANGS, QV_TEST_BOUND="2")


@pytest.mark.parametrize("name", HUNG)
def test_a_test_past_its_bound_fails_with_every_threads_stack(hung_run, name):
    head = "test_hangs.py::%s ran past its bound of 2 s and failed; every thread's stack:" % name
    assert head in hung_run.stderr, hung_run.stderr
    # The stacks that follow show the test where it waits.
    stacks = hung_run.stderr.split(head, 1)[1].split(" ran past its bound", 1)[0]
    assert ("in %s\n" % name) in stacks, stacks
    assert "FAILED test_hangs.py::%s - conftest.RanPastItsBound" % name in hung_run.stdout, hung_run.stdout


def test_the_tests_after_one_past_its_bound_run(hung_run):
    assert hung_run.returncode == 1
    assert hung_run.stdout.splitlines()[-1].startswith("%d failed, 1 passed" % len(HUNG)), hung_run.stdout


def test_a_test_that_takes_no_signal_ends_its_process_a_grace_later(tmp_path):
    done = run_pytest(tmp_path, DEAF, QV_TEST_BOUND="1", QV_TEST_ENDING_GRACE="2")
    assert done.returncode == 1
    assert "Timeout (0:00:03)!" in done.stderr, done.stderr
    assert "in test_takes_no_signal\n" in done.stderr.split("Timeout (0:00:03)!", 1)[1], done.stderr
    assert "passed" not in done.stdout, done.stdout


# A pytest job that hangs before its first test, having started a program of
# its own session (as the office starts), and a test file that passes.
HANGS_AT_IMPORT = textwrap.dedent("""
    import subprocess, sys, time
    child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"], start_new_session=True)
    with open(%r, "w") as noted:
        noted.write(str(child.pid))
    time.sleep(600)
""")
ENGINE_TESTS_THAT_HANG = "#!%s\nimport time\nprint('[ RUN      ] Hangs.Here', flush=True)\ntime.sleep(600)\n" % PYTHON


def new_queue(folder, *jobs):
    """A queue of scripts/test-worker in `folder` with `jobs`, none taken."""
    queue = folder / "queue"
    for part in ("logs", "status", "tmp"):
        (queue / part).mkdir(parents=True)
    (queue / "taken").write_text("0\n")
    (queue / "jobs").write_text("".join("%d %s\n" % (n, job) for n, job in enumerate(jobs, 1)))
    return queue


def run_worker(queue, **env):
    return subprocess.run([os.path.join(REPO, "scripts", "test-worker"), str(queue)], cwd=REPO,
                          env=dict(os.environ, **env), capture_output=True, text=True, timeout=300)


def test_a_job_past_its_bound_is_ended_with_its_stacks_and_what_it_started_and_says_so(tmp_path):
    started = tmp_path / "child"
    hangs = tmp_path / "test_hangs_at_import.py"
    hangs.write_text(HANGS_AT_IMPORT % str(started))
    passes = tmp_path / "test_passes.py"
    passes.write_text("def test_passes():\n    pass\n")
    build = tmp_path / "build"
    build.mkdir()
    (build / "engine_tests").write_text(ENGINE_TESTS_THAT_HANG)
    (build / "engine_tests").chmod(0o755)
    queue = new_queue(tmp_path, "engine_tests", hangs, passes)
    # Far past what a job that passes takes to start and end on a loaded machine.
    done = run_worker(queue, QV_TEST_JOB_BOUND="20", QVWORKER_BUILD=str(build))
    lines = done.stdout.splitlines()
    ended = "ran past the bound of 20 s for a job and was ended"
    assert lines[0].startswith("engine_tests: " + ended), lines
    assert lines[1].startswith("%s: %s" % (hangs, ended)), lines
    assert lines[2].startswith("%s: 1 passed" % passes), lines
    assert [(queue / "status" / n).read_text().strip() != "0" for n in "123"] == [True, True, False]
    engine_log, hung_log = (queue / "logs" / "1").read_text(), (queue / "logs" / "2").read_text()
    assert "engine_tests " + ended in engine_log, engine_log
    if shutil.which("gdb"):
        assert "Thread 1 " in engine_log, engine_log
    # Python's own stacks, from its faulthandler, at the line where the job waits.
    assert 'File "%s", line 6 in <module>' % hangs in hung_log, hung_log
    child = int(started.read_text())
    assert wait_until(lambda: _ended(child), 30), "what the job started still runs"



# A job that ends the window manager of its desktop, as a crash does, and one
# that needs one.
ENDS_THE_WINDOW_MANAGER = textwrap.dedent("""
    import os, signal, sys, time
    sys.path.insert(0, %r)
    from window_manager_helpers import SessionWindowManager

    def test_ends_the_window_manager():
        manager = SessionWindowManager()
        os.kill(manager.pid, signal.SIGKILL)
        while manager.alive():
            time.sleep(0.05)
""" % TESTS)
NEEDS_A_WINDOW_MANAGER = textwrap.dedent("""
    import sys
    sys.path.insert(0, %r)
    from window_manager_helpers import SessionWindowManager

    def test_finds_a_window_manager():
        assert SessionWindowManager().alive()
""" % TESTS)


def test_a_job_after_one_that_ended_the_window_manager_gets_a_new_one(tmp_path):
    ends, needs = tmp_path / "test_ends.py", tmp_path / "test_needs.py"
    ends.write_text(ENDS_THE_WINDOW_MANAGER)
    needs.write_text(NEEDS_A_WINDOW_MANAGER)
    queue = new_queue(tmp_path, ends, needs)
    # A desktop of the test's own: the one it runs on keeps its window manager.
    with x_server("800x600x24", window_managers=True) as name:
        done = run_worker(queue, DISPLAY=name)
    assert [line.split(": ")[1].split(" in ")[0] for line in done.stdout.splitlines()] == ["1 passed"] * 2, \
        (done.stdout, done.stderr)
    assert "openbox started anew" in (queue / "logs" / "2").read_text()
