"""Workbooks, sheets and cell data through `Excel`, on real headless offices."""
import datetime
import os
import signal
import time
import zipfile

import pytest


from excel_fixtures import Excel, book, office, xw  # noqa: F401 (fixtures)


def test_open_creates_a_workbook_in_a_new_folder_saves_and_reopens(Excel, xw, tmp_path):
    path = str(tmp_path / "new" / "book.xlsx")
    wb = Excel.OpenExcel(path, visible=False, appType="EXCEL", pwd="secret-not-used")
    try:
        assert os.path.isfile(path)
        assert wb.name == "book.xlsx"
        Excel.WriteRange(wb, "Sheet1", "A1", [[1, "two"], [3.5, True]])
    finally:
        Excel.CloseExcel(wb)
    assert not wb.app._office.running
    assert wb.app not in xw.main._apps.values()
    wb = Excel.OpenExcel(path, visible=False)
    try:
        assert Excel.ReadRange(wb, "Sheet1", "A1:B2") == [[1, "two"], [3.5, True]]
        assert [b.name for b in xw.AppsBooks].count("book.xlsx") == 1
        assert Excel.BindBook("BOOK.XLSX") == wb
        with pytest.raises(OSError, match="绑定Excel失败"):
            Excel.BindBook("BOOK.XLSX", matchCase=True)
    finally:
        Excel.CloseExcel(wb, isSave=False)


@pytest.mark.parametrize("bad,kind", [("excel ", ValueError), (1, AttributeError)])
def test_open_refuses_unknown_application_kinds(Excel, tmp_path, bad, kind):
    with pytest.raises(kind):
        Excel.OpenExcel(str(tmp_path / "x.xlsx"), appType=bad)
    assert not (tmp_path / "x.xlsx").exists()


def office_children():
    """Our office processes, zombies included, with their profile folders."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == os.getpid() and "soffice" in stat[stat.index("(") + 1:stat.rindex(")")]:
            profile = [a.decode() for a in argv if a.startswith(b"-env:UserInstallation=file://")]
            found[int(entry)] = profile[0].split("file://", 1)[1] if profile else None
    return found


@pytest.fixture
def own_tmpdir(tmp_path, monkeypatch):
    """A temporary folder of the test's own, where the offices it starts keep their profiles."""
    folder = tmp_path / "tmpdir"
    folder.mkdir()
    monkeypatch.setenv("TMPDIR", str(folder))
    return folder


def not_a_workbook(folder, kind):
    path = folder / {"text": "notes.xlsx", "empty": "empty.xlsx", "bytes": "noise.xls", "truncated": "cut.xlsx",
                     "odt": "letter.ods", "missing folders": "a/b/c.xlsx", "folder": "dir"}[kind]
    if kind == "text":
        path.write_text("just a line of text\nand another\n")
    elif kind == "empty":
        path.write_bytes(b"")
    elif kind == "bytes":
        path.write_bytes(bytes((i * 7919 + 13) % 251 for i in range(4096)))
    elif kind == "truncated":
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("[Content_Types].xml", "<Types/>" * 200)
            z.writestr("xl/workbook.xml", "<workbook/>" * 200)
        path.write_bytes(path.read_bytes()[:300])
    elif kind == "odt":
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
            z.writestr("content.xml", '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:'
                                      'xmlns:office:1.0"><office:body><office:text/></office:body>'
                                      '</office:document-content>')
    elif kind == "folder":
        path.mkdir()
    return str(path)


XLSX = "(expected an Office Open XML workbook (.xlsx))"
XLS = "(expected a workbook in the binary 97-2003 format (.xls))"
ODS = "(expected an OpenDocument spreadsheet (.ods))"


@pytest.mark.parametrize("kind,why", [
    ("text", "is not a spreadsheet " + XLSX),
    ("empty", "is damaged " + XLSX),
    ("bytes", "is not a spreadsheet " + XLS),  # the office's guess reads them as text: refused all the same
    ("truncated", "is damaged " + XLSX),
    ("odt", "is not a spreadsheet " + ODS),
    ("missing folders", None),
    ("folder", None),
])
def test_a_failed_open_says_why_and_leaves_no_office_behind(Excel, tmp_path, own_tmpdir, kind, why):
    path = not_a_workbook(tmp_path, kind)
    offices = office_children()
    with pytest.raises(Exception) as err:
        Excel.OpenExcel(path, visible=False)
    if kind == "missing folders":
        assert isinstance(err.value, FileNotFoundError)
    elif kind == "folder":
        assert str(err.value) == "the workbook could not be opened: %s: Is a directory" % path
    else:
        assert str(err.value) == "the workbook could not be opened: %s %s" % (path, why)
    assert office_children() == offices  # ended and reaped, no zombie
    assert os.listdir(own_tmpdir) == []  # and its profile is gone


