"""scripts/desktop, the private session every test runs in, started once more
inside it: a run that passes says nothing of the session's own processes,
even when the command ends one of them, and gives the command's status."""
import os
import subprocess

import pytest

from conftest import PYTHON, REPO

# Ends the session's window manager as a crash would: it runs beside the
# command, under the same scripts/desktop.
END_THE_WINDOW_MANAGER = """
import os, signal
session = os.getppid()
for child in open("/proc/%d/task/%d/children" % (session, session)).read().split():
    if open("/proc/%s/comm" % child).read().strip() == "openbox":
        os.kill(int(child), signal.SIGKILL)
        break
else:
    raise SystemExit("no window manager beside the command")
"""


@pytest.mark.parametrize("code, status", [(END_THE_WINDOW_MANAGER, 0), ("raise SystemExit(3)", 3)],
                         ids=["window manager ended", "status 3"])
def test_a_run_says_nothing_of_the_sessions_own_processes(code, status):
    done = subprocess.run([os.path.join(REPO, "scripts", "desktop"), PYTHON, "-c", code],
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (status, "")
