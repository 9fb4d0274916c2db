"""The GTK 2 test program (tests/apps/gtk2_combo_app.c), compiled by the tests
that drive it. GTK 2 exports its widgets only through modules that
GTK_MODULES names: gail, their accessible objects (libgail-common), and
atk-bridge, which puts them on the accessibility bus (libatk-adaptor). A
desktop session names both (libatk-adaptor's Xsession.d and environment.d
files), as scripts/desktop does; without them the program's window is not on
the bus at all."""
import os
import subprocess

import pytest

from conftest import REPO
from test_grabbed_pointer import LoggedProgram
from uia_helpers import unique_title

GTK2_COMBO_APP = os.path.join(REPO, "tests", "apps", "gtk2_combo_app.c")


@pytest.fixture(scope="session")
def gtk2_combo_build(tmp_path_factory):
    """The program, compiled once for the session."""
    modules = os.environ.get("GTK_MODULES", "").split(":")
    assert "gail" in modules and "atk-bridge" in modules, \
        "GTK 2 programs join the accessibility bus only with GTK_MODULES=gail:atk-bridge (scripts/desktop sets it)"
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-2.0"], capture_output=True, text=True,
                               check=True).stdout.split()
    except (FileNotFoundError, subprocess.CalledProcessError):
        pytest.skip("GTK 2's headers (libgtk2.0-dev) are not installed")
    program = str(tmp_path_factory.mktemp("gtk2") / "gtk2_combo_app")
    # The toolkit's own headers use what GLib has deprecated since.
    subprocess.run(["cc", "-Wno-deprecated-declarations", "-o", program, GTK2_COMBO_APP, *flags], check=True)
    return program


@pytest.fixture
def gtk2(gtk2_combo_build):
    """The program running: its window, and the lines it prints (LoggedProgram)."""
    title = unique_title("gtk2 combo boxes")
    program = LoggedProgram([gtk2_combo_build, title], title)
    yield program
    program.close()