TABLE = [["name", "n"], ["x", 7]]


def saved_under_another_name(path, kind):
    if kind == "html table":
        path.write_text("<html><body><table><tr><td>name</td><td>n</td></tr>"
                        "<tr><td>x</td><td>7</td></tr></table></body></html>\n")
    elif kind == "tab-separated text":
        path.write_text("name\tn\nx\t7\n")
    elif kind == "xlsx":
        openpyxl = pytest.importorskip("openpyxl")
        wb = openpyxl.Workbook()
        for row in TABLE:
            wb.active.append(row)
        wb.save(str(path))
    return str(path)


@pytest.mark.parametrize("kind", ["html table", "tab-separated text", "xlsx"])
def test_files_saved_as_xls_in_another_format_open_as_the_office_reads_them(Excel, tmp_path, own_tmpdir, kind):
    path = saved_under_another_name(tmp_path / "report.xls", kind)
    wb = Excel.OpenExcel(path, visible=False)
    try:
        assert Excel.ReadRange(wb, 0, "A1:B2") == TABLE
    finally:
        Excel.CloseExcel(wb, isSave=False)


@pytest.mark.parametrize("ext", ["xlsx", "xls", "ods", "csv"])
def test_each_format_is_saved_in_its_own_format_and_read_back(Excel, office, book, tmp_path, ext):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, "a,b"], [2.5, "ü"]])
    path = str(tmp_path / ("out." + ext))
    Excel.SaveOtherFile(book, path)
    head = open(path, "rb").read(8)
    magic = {"xlsx": b"PK", "ods": b"PK", "xls": b"\xd0\xcf\x11\xe0", "csv": b'1,"a,b"'}[ext]
    assert head.startswith(magic)
    again = office.books.open(path)
    try:
        assert Excel.ReadRange(again, 0, "A1:B2") == [[1, "a,b"], [2.5, "ü"]]
    finally:
        again.close()


