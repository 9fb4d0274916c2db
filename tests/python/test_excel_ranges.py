"""Row and column reads, merges, selection, clearing, range deletion,
auto-fill, pictures, macros and pivot-table refresh through `Excel`."""
import struct
import zipfile
import zlib

import pytest


from excel_fixtures import Excel, book, office, xw  # noqa: F401 (fixtures)


def small_png(path, width=20, height=10):
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return str(path)


LINES = [
    # command, first cell, options, expected
    ("ReadRow", "B2", {}, [5, "", 7, ""]),
    ("ReadRow", "B2", {"excludeEndBlankCells": True}, [5, "", 7]),
    ("ReadRow", [3, 1], {"excludeEndBlankCells": True}, []),
    ("ReadRow", "E1", {}, [" "]),
    ("ReadColumn", "a1", {}, [1, 4, "", "end"]),
    ("ReadColumn", "D1", {"excludeEndBlankCells": True}, ["", 7]),
    ("ReadColumn", [1, 1], {"retStr": True}, ["1", "4", "", "end"]),
    ("ReadRow", "A1", {"retStr": True}, ["1", "2.5", "", "", " "]),
    ("ReadRow", "A2", {"retStr": True, "excludeEndBlankCells": True}, ["4", "5", "", "7"]),
]


@pytest.mark.parametrize("command,first,options,expected", LINES)
def test_row_and_column_reads(Excel, book, command, first, options, expected):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2.5, "", "", " "], [4, 5, "", 7, ""], ["", "", "", "", ""],
                                            ["end", "", "", "", ""]])
    assert getattr(Excel, command)(book, "Sheet1", first, **options) == expected


def test_a_refused_first_cell_names_its_parameter(Excel, book):
    with pytest.raises(ValueError, match="rowFirstCell str error! should be like 'A1'"):
        Excel.ReadRow(book, "Sheet1", "A1:B1")
    with pytest.raises(ValueError, match=r"columnFirstCell list error! should be like \[1, 1\]"):
        Excel.ReadColumn(book, "Sheet1", [[1, 1], [2, 2]])


def merged_ranges(book, tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    path = str(tmp_path / "merged.xlsx")
    book.save(path)
    return sorted(str(r) for r in openpyxl.load_workbook(path).worksheets[0].merged_cells.ranges)


def test_merge_across_and_unmerge(Excel, book, tmp_path):
    Excel.MergeRange(book, "Sheet1", "A1:B2")
    Excel.MergeRange(book, "Sheet1", [[4, 1], [5, 3]], across=True)
    assert merged_ranges(book, tmp_path) == ["A1:B2", "A4:C4", "A5:C5"]
    Excel.MergeRange(book, "Sheet1", "A1", option=False)
    assert merged_ranges(book, tmp_path) == ["A4:C4", "A5:C5"]
    with pytest.raises(ValueError, match="cells str error! should be like 'A1:B1'"):
        Excel.MergeRange(book, "Sheet1", "A1")


def test_select_activates_the_sheet(Excel, book):
    Excel.CreateSheet(book, "Other")
    Excel.ActiveSheet(book, "Sheet1")
    Excel.SelectRange(book, "Other", "b2:c3")
    assert Excel.CurrentSheet(book) == "Other"
    with pytest.raises(ValueError):
        Excel.SelectRange(book, "Sheet1", "B2:")
    assert Excel.CurrentSheet(book) == "Other"


def test_clear_contents_and_everything(Excel, book):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2], [3, 4]])
    Excel.ClearRange(book, "Sheet1", [[1, 1], [1, 2]])
    Excel.ClearRange(book, "Sheet1", "B2", clearFormat=True)
    assert Excel.ReadRange(book, "Sheet1", "A1:B2") == [["", ""], [3, ""]]


DELETES = [
    ("A1:A2", "up", [["", 2], ["", 4]]),
    ("A1:A2", "LEFT", [[2, ""], [4, ""]]),
    ("A1:B1", None, [[3, 4], ["", ""]]),
    ("A1:A2", None, [[2, ""], [4, ""]]),
]


