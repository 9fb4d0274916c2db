"""docs/commands.md is what scripts/command-reference writes from the package
as it stands: a command added, removed or changed without regenerating it
fails here."""
import difflib
import os
import runpy

import pytest

from conftest import REPO

REFERENCE = os.path.join(REPO, "docs", "commands.md")


def test_command_reference_is_current(qv):
    expected = runpy.run_path(os.path.join(REPO, "scripts", "command_reference.py"))["render"](qv)
    try:
        with open(REFERENCE, encoding="utf-8") as f:
            actual = f.read()
    except FileNotFoundError:
        pytest.fail("docs/commands.md is missing: run scripts/command-reference")
    if actual != expected:
        diff = difflib.unified_diff(actual.splitlines(), expected.splitlines(), "docs/commands.md", "the package",
                                    lineterm="", n=1)
        pytest.fail("docs/commands.md is stale: run scripts/command-reference\n" + "\n".join(list(diff)[:40]))