def test_a_workbook_made_outside_reads_every_value_kind(Excel, office, tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    path = str(tmp_path / "outside.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append([3.0, 2.5, -4.0, "3.0", True, False])
    ws.append([datetime.datetime(2024, 3, 5, 14, 7, 9), datetime.date(2024, 3, 5), None, "=A1+B1", 10 ** 20, "x"])
    wb.save(path)
    book = office.books.open(path)
    try:
        assert Excel.ReadRange(book, "Data", "A1:F2") == [
            [3, 2.5, -4, "3.0", True, False],
            ["2024-03-05 14:07:09", "2024-03-05 00:00:00", "", 5.5, 10 ** 20, "x"]]
        assert Excel.ReadCell(book, "Data", "a1") == 3
        assert Excel.ReadCell(book, "Data", [2, 3]) == ""
        assert Excel.ReadFormula(book, "Data", "D2") == "=A1+B1"
    finally:
        book.close()


def test_writes_of_every_value_kind_read_back(Excel, book):
    Excel.WriteRow(book, "Sheet1", "A1", [7, 1.25, "text", True, "", "=A1*2"])
    Excel.WriteCell(book, "Sheet1", "A2", "=SUM(A1,B1)")
    Excel.WriteColumn(book, "Sheet1", "C2", ["down", 2])
    assert Excel.ReadRange(book, "Sheet1", "A1:F3") == [[7, 1.25, "text", True, "", 14],
                                                        [8.25, "", "down", "", "", ""],
                                                        ["", "", 2, "", "", ""]]
    assert Excel.ReadFormula(book, "Sheet1", "A2") == "=SUM(A1,B1)"
    Excel.WriteFormula(book, "Sheet1", [4, 1], "=A1-1")
    assert Excel.ReadCell(book, "Sheet1", "A4") == 6
    Excel.WriteCell(book, "Sheet1", "B4", "2024-01-01")
    assert Excel.ReadCell(book, "Sheet1", "B4", retStr=True) == "2024-01-01"
    Excel.WriteRange(book, "Sheet1", "E5", [[1, 2], [3, 4]], transpose=True)
    assert Excel.ReadRange(book, "Sheet1", "E5:F6") == [[1, 3], [2, 4]]


def test_a_hyperlink_shows_its_text(Excel, book):
    Excel.WriteHyperlink(book, "Sheet1", "A1", "https://example.org/", "Example", "tip")
    assert Excel.ReadCell(book, "Sheet1", "A1") == "Example"
    Excel.WriteHyperlink(book, "Sheet1", "A2", "https://example.org/b")
    assert Excel.ReadCell(book, "Sheet1", "A2") == "https://example.org/b"


TRIM = [
    # rows, excludeEndBlankRows, excludeEndBlankColums, expected
    ([["a", "", ""], ["", "b", ""], ["", "", ""]], True, False, [["a", "", ""], ["", "b", ""]]),
    ([["a", "", ""], ["", "b", ""], ["", "", ""]], False, True, [["a", ""], ["", "b"], ["", ""]]),
    ([["a", "", ""], ["", "", ""], ["c", "", ""]], True, True, [["a"], [""], ["c"]]),
    ([["", "", ""], [" ", "", ""]], True, False, []),
    ([["", "", ""], [" ", "", ""]], False, True, [[], []]),
    ([["", "", ""], [0, "", False]], True, True, [["", "", ""], [0, "", False]]),
]


@pytest.mark.parametrize("rows,cut_rows,cut_cols,expected", TRIM)
def test_range_reads_cut_trailing_blank_rows_and_columns(Excel, book, rows, cut_rows, cut_cols, expected):
    Excel.WriteRange(book, "Sheet1", "A1", rows)
    got = Excel.ReadRange(book, "Sheet1", "A1:C%d" % len(rows), excludeEndBlankRows=cut_rows,
                          excludeEndBlankColums=cut_cols)
    assert got == expected


def test_a_single_cell_reads_to_the_end_of_the_used_range(Excel, book):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2, 3], [4, 5, 6], [7, 8, 9]])
    assert Excel.ReadRange(book, "Sheet1", "B2") == [[5, 6], [8, 9]]
    assert Excel.ReadRange(book, "Sheet1", [2, 2]) == [[5, 6], [8, 9]]
    assert Excel.ReadRange(book, "Sheet1", "E5") == [[9, "", ""], ["", "", ""], ["", "", ""]]
    assert Excel.ReadRange(book, "Sheet1", "b2:a1") == [[1, 2], [4, 5]]
    assert Excel.ReadRange(book, "Sheet1") == [[1, 2], [4, 5]]
    assert Excel.ReadRange(book, "Sheet1", "C3:C3") == [[9]]


def test_used_range_counts(Excel, book):
    assert (Excel.GetRowsCount(book), Excel.GetColumsCount(book)) == (1, 1)
    assert (Excel.GetRowsCount(book, excludeEndBlankRows=True),
            Excel.GetColumsCount(book, excludeEndBlankColums=True)) == (0, 0)
    Excel.WriteRange(book, "Sheet1", "C5", [[1, "", 0], ["", "", ""], [" ", "\t", ""]])
    assert (Excel.GetRowsCount(book), Excel.GetColumsCount(book)) == (7, 5)
    assert (Excel.GetRowsCount(book, excludeEndBlankRows=True),
            Excel.GetColumsCount(book, excludeEndBlankColums=True)) == (5, 5)
    with pytest.raises(TypeError):
        Excel.GetRowsCount(book, excludeEndBlankRows=1)


