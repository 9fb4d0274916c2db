"""Commands under the locales of other countries: German and Turkish, built
with localedef into a folder of the test's own and named only in the
environment of a child interpreter (LOCPATH, LANG, LC_ALL), whose office and
programs inherit them. The child also takes the locale for LC_NUMERIC, as a
script that formats its own numbers does. Both write decimal commas, and
Turkish upper-cases "i" to a dotted capital that no single byte holds."""
import datetime
import json
import os
import subprocess

import pytest

from conftest import REPO, run_python
from http_fixtures import Answer, _plain_server, parts_of, web  # noqa: F401 (fixtures)

LOCALES = ["de_DE.UTF-8", "tr_TR.UTF-8"]

# Run first in every child: the locale must be in force (or the test proves
# nothing), also after the package's import.
PRELUDE = """
import ctypes, datetime, json, locale, os, sys, time
sys.path.insert(0, %r)
locale.setlocale(locale.LC_ALL, "")
import qvrpa.qvworker as qv
locale.setlocale(locale.LC_ALL, "")
assert locale.localeconv()["decimal_point"] == ",", locale.setlocale(locale.LC_ALL)
out = {}
""" % os.path.join(REPO, "tests", "python")


@pytest.fixture(scope="module")
def locale_folder(tmp_path_factory):
    folder = tmp_path_factory.mktemp("locales")
    for name in LOCALES:
        subprocess.run(["localedef", "-i", name.split(".")[0], "-f", "UTF-8", str(folder / name)], check=True,
                       capture_output=True)
    return folder


def run_under(locale_folder, name, code, folder):
    """`code` after PRELUDE in a child under the locale `name`: what it put in `out`."""
    done = run_python(PRELUDE + code + "\nprint(json.dumps(out))", folder, folder, timeout=120,
                      env={"LOCPATH": str(locale_folder), "LANG": name, "LC_ALL": name})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


SHEET = """
E = qv.Excel
folder = os.getcwd()
book = E.OpenExcel(os.path.join(folder, "book.xlsx"), visible=False)
try:
    E.WriteRow(book, "Sheet1", "A1", [2, "=A1*1.5"])
    E.WriteFormula(book, "Sheet1", "C1", "=SUM(A1,0.25)")
    E.WriteRow(book, "Sheet1", "A2", [1234.5, datetime.datetime(2023, 12, 31, 13, 30, 50), 0.25, "=A2/4"])
    E.SetCellsNumFormatNumber(book, "Sheet1", "A2")
    E.SetCellsNumFormatDate(book, "Sheet1", "B2")
    out["formula"] = E.ReadFormula(book, "Sheet1", "C1")
    out["values"] = E.ReadRange(book, "Sheet1", "A1:D1")
    out["shown"] = [E.ReadCell(book, "Sheet1", c, retStr=True) for c in ("C1", "A2", "B2", "C2", "D2")]
    out["shown range"] = E.ReadRange(book, "Sheet1", "A2:D2", retStr=True)
    out["code"] = book.sheets[0].range("A2").api.NumberFormat
    out["found"] = E.Find(book, "Sheet1", "A1:D2", "0.25", allMatch=True)
    E.SaveOtherFile(book, os.path.join(folder, "book.csv"))
    out["csv"] = open(os.path.join(folder, "book.csv"), encoding="utf-8").read()
finally:
    E.CloseExcel(book, isSave=False)
with open(os.path.join(folder, "in.csv"), "w") as f:
    f.write("0.5,1234.25,2024-01-02\\n")
book = E.OpenExcel(os.path.join(folder, "in.csv"), visible=False)
try:
    out["csv read"] = E.ReadRange(book, E.GetSheetsName(book)[0], "A1:C1")
finally:
    E.CloseExcel(book, isSave=False)
"""