@pytest.mark.parametrize("cells,shift,expected", DELETES)
def test_range_deletion_moves_the_neighbours(Excel, book, cells, shift, expected):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2], [3, 4]])
    Excel.DeleteRange(book, "Sheet1", cells, shift)
    assert Excel.ReadRange(book, "Sheet1", "A1:B2") == expected


@pytest.mark.parametrize("shift", ["down", " up", "", -4162, True])
def test_range_deletion_refuses_other_directions(Excel, book, shift):
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2], [3, 4]])
    with pytest.raises(ValueError, match='shift error! should be "up" or "left" or None'):
        Excel.DeleteRange(book, "Sheet1", "A1:B2", shift)
    assert Excel.ReadRange(book, "Sheet1", "A1:B2") == [[1, 2], [3, 4]]


def test_auto_fill_continues_a_series(Excel, book):
    Excel.WriteColumn(book, "Sheet1", "A1", [1, 2])
    Excel.AutoFill(book, "Sheet1", "A1:A2", "A1:A5")
    assert Excel.ReadColumn(book, "Sheet1", "A1") == [1, 2, 3, 4, 5]
    with pytest.raises(ValueError, match="srcRange str error! should be like 'A1:B1'"):
        Excel.AutoFill(book, "Sheet1", "A1", "A1:A5")
    with pytest.raises(ValueError, match=r"distRange list error! should be like \[\[1, 1\], \[1, 2\]\]"):
        Excel.AutoFill(book, "Sheet1", "A1:A2", [1, 1])


def test_pictures_are_inserted_replaced_and_deleted(Excel, book, tmp_path):
    png = small_png(tmp_path / "red.png")
    Excel.InsertImage(book, "Sheet1", png, left=10, top=20, width=200, height=50)
    Excel.InsertImage(book, "Sheet1", png, name="Logo")
    Excel.InsertImage(book, "Sheet1", png, name="Logo", width=100)
    pictures = list(book.sheets[0].pictures)
    assert [p.name for p in pictures] == ["Picture 1", "Logo"]
    first = pictures[0]
    assert (round(first.left), round(first.top)) == (10, 20)
    assert round(first.width / first.height) == 8  # 200 % of 20 by 50 % of 10
    Excel.DeleteImage(book, "Sheet1", "图片 1")
    assert [p.name for p in book.sheets[0].pictures] == ["Logo"]
    Excel.DeleteImage(book, "Sheet1", "no such picture")
    Excel.DeleteImage(book, "Sheet1", -1)
    assert list(book.sheets[0].pictures) == []
    with pytest.raises(FileExistsError, match="missing.png is not exists."):
        Excel.InsertImage(book, "Sheet1", str(tmp_path / "missing.png"))


def test_pictures_stay_on_the_sheet_they_are_put_on(Excel, book, tmp_path):
    png = small_png(tmp_path / "red.png")
    Excel.CreateSheet(book, "Front", addWhere="before")
    Excel.InsertImage(book, "Sheet1", png, name="Mine")
    assert [s.name for s in book.sheets] == ["Front", "Sheet1"]
    assert list(book.sheets["Front"].pictures) == []
    assert [p.name for p in book.sheets["Sheet1"].pictures] == ["Mine"]
    Excel.DeleteImage(book, "Front", "Mine")
    assert [p.name for p in book.sheets["Sheet1"].pictures] == ["Mine"]


MODULE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Function AddUp(a, b, Optional c)
  If IsMissing(c) Then c = 0
  AddUp = a + b + c
End Function

Function Echo(t)
  Echo = t
End Function

Function CountArgs(Optional a, Optional b, Optional c)
  Dim n As Integer
  If Not IsMissing(a) Then n = n + 1
  If Not IsMissing(b) Then n = n + 1
  If Not IsMissing(c) Then n = n + 1
  CountArgs = n