def test_rows_and_columns_are_inserted_and_deleted(Excel, book):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2, 3], [4, 5, 6], [7, 8, 9]])
    Excel.InsertRow(book, "Sheet1", "B2", ["x", "y"])
    assert Excel.ReadRange(book, "Sheet1", "A1:D4") == [[1, 2, 3, ""], ["", "x", "y", ""], [4, 5, 6, ""],
                                                        [7, 8, 9, ""]]
    Excel.InsertColumn(book, "Sheet1", [1, 1], ["c1", "c2"])
    assert Excel.ReadRange(book, "Sheet1", "A1:B2") == [["c1", 1], ["c2", ""]]
    Excel.DeleteRow(book, "Sheet1", 2)
    Excel.DeleteColumn(book, "Sheet1", "A9")
    assert Excel.ReadRange(book, "Sheet1", "A1:C3") == [[1, 2, 3], [4, 5, 6], [7, 8, 9]]
    with pytest.raises(ValueError, match="cell int error! should be > 0"):
        Excel.DeleteRow(book, "Sheet1", 0)
    with pytest.raises(TypeError):
        Excel.DeleteColumn(book, "Sheet1", [1, 1])
    with pytest.raises(ValueError, match=r"data list error! should be like \['123'\] or \['1','2','3'\]"):
        Excel.InsertRow(book, "Sheet1", "A1", [[1]])
    assert Excel.ReadRange(book, "Sheet1", "A1:C1") == [[1, 2, 3]]  # nothing inserted


FINDS = [
    # cells, findValue, options, expected
    ("A1:B2", "zz", {}, ""),
    ("A1:B2", "zz", {"retIndex": True}, []),
    ("A1:B2", "zz", {"retAll": True}, ""),
    ("A1:B2", "ab", {"retAll": True}, ["A1", "B1", "A2"]),
    ("A1:B2", "ab", {"retAll": True, "retIndex": True}, [[1, 1], [1, 2], [2, 1]]),
    ("A1:B2", "ab", {"allMatch": True, "retAll": True}, ["A1", "A2"]),
    ("A1:B2", "AB", {"matchCase": True, "retAll": True}, ["A2"]),
    ("b1:b2", "ab", {}, "B1"),
    ([[2, 1], [2, 2]], "ab", {"retIndex": True}, [2, 1]),
    ("C3", "5", {}, "D12"),
    ("A1:B2", "ab", {"retAll": False}, "B1"),
]


@pytest.mark.parametrize("cells,what,options,expected", FINDS)
def test_find(Excel, book, cells, what, options, expected):
    Excel.WriteRange(book, "Sheet1", "A1", [["ab", "xaby"], ["AB", "cd"]])
    Excel.WriteCell(book, "Sheet1", "D12", "5")
    assert Excel.Find(book, "Sheet1", cells, what, **options) == expected


def test_find_refuses_a_number(Excel, book):
    with pytest.raises(TypeError):
        Excel.Find(book, "Sheet1", "A1:B2", 5)


def test_sheet_management(Excel, book):
    Excel.CreateSheet(book, "Second")
    assert Excel.GetSheetsName(book) == ["Sheet1", "Second"]
    assert Excel.CurrentSheet(book) == "Second"
    assert Excel.CurrentSheet(book, retName=False) == 1
    Excel.ActiveSheet(book, 0)
    Excel.CreateSheet(book, addWhere="before")
    names = Excel.GetSheetsName(book)
    assert names[1:] == ["Sheet1", "Second"] and names[0] != "Sheet1"
    Excel.SheetRename(book, "Second", "Renamed")
    Excel.CopySheet(book, "Renamed", "Copy before")
    Excel.CopySheet(book, -1, "Copy after", newSheetWhere="after")
    assert Excel.GetSheetsName(book)[-3:] == ["Copy before", "Renamed", "Copy after"]
    Excel.DeleteSheet(book, -1)
    assert Excel.GetSheetsName(book)[-1] == "Renamed"


SHEET_ERRORS = [
    (3, IndexError, "sheet index error! it cannot be more than 2"),
    (-4, IndexError, "sheet index error! it cannot be less than -3"),
    ("sheet1", FileNotFoundError, "sheet1 sheet is not exist"),
    (" Sheet1", FileNotFoundError, " Sheet1 sheet is not exist"),
    (1.5, TypeError, "1.5 type should be str or int"),
]


@pytest.mark.parametrize("sheet,kind,text", SHEET_ERRORS)
def test_sheet_selectors_are_checked(Excel, book, sheet, kind, text):
    Excel.CreateSheet(book, "B")
    Excel.CreateSheet(book, "C")
    with pytest.raises(kind) as err:
        Excel.ReadCell(book, sheet, "A1:B2")  # the sheet is reported before the cell
    assert str(err.value) == text
    for ok in (0, 2, -1, -3):
        Excel.ReadCell(book, ok, "A1")


