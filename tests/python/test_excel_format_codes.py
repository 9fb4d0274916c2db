"""Every number-format code the formatting commands write, through a real
headless office and a save and reopen in .xlsx: the code read back is the
command's own, the file holds a code the other applications read the same
way, and the sample values show the same text before and after."""
import datetime
import re

import pytest

from excel_fixtures import Excel, book, office, xw  # noqa: F401 (fixtures)

MOMENT = datetime.datetime(2023, 12, 31, 13, 30, 50)

# command, arguments, code written, [(value, text shown)]; a shown text of
# None is checked only for staying the same through the file.
CODES = [
    ("SetCellsNumFormatGeneral", {}, "G/通用格式", [(1234.5, "1234.5"), (-0.25, "-0.25"), ("abc", "abc")]),
    ("SetCellsNumFormatText", {}, "@", [("0012", "0012"), (12, "12")]),
    ("SetCellsNumFormatDate", {}, "yyyy/m/d h:mm;@", [(MOMENT, "2023/12/31 13:30")]),
    # the system's long date: its wording follows the system's language
    ("SetCellsNumFormatDate", {"dataFormat": "ymdCN"}, "[$-F800]dddd, mmmm dd, yyyy", [(MOMENT, None)]),
    ("SetCellsNumFormatDate", {"dataFormat": "y/m/d"}, "yyyy/m/d", [(MOMENT, "2023/12/31")]),
    ("SetCellsNumFormatTime", {"timeFormat": "h:m:s"}, "h:mm:ss;@", [(MOMENT, "13:30:50")]),
    ("SetCellsNumFormatTime", {"timeFormat": "h:m"}, "h:mm;@", [(MOMENT, "13:30")]),
    ("SetCellsNumFormatTime", {}, "h时mm分ss秒;@", [(MOMENT, "13时30分50秒")]),
    ("SetCellsNumFormatTime", {"timeFormat": "hmCN"}, "h时mm分;@", [(MOMENT, "13时30分")]),
    ("SetCellsNumFormatChnNum", {}, "[DBNum2][$-804]G/通用格式",
     [(1234.5, "壹仟贰佰叁拾肆点伍"), (-12, "-壹拾贰"), (0, "零")]),
    ("SetCellsNumFormatChnNum", {"case": "b"}, "[DBNum1][$-804]G/通用格式",
     [(1234.5, "一千二百三十四．五"), (12, "一十二"), (0, "〇")]),
    ("SetCellsNumFormatNumber", {}, "0.00_ ", [(1234.5, "1234.50 "), (-1234.567, "-1234.57 ")]),
    ("SetCellsNumFormatNumber", {"decimalPlaces": 0, "separator": True}, "#,##0_ ",
     [(1234.5, "1,235 "), (-1234.4, "-1,234 ")]),
    ("SetCellsNumFormatNumber", {"decimalPlaces": 30}, "0." + "0" * 30 + "_ ", [(0.5, "0.5" + "0" * 29 + " ")]),
    ("SetCellsNumFormatPercentage", {}, "0.00%", [(0.256, "25.60%"), (-1.5, "-150.00%")]),
    ("SetCellsNumFormatPercentage", {"decimalPlaces": 0}, "0%", [(0.256, "26%")]),
    ("SetCellsNumFormatCurrency", {}, "￥#,##0.00;￥-#,##0.00", [(1234.5, "￥1,234.50"), (-1234.5, "￥-1,234.50")]),
    ("SetCellsNumFormatCurrency", {"symbol": "USA", "decimalPlaces": 0}, "$#,##0;-$#,##0",
     [(1234.5, "$1,235"), (-5, "-$5")]),
    ("SetCellsNumFormatCurrency", {"symbol": "USA2", "decimalPlaces": 1}, '"US$"#,##0.0;-"US$"#,##0.0',
     [(1234.5, "US$1,234.5"), (-1234.5, "-US$1,234.5")]),
    ("SetCellsNumFormatCurrency", {"symbol": ""}, "#,##0.00", [(-5, "-5.00")]),
    ("SetCellsNumFormatAccounting", {}, '_ ¥* #,##0.00_ ;_ ¥* -#,##0.00_ ;_ ¥* "-"??_ ;_ @_ ',
     [(1234.5, " ¥1,234.50 "), (-1234.5, " ¥-1,234.50 "), (0, " ¥-   "), ("x", " x ")]),
    ("SetCellsNumFormatAccounting", {"symbol": "usa"}, '_-$* #,##0.00_ ;_-$* -#,##0.00 ;_-$* "-"??_ ;_-@_ ',
     [(1234.5, " $1,234.50 "), (-1234.5, " $-1,234.50 "), (0, " $-   ")]),
    ("SetCellsNumFormatAccounting", {"symbol": "USA2", "decimalPlaces": 1},
     '_-"US$"* #,##0.0_ ;_-"US$"* -#,##0.0 ;_-"US$"* "-"?_ ;_-@_ ', [(-1234.5, " US$-1,234.5 "), (0, " US$-  ")]),
    ("SetCellsNumFormatAccounting", {"symbol": "", "decimalPlaces": 0}, '_ * #,##0_ ;_ * -#,##0_ ;_ * "-"_ ;_ @_ ',
     [(1234.5, " 1,235 "), (0, " - ")]),
]