End Function

Sub Mark()
  ThisComponent.Sheets(0).getCellByPosition(0, 0).setString(&quot;ran&quot;)
End Sub

Sub MakePivot()
  Dim s As Object, desc As Object, f As Object
  s = ThisComponent.Sheets(0)
  desc = s.getDataPilotTables().createDataPilotDescriptor()
  desc.setSourceRange(s.getCellRangeByName(&quot;A1:B4&quot;).getRangeAddress())
  f = desc.getDataPilotFields().getByIndex(0)
  f.Orientation = com.sun.star.sheet.DataPilotFieldOrientation.ROW
  f = desc.getDataPilotFields().getByIndex(1)
  f.Orientation = com.sun.star.sheet.DataPilotFieldOrientation.DATA
  f.Function = com.sun.star.sheet.GeneralFunction.SUM
  s.getDataPilotTables().insertNewByName(&quot;Pivot&quot;, s.getCellRangeByName(&quot;D1&quot;).getCellAddress(), desc)
End Sub
</script:module>
"""
LIBRARY = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false">
 <library:element library:name="Module1"/>
</library:library>
"""
LIBRARIES = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:libraries PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "libraries.dtd">
<library:libraries xmlns:library="http://openoffice.org/2000/library" xmlns:xlink="http://www.w3.org/1999/xlink">
 <library:library library:name="Standard" library:link="false"/>