NAME_ERRORS = [
    (lambda E, b: E.CreateSheet(b, "  "), "newSheetName str error! It can't be empty str"),
    (lambda E, b: E.CopySheet(b, "Sheet1", " "), "newSheetName str error! It can't be empty str."),
    (lambda E, b: E.SheetRename(b, "Sheet1", "Sheet1"), 'newSheetName str error! "Sheet1" already exists.'),
    (lambda E, b: E.CopySheet(b, "Sheet1", "Sheet1"), 'newSheetName str error! "Sheet1" already exists.'),
]


@pytest.mark.parametrize("call,text", NAME_ERRORS)
def test_sheet_names_are_checked_before_any_change(Excel, book, call, text):
    with pytest.raises(ValueError) as err:
        call(Excel, book)
    assert str(err.value) == text
    assert Excel.GetSheetsName(book) == ["Sheet1"]


STRICT_CELL = "data list error! should be like ['123'] or set strictlyWrite False"
STRICT_LINE = "data list error! should be like ['123'] or ['1','2','3'] or set strictlyWrite False"
WRITE_ERRORS = [
    # the shape checks are strict unless the script relaxes them
    (lambda E, b: E.WriteCell(b, "Sheet1", "Z1", ["a", "b"]), STRICT_CELL),
    (lambda E, b: E.WriteCell(b, "Sheet1", "Z1", []), STRICT_CELL),
    (lambda E, b: E.WriteCell(b, "Sheet1", "Z1", [["a"]]), STRICT_CELL),
    (lambda E, b: E.WriteRow(b, "Sheet1", "Z1", [[1, 2]]), STRICT_LINE),
    (lambda E, b: E.WriteColumn(b, "Sheet1", "Z1", [[1], [2]]), STRICT_LINE),
    (lambda E, b: E.WriteRow(b, "Sheet1", "A1", [[1, 2], [3]], strictlyWrite=False),
     "data list error! some lists are of different lengths"),
    (lambda E, b: E.WriteColumn(b, "Sheet1", "A1", [[], []], strictlyWrite=False),
     "data list error! the list is full of null values"),
    (lambda E, b: E.WriteCell(b, "Sheet1", "A1", [[[1]]], strictlyWrite=False),
     "data list error! list dimension can only be 1 or 2"),
    (lambda E, b: E.WriteRange(b, "Sheet1", "A1", [1, 2]), "data list error! list dimension can only be 2"),
    (lambda E, b: E.WriteRange(b, "Sheet1", "A1", [[1], 2]),
     "data list error! every value in a 2D list must be a list"),
    (lambda E, b: E.WriteCell(b, "Sheet1", "A1:B2", "x"), "cell str error! should be like 'A1'"),
]


@pytest.mark.parametrize("call,text", WRITE_ERRORS)
def test_refused_data_writes_nothing(Excel, book, call, text):
    with pytest.raises(ValueError) as err:
        call(Excel, book)
    assert str(err.value) == text
    assert Excel.GetRowsCount(book, excludeEndBlankRows=True) == 0


RELAXED = [
    # command, data, cells read back, expected
    ("WriteCell", [1, 2, 3], "B2:D2", [[1, 2, 3]]),
    ("WriteCell", [[1, 2], [3, 4]], "B2:C3", [[1, 2], [3, 4]]),
    ("WriteRow", [[None, None]], "B2:C2", [["", ""]]),
    ("WriteColumn", [[1, 2], [3, 4]], "B2:C3", [[1, 3], [2, 4]]),
]


@pytest.mark.parametrize("command,data,cells,expected", RELAXED)
def test_relaxed_writes_take_flat_lists_and_even_rows(Excel, book, command, data, cells, expected):
    getattr(Excel, command)(book, "Sheet1", "B2", data, strictlyWrite=False)
    assert Excel.ReadRange(book, "Sheet1", cells) == expected