def _same_code(stored, code):
    """Spellings of one code: quotes and escapes, letter case and the General
    keyword do not change what the other applications show. A language tag
    does (and is written only where the code names one)."""
    def plain(text):
        text = text.replace("G/通用格式", "General")
        return re.sub(r'["\\]', "", text).lower()
    return plain(stored) == plain(code)


@pytest.fixture(scope="module")
def formatted(Excel, office, tmp_path_factory):
    """One workbook with every code on a row of its own, saved as .xlsx and
    reopened: (shown and read back before, the reopened book, the path)."""
    book = office.books.add()
    sheet = book.sheets[0]
    before = []
    for row, (command, arguments, code, samples) in enumerate(CODES, start=1):
        for column, (value, _shown) in enumerate(samples, start=1):
            sheet.range((row, column)).value = value
        getattr(Excel, command)(book, "Sheet1", [[row, 1], [row, len(samples)]], **arguments)
        before.append(([Excel.ReadCell(book, "Sheet1", [row, c], retStr=True) for c in range(1, len(samples) + 1)],
                       sheet.range((row, len(samples))).api.NumberFormat))
    path = str(tmp_path_factory.mktemp("codes") / "codes.xlsx")
    Excel.SaveOtherFile(book, path)
    book.close()
    reopened = office.books.open(path)
    yield before, reopened, path
    reopened.close()


@pytest.mark.parametrize("row", range(1, len(CODES) + 1), ids=[f"{c[0]}-{c[2]}" for c in CODES])
def test_every_code_survives_a_save_and_reopen_in_xlsx(Excel, formatted, row):
    command, arguments, code, samples = CODES[row - 1]
    before, reopened, _path = formatted
    shown_before, read_before = before[row - 1]
    assert read_before == code
    assert reopened.sheets[0].range((row, 1)).api.NumberFormat == code
    shown_after = [Excel.ReadCell(reopened, "Sheet1", [row, c], retStr=True) for c in range(1, len(samples) + 1)]
    assert shown_after == shown_before
    for (value, shown), text in zip(samples, shown_after):
        if shown is not None:
            assert text == shown, value


def test_the_file_holds_codes_the_other_applications_read_alike(formatted):
    openpyxl = pytest.importorskip("openpyxl")
    _before, _reopened, path = formatted
    sheet = openpyxl.load_workbook(path).active
    for row, (_command, _arguments, code, _samples) in enumerate(CODES, start=1):
        stored = sheet.cell(row, 1).number_format
        assert _same_code(stored, code), (stored, code)


def test_the_system_long_date_names_the_day(Excel, formatted):
    row = next(i for i, c in enumerate(CODES, start=1) if c[2].startswith("[$-F800]"))
    shown = Excel.ReadCell(formatted[1], "Sheet1", [row, 1], retStr=True)
    assert "2023" in shown and "31" in shown


def test_a_fresh_cell_reads_as_general(book):
    assert book.sheets[0].range("A1").api.NumberFormat == "G/通用格式"


@pytest.mark.parametrize("code,shown", [
    ("[RED]0.0", "45291.6"), ("[$-804]aaaa", "星期日"), ("yyyy年m月d日", "2023年12月31日"),
    ("[DBNum1][$-804]G/通用格式;[Red]-0", None),
])
def test_other_codes_read_back_in_a_spelling_that_writes_back_the_same(Excel, book, code, shown):
    cell = book.sheets[0].range("A1")
    cell.value = MOMENT
    cell.api.NumberFormat = code
    first = Excel.ReadCell(book, "Sheet1", "A1", retStr=True)
    read = cell.api.NumberFormat
    cell.api.NumberFormat = "0"
    cell.api.NumberFormat = read
    assert Excel.ReadCell(book, "Sheet1", "A1", retStr=True) == first
    if shown is not None:
        assert first == shown