</library:libraries>
"""


def workbook_with_macros(office, folder):
    plain = str(folder / "plain.ods")
    b = office.books.add()
    b.save(plain)
    b.close()
    path = str(folder / "macros.ods")
    extra = {"Basic/script-lc.xml": LIBRARIES, "Basic/Standard/script-lb.xml": LIBRARY,
             "Basic/Standard/Module1.xml": MODULE}
    with zipfile.ZipFile(plain) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "META-INF/manifest.xml":
                entries = "".join(' <manifest:file-entry manifest:full-path="%s" manifest:media-type="text/xml"/>\n'
                                  % name for name in extra)
                data = data.replace(b"</manifest:manifest>", entries.encode() + b"</manifest:manifest>")
            dst.writestr(info, data)
        for name, text in extra.items():
            dst.writestr(name, text)
    return path


def test_macros_run_only_when_asked_with_their_arguments_as_values(Excel, office, tmp_path):
    book = office.books.open(workbook_with_macros(office, tmp_path))
    try:
        assert Excel.ReadCell(book, 0, "A1") == ""
        assert Excel.ExecuteMacro(book, "AddUp", [2, 3]) == 5
        assert Excel.ExecuteMacro(book, "Module1.AddUp", [1, [2, 3]]) == 6
        assert Excel.ExecuteMacro(book, "Echo", ["a[1]); Kill(x"]) == "a[1]); Kill(x"
        assert Excel.ExecuteMacro(book, "CountArgs") == 0
        assert Excel.ExecuteMacro(book, "CountArgs", []) == 0
        Excel.ExecuteMacro(book, "Mark")
        assert Excel.ReadCell(book, 0, "A1") == "ran"
        with pytest.raises(TypeError, match="type should be list"):
            Excel.ExecuteMacro(book, "AddUp", (1, 2))
        with pytest.raises(LookupError):
            Excel.ExecuteMacro(book, "NoSuchMacro")
    finally:
        book.close()


def test_a_pivot_table_shows_its_changed_source_after_a_refresh(Excel, office, tmp_path):
    book = office.books.open(workbook_with_macros(office, tmp_path))
    try:
        Excel.WriteRange(book, 0, "A1", [["key", "value"], ["a", 1], ["b", 2], ["a", 3]])
        Excel.ExecuteMacro(book, "MakePivot")  # the office's own pivot table over A1:B4

        def totals():
            rows = Excel.ReadRange(book, 0, "D1:E8")
            return {r[0]: r[1] for r in rows if r[0] in ("a", "b")}
        assert totals() == {"a": 4, "b": 2}
        Excel.WriteCell(book, 0, "B2", [10])
        assert totals() == {"a": 4, "b": 2}  # a pivot table keeps its figures until refreshed
        Excel.RefreshPivotTables(book, 0)
        assert totals() == {"a": 13, "b": 2}
    finally:
        book.close()


def test_refreshing_a_sheet_without_pivot_tables_still_saves(Excel, office, tmp_path):
    path = str(tmp_path / "p.xlsx")
    b = office.books.add()
    b.save(path)
    try:
        Excel.WriteCell(b, "Sheet1", "A1", "changed")
        Excel.RefreshPivotTables(b, -1, isSave=True)
    finally:
        b.close()
    again = office.books.open(path)
    try:
        assert Excel.ReadCell(again, "Sheet1", "A1") == "changed"
    finally:
        again.close()


TK_READ = "import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get(), end='')"
TK_TAKE = ("import sys, tkinter; r = tkinter.Tk(); r.withdraw(); r.clipboard_clear(); r.clipboard_append('other');"
           " r.update(); print('taken', flush=True); sys.stdin.readline()")


def test_displayed_text_goes_through_the_desktop_clipboard(Excel, book):
    import subprocess
    import sys
    Excel.WriteRange(book, "Sheet1", "A1", [[1, "a b"], [True, ""]])
    assert Excel.ReadRange(book, "Sheet1", "A1:B2", retStr=True) == [["1", "a b"], ["TRUE", ""]]
    # Another program of the desktop sees the copy, as after a copy in the office.
    seen = subprocess.run([sys.executable, "-c", TK_READ], capture_output=True, text=True, timeout=30).stdout
    assert seen == "1\ta b\nTRUE\t\n"  # Tk hands line ends over as LF


def test_a_clipboard_taken_by_another_program_fails_the_read(Excel, book):
    import subprocess
    import sys
    from qvrpa.qvworker import _excel
    Excel.WriteRange(book, "Sheet1", "A1", [[1, 2]])
    book.sheets[0].range("A1:B1").api.Copy()
    other = subprocess.Popen([sys.executable, "-c", TK_TAKE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
    try:
        assert other.stdout.readline().strip() == "taken"
        with pytest.raises(OSError) as err:
            _excel._GetText()  # the whole retry budget, about 20 s
        assert str(err.value) == "Excel/ReadClipboardData error! the clipboard no longer holds the copied cells"
        assert err.value.__context__ is not None
    finally:
        other.stdin.close()
        other.wait(timeout=30)


SHOWN = [
    # value written, number format (None: the default)
    (1234.5, "#,##0.00"),
    (45292, "yyyy-mm-dd"),
    (True, None),
    ("=1/0", None),
    ("", None),
    (0.25, "0%"),
    ("two\nlines", None),
    ("a\tb", None),
    ("文字", None),
]


def test_a_block_shows_every_cell_as_its_own_read_does(Excel, book):
    from qvrpa.qvworker import _excel
    columns = len(SHOWN) + 1
    Excel.WriteRange(book, "Sheet1", "A1", [[value for value, _ in SHOWN]] * 2)
    for column, (_, code) in enumerate(SHOWN, 1):
        if code:
            book.sheets[0].range((1, column), (2, column)).api.NumberFormat = code
    for row in (1, 2):
        Excel.WriteHyperlink(book, "Sheet1", [row, columns], "https://example.org", "例子")
    cells = [Excel.ReadCell(book, "Sheet1", [1, c], retStr=True) for c in range(1, columns + 1)]
    assert cells[:6] + cells[-1:] == ["1,234.50", "2024-01-01", "TRUE", "#DIV/0!", "", "25%", "例子"]
    book.sheets[0].range((1, 1), (2, columns)).api.Copy()
    assert _excel._GetText() == ("\t".join(cells) + "\r\n") * 2