def test_range_writes_extend_the_callers_short_rows(Excel, book):
    Excel.WriteRange(book, "Sheet1", "A1", [[9, 9, 9], [9, 9, 9]])
    data = [[1, 2, 3], [4]]
    second = data[1]
    Excel.WriteRange(book, "Sheet1", "A1", data)
    assert Excel.ReadRange(book, "Sheet1", "A1:C2") == [[1, 2, 3], [4, "", ""]]  # B2 and C2 are overwritten
    assert data == [[1, 2, 3], [4, "", ""]] and data[1] is second
    empty = [[], [1]]
    Excel.WriteRange(book, "Sheet1", "E1", empty, transpose=True)
    assert empty == [[""], [1]]
    assert Excel.ReadRange(book, "Sheet1", "E1:F1") == [["", 1]]
    Excel.WriteRange(book, "Sheet1", "A5")
    assert Excel.ReadRange(book, "Sheet1", "A5:B7") == [[1, "a"], [2, "b"], [3, "c"]]


def test_close_checks_the_workbook_first(Excel):
    with pytest.raises(TypeError, match="type should be Book"):
        Excel.CloseExcel("book.xlsx")


@pytest.mark.parametrize("kwargs", [{"pwd": b"hunter2"}, {"writePwd": ["hunter2"]}])
def test_a_refused_password_is_not_shown(Excel, tmp_path, kwargs):
    with pytest.raises(TypeError) as error:
        Excel.OpenExcel(str(tmp_path / "book.xlsx"), visible=False, **kwargs)
    assert str(error.value) == "****** type should be str"
    assert not (tmp_path / "book.xlsx").exists()


def test_a_bare_file_name_is_made_in_the_current_folder(Excel, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    wb = Excel.OpenExcel("bare.xlsx", visible=False)
    try:
        assert (tmp_path / "bare.xlsx").is_file()
        Excel.SaveOtherFile(wb, "copy.ods")
        assert (tmp_path / "copy.ods").is_file()
        with pytest.raises(TypeError, match="5 type should be str"):
            Excel.SaveOtherFile(wb, 5)
    finally:
        Excel.CloseExcel(wb, isSave=False)


def wait_for_zombie(pid):
    for _ in range(200):
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                return
        time.sleep(0.05)
    raise AssertionError("the office did not end")


DEAD_OFFICE_FIRST_CALLS = [
    lambda E, wb: E.ReadCell(wb, "Sheet1", "A1"),
    lambda E, wb: E.CloseExcel(wb),
    lambda E, wb: E.CloseExcel(wb, isSave=False),
]


@pytest.mark.parametrize("first", DEAD_OFFICE_FIRST_CALLS)
def test_a_book_whose_office_died_says_so_and_what_is_left_ends(Excel, tmp_path, own_tmpdir, first):
    wb = Excel.OpenExcel(str(tmp_path / "book.xlsx"), visible=False)
    pid = wb.app.pid
    profile = office_children()[pid]
    lock = tmp_path / ".~lock.book.xlsx#"
    assert lock.is_file()
    os.kill(pid, signal.SIGKILL)
    wait_for_zombie(pid)
    with pytest.raises(Exception) as err:
        first(Excel, wb)
    assert str(err.value) == "the spreadsheet application has quit"
    assert pid not in office_children()
    assert os.path.dirname(profile) == str(own_tmpdir) and os.listdir(own_tmpdir) == []
    assert not lock.exists()  # the next one to open the book meets no stale lock
    for later in DEAD_OFFICE_FIRST_CALLS:
        with pytest.raises(Exception, match="^the spreadsheet application has quit$"):
            later(Excel, wb)


@pytest.mark.parametrize("field,value", [(1, "someone-else"), (2, "another-host"), (4, "file:///tmp/another-profile")])
def test_a_dead_office_leaves_locks_that_name_another_holder(Excel, tmp_path, own_tmpdir, field, value):
    wb = Excel.OpenExcel(str(tmp_path / "book.xlsx"), visible=False)
    pid = wb.app.pid
    lock = tmp_path / ".~lock.book.xlsx#"
    entry = lock.read_text().rstrip(";").split(",")
    entry[field] = value
    lock.write_text(",".join(entry) + ";")
    os.kill(pid, signal.SIGKILL)
    wait_for_zombie(pid)
    with pytest.raises(Exception, match="^the spreadsheet application has quit$"):
        Excel.ReadCell(wb, "Sheet1", "A1")
    assert lock.read_text() == ",".join(entry) + ";"