@pytest.mark.parametrize("name", LOCALES)
def test_spreadsheets_read_and_show_english_notation(locale_folder, tmp_path, name):
    out = run_under(locale_folder, name, SHEET, tmp_path)
    assert out["formula"] == "=SUM(A1,0.25)"
    assert out["values"] == [[2, 3, 2.25, ""]]
    assert out["shown"] == ["2.25", "1234.50 ", "2023/12/31 13:30", "0.25", "308.625"]
    assert out["shown range"] == [["1234.50 ", "2023/12/31 13:30", "0.25", "308.625"]]
    assert out["code"] == "0.00_ "
    assert out["found"] == "C2"
    assert out["csv"] == '2,3,2.25,\n"1234.50 ",2023/12/31 13:30,0.25,308.625\n'
    assert out["csv read"] == [[0.5, 1234.25, "2024-01-02 00:00:00"]]


NAMES = """
import signal
from form_app_helpers import FormApp, wait_until
QUICK = {"delayBefore": 0, "delayAfter": 0}
folder = os.getcwd()


def step(name, act):
    try:
        out[name] = act()
    except Exception as error:
        out[name] = "%s: %s" % (type(error).__name__, error)


def typed(entry):
    qv.WinKeyboard.InputText(entry, "abc{Home}{Right}X", inputInterval=0, **QUICK)
    wait_until(lambda: entry.GetValuePattern().Value == "aXbc")
    qv.WinKeyboard.PressKey(entry, "End", keyModifiers=["Shift"], **QUICK)
    qv.WinKeyboard.PressKey(entry, "Delete", **QUICK)
    wait_until(lambda: entry.GetValuePattern().Value == "aX")
    return entry.GetValuePattern().Value


def first_bytes(name, make):
    make(os.path.join(folder, name))
    return open(os.path.join(folder, name), "rb").read(4).hex()


def timeout_text():
    try:
        qv.HTTP.Get(URL + "/slow", delayTime=200, maxRetries=0)
    except Exception as error:
        return str(error)


def busy_text(form, entry):
    os.kill(form.process.pid, signal.SIGSTOP)
    try:
        return "read %r" % qv.WinElement.GetValue(entry, searchDelay=1500, **QUICK)
    except Exception as error:
        return str(error)
    finally:
        os.kill(form.process.pid, signal.SIGCONT)


# The C library's own upper case of "i" in this locale: no single byte.
out["toupper"] = chr(ctypes.CDLL(None).toupper(ord("i")))
form = FormApp()
try:
    entry = form.widget("name_entry", "EditControl")
    step("typed", lambda: typed(entry))
    out["busy"] = busy_text(form, entry)
finally:
    form.close()
source = os.path.join(folder, "notes.txt")
open(source, "w").write("notes")
step("archive", lambda: first_bytes("OUT.ZIP", lambda path: qv.File.Compress(source, path)))
step("picture", lambda: first_bytes("SHOT.TIF", lambda path: qv.Image.CaptureScreen(
    path, {"x": 0, "y": 0, "width": 8, "height": 8}, delayAfter=0, delayBefore=0)))
os.rename(source, os.path.join(folder, "NOTES.ZIP"))
step("upload", lambda: qv.HTTP.PostFile(URL + "/up", {"file": os.path.join(folder, "NOTES.ZIP")}, maxRetries=0))
out["timeout"] = timeout_text()
"""


def test_names_compare_by_ascii_rules_under_turkish(locale_folder, tmp_path, web):
    web.route("/up", Answer(200, b"stored"))
    web.route("/slow", Answer(200, b"late", delay=1.0))
    out = run_under(locale_folder, "tr_TR.UTF-8", "URL = %r\n" % web.url("").rstrip("/") + NAMES, tmp_path)
    # "typed" takes "{Right}", and keyModifiers' "{Shift}" in message mode.
    assert dict(out, picture=out["picture"] in ("49492a00", "4d4d002a"), timeout=out["timeout"][-24:],
                busy="did not answer within 1.5 s" in out["busy"]) == {
        "toupper": "i", "typed": "aX", "archive": "504b0304", "picture": True, "upload": "stored",
        "timeout": "timed out. (timeout=0.2)", "busy": True}
    assert [(name, kind) for name, _file, kind, _data in parts_of(web.requests[0])] == [("file", "application/zip")]
