"""Column widths, row heights, colours, font size and weight, alignment,
through `Excel` on a real headless office."""
import math

import pytest


from excel_fixtures import Excel, book, office, xw  # noqa: F401 (fixtures)


SIZES = [
    # command, size, set (True) or fitted (False)
    ("SetColumnWidth", 255, True), ("SetColumnWidth", 0, True), ("SetColumnWidth", 12, True),
    ("SetColumnWidth", 255.01, False), ("SetColumnWidth", -1, False), ("SetColumnWidth", None, False),
    ("SetColumnWidth", math.nan, False), ("SetColumnWidth", 256, False), ("SetColumnWidth", True, True),
    ("SetRowHeight", 409.5, True), ("SetRowHeight", 30, True), ("SetRowHeight", 0, True),
    ("SetRowHeight", 409.51, False), ("SetRowHeight", 410, False), ("SetRowHeight", -1, False),
    ("SetRowHeight", None, False), ("SetRowHeight", math.nan, False),
]


@pytest.mark.parametrize("command,size,is_set", SIZES)
def test_sizes_are_set_within_their_bounds_and_fitted_outside(Excel, book, command, size, is_set):
    Excel.WriteCell(book, "Sheet1", "B2", "a fairly long text to fit")
    sheet = book.sheets[0]
    columns = command == "SetColumnWidth"
    measure = (lambda: sheet.range("B2").column_width) if columns else (lambda: sheet.range("B2").row_height)
    # Start from a size that fitting would never give.
    (Excel.SetColumnWidth if columns else Excel.SetRowHeight)(book, "Sheet1", [[1, 2], [3, 3]], 100)
    getattr(Excel, command)(book, "Sheet1", [[1, 2], [3, 3]], size)
    if is_set:
        assert measure() == pytest.approx(size, abs=0.1)
    else:
        assert measure() != pytest.approx(100, abs=0.1)


def test_a_size_of_the_wrong_type_is_reported_first(Excel, book):
    with pytest.raises(TypeError, match="10 type should be float or int"):
        Excel.SetColumnWidth(book, "Sheet1", "bad address", "10")


def test_fill_colours(Excel, book):
    assert Excel.GetCellColor(book, "Sheet1", "A1") is None
    Excel.SetCellsColor(book, "Sheet1", "A1:B2", "#ffc000")
    assert Excel.GetCellColor(book, "Sheet1", [2, 2]) == [255, 192, 0]
    Excel.SetCellsColor(book, "Sheet1", "A1", [0, 0, 0])
    assert Excel.GetCellColor(book, "Sheet1", "A1") == [0, 0, 0]
    Excel.SetCellsColor(book, "Sheet1", "A1:B2", None)
    assert Excel.GetCellColor(book, "Sheet1", "B2") is None
    Excel.SetCellsColor(book, "Sheet1", "C3")
    assert Excel.GetCellColor(book, "Sheet1", "C3") == [255, 255, 255]


def test_font_colours(Excel, book):
    assert Excel.GetCellFontColor(book, "Sheet1", "A1") == (0, 0, 0)
    Excel.SetCellsFontColor(book, "Sheet1", [[1, 1], [2, 2]], [255, 0, 0])
    assert Excel.GetCellFontColor(book, "Sheet1", "B2") == (255, 0, 0)
    with pytest.raises(TypeError, match="None type should be str or list"):
        Excel.SetCellsFontColor(book, "Sheet1", "A1", None)


LIST_TEXT = " list error! should be like [255, 255, 255], R、G、B every number max is 255"
STR_TEXT = ' str error! should be like "#FFFFFF", every char is 0-9 or A-F or a-f'
COLOUR_ERRORS = [
    ([255, 255], ValueError, LIST_TEXT), ([256, 0, 0], ValueError, LIST_TEXT), ([1.0, 0, 0], ValueError, LIST_TEXT),
    ("#FFFFF", ValueError, STR_TEXT), ("#GGGGGG", ValueError, STR_TEXT), (" #FFFFFF", ValueError, STR_TEXT),
    ((255, 255, 255), TypeError, None), (16777215, TypeError, None),
]


@pytest.mark.parametrize("color,kind,text", COLOUR_ERRORS)
@pytest.mark.parametrize("command,name", [("SetCellsColor", "cellColor"), ("SetCellsFontColor", "fontColor")])
def test_colours_are_checked_before_anything_changes(Excel, book, command, name, color, kind, text):
    with pytest.raises(kind) as err:
        getattr(Excel, command)(book, "Sheet1", "A1", color)
    if text:
        assert str(err.value) == name + text
    assert Excel.GetCellColor(book, "Sheet1", "A1") is None


def test_font_size_and_weight(Excel, book):
    sheet = book.sheets[0]
    Excel.SetFontSizeBold(book, "Sheet1", "A1:B1", 14, True)
    assert (sheet.range("B1").font.size, sheet.range("B1").font.bold) == (14, True)
    Excel.SetFontSizeBold(book, "Sheet1", "A1:B1", fontBold=False)
    assert (sheet.range("A1").font.size, sheet.range("A1").font.bold) == (14, False)
    with pytest.raises(ValueError, match="fontSize int error! fontSize should be between 1-409"):
        Excel.SetFontSizeBold(book, "Sheet1", "A1", 410, "bad")
    with pytest.raises(TypeError, match="1 type should be bool"):
        Excel.SetFontSizeBold(book, "Sheet1", "A1", 12, 1)


ALIGNMENTS = [
    ("left", "up", ("left", "top")), ("RIGHT", "Down", ("right", "bottom")),
    ("center", "center", ("center", "center")), (None, "auto", ("general", "justify")),
]


@pytest.mark.parametrize("x,y,expected", ALIGNMENTS)
def test_alignment(Excel, book, x, y, expected):
    Excel.SetCellsAlignmentFormat(book, "Sheet1", "A1:B2", x, y)
    assert book.impl.alignment("Sheet1", 2, 2) == expected


def test_alignment_names_are_checked(Excel, book):
    with pytest.raises(ValueError) as err:
        Excel.SetCellsAlignmentFormat(book, "Sheet1", "A1", "Middle")
    assert str(err.value) == '"middle" is wrong,it can only be "left" or "right" or "center"'
    with pytest.raises(ValueError) as err:
        Excel.SetCellsAlignmentFormat(book, "Sheet1", "A1", "left", "Middle")
    assert str(err.value) == '"middle" is wrong,it can only be "up" or "down" or "center" or "auto"'


def test_formatting_survives_saving_as_xlsx(Excel, office, book, tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    Excel.SetCellsColor(book, "Sheet1", "A1", "#00FF00")
    Excel.SetCellsFontColor(book, "Sheet1", "A1", "#0000FF")
    Excel.SetFontSizeBold(book, "Sheet1", "A1", 16, True)
    Excel.SetColumnWidth(book, "Sheet1", "A1", 40)
    path = str(tmp_path / "format.xlsx")
    Excel.SaveOtherFile(book, path)
    cell = openpyxl.load_workbook(path).active["A1"]
    assert cell.fill.fgColor.rgb.endswith("00FF00")
    assert cell.font.color.rgb.endswith("0000FF")
    assert (cell.font.sz, cell.font.b) == (16, True)


FORMATS = [
    # command, arguments, value, format code written, displayed text
    ("SetCellsNumFormatNumber", {}, 1234.5, "0.00_ ", "1234.50 "),
    ("SetCellsNumFormatNumber", {"decimalPlaces": 0, "separator": True}, 1234.5, "#,##0_ ", "1,235 "),
    ("SetCellsNumFormatPercentage", {"decimalPlaces": 1}, 0.256, "0.0%", "25.6%"),
    ("SetCellsNumFormatCurrency", {"symbol": "USA", "decimalPlaces": 0}, -5, "$#,##0;-$#,##0", "-$5"),
    ("SetCellsNumFormatCurrency", {"symbol": ""}, 5, "#,##0.00", "5.00"),
    ("SetCellsNumFormatText", {}, "0012", "@", "0012"),
    ("SetCellsNumFormatDate", {"dataFormat": "y/m/d"}, "=DATE(2023;12;31)", "yyyy/m/d", "2023/12/31"),
    ("SetCellsNumFormatTime", {"timeFormat": "h:m:s"}, "=TIME(13;30;50)", "h:mm:ss;@", "13:30:50"),
    ("SetCellsNumFormatTime", {}, "=TIME(13;30;50)", None, "13时30分50秒"),
    ("SetCellsNumFormatChnNum", {"case": "b"}, 12, None, "一十二"),
    ("SetCellsNumFormatGeneral", {}, 2.5, None, "2.5"),
]


@pytest.mark.parametrize("command,arguments,value,code,shown", FORMATS)
def test_number_formats_show_their_values(Excel, book, command, arguments, value, code, shown):
    if isinstance(value, str) and value.startswith("="):
        book.impl.set_formula("Sheet1", 1, 1, value.replace(";", ","))
    else:
        book.sheets[0].range("A1").value = value
    getattr(Excel, command)(book, "Sheet1", "A1:B2", **arguments)
    if code is not None:
        assert book.sheets[0].range("B2").api.NumberFormat == code
    assert Excel.ReadCell(book, "Sheet1", "A1", retStr=True) == shown


def test_accounting_formats_are_built_from_their_templates(Excel, book):
    Excel.SetCellsNumFormatAccounting(book, "Sheet1", "A1", "usa", 2)
    assert book.sheets[0].range("A1").api.NumberFormat.startswith('_-$* #,##0.00_ ;')
    Excel.SetCellsNumFormatAccounting(book, "Sheet1", "A1")
    book.sheets[0].range("A1").value = 1234.5
    shown = Excel.ReadCell(book, "Sheet1", "A1", retStr=True)
    assert shown.strip() == "¥1,234.50"  # the fill character stretches only inside a column
    Excel.SetCellsNumFormatAccounting(book, "Sheet1", "A1", "", 0)
    book.sheets[0].range("A1").value = 7
    assert Excel.ReadCell(book, "Sheet1", "A1", retStr=True).strip() == "7"


NUMBER_FORMAT_ERRORS = [
    (lambda E, b: E.SetCellsNumFormatNumber(b, "Sheet1", "A1", 31), ValueError,
     "decimalPlaces int error! it can only be between 0-30"),
    (lambda E, b: E.SetCellsNumFormatNumber(b, "Sheet1", "A1", 2.0), TypeError, "2.0 type should be int"),
    (lambda E, b: E.SetCellsNumFormatNumber(b, "Sheet1", "A1", 2, 1), TypeError, "1 type should be bool"),
    (lambda E, b: E.SetCellsNumFormatCurrency(b, "Sheet1", "A1", "usa"), ValueError,
     '"usa" is wrong,it can only be "CHN" or "USA" or "USA2" or ""'),
    (lambda E, b: E.SetCellsNumFormatAccounting(b, "Sheet1", "A1", "eur"), ValueError,
     '"EUR" is wrong,it can only be "CHN" or "USA" or "USA2" or ""'),
    (lambda E, b: E.SetCellsNumFormatDate(b, "Sheet1", "A1", "Y/M/D"), ValueError,
     '"Y/M/D" is wrong,it can only be "y/m/d/h:m" or "ymdCN" or "y/m/d"'),
    (lambda E, b: E.SetCellsNumFormatChnNum(b, "Sheet1", "A1", "c"), ValueError,
     '"c" is wrong,it can only be "B" or "b"'),
    (lambda E, b: E.SetCellsNumFormatPercentage(b, "Sheet1", "A1:", -1), ValueError,
     "cells str error! should be like 'A1' or 'A1:B1'"),
]


@pytest.mark.parametrize("call,kind,text", NUMBER_FORMAT_ERRORS)
def test_number_format_arguments_are_checked(Excel, book, call, kind, text):
    before = book.sheets[0].range("A1").api.NumberFormat
    with pytest.raises(kind) as err:
        call(Excel, book)
    assert str(err.value) == text
    assert book.sheets[0].range("A1").api.NumberFormat == before


def test_fitting_follows_the_contents(Excel, book):
    sheet = book.sheets[0]
    Excel.WriteCell(book, "Sheet1", "A1", "x")
    Excel.WriteCell(book, "Sheet1", "B1", "a much longer text than the one beside it")
    Excel.SetColumnWidth(book, "Sheet1", "A1:B1", None)
    narrow, wide = sheet.range("A1").column_width, sheet.range("B1").column_width
    assert 0 < narrow < wide
    Excel.SetFontSizeBold(book, "Sheet1", "A2", 36)
    Excel.WriteCell(book, "Sheet1", "A2", "tall")
    Excel.SetRowHeight(book, "Sheet1", "A1:A2", 300)
    Excel.SetRowHeight(book, "Sheet1", "A1:A2", -5)
    assert 0 < sheet.range("A1").row_height < sheet.range("A2").row_height < 300


PIXEL = 0.75  # points at 96 dots per inch


def test_sizes_and_colours_survive_a_save_and_reopen_in_xlsx(Excel, office, book, tmp_path):
    widths = {"A1": 9.56, "B1": 12, "C1": 255, "D1": 0, "E1": 0.5}
    heights = {"A1": 16.78, "A2": 30, "A3": 409.5, "A4": 0, "A5": 1}
    for cell, width in widths.items():
        Excel.SetColumnWidth(book, "Sheet1", cell, width)
    for cell, height in heights.items():
        Excel.SetRowHeight(book, "Sheet1", cell, height)
    Excel.SetCellsColor(book, "Sheet1", "A1:B2", "#ffc000")
    Excel.SetCellsColor(book, "Sheet1", "B2", None)
    Excel.SetCellsColor(book, "Sheet1", "C3", [0, 0, 0])
    Excel.SetCellsFontColor(book, "Sheet1", "A1", [18, 52, 86])
    Excel.SetCellsFontColor(book, "Sheet1", "C3", "#FFFFFF")
    path = str(tmp_path / "sizes.xlsx")
    Excel.SaveOtherFile(book, path)
    again = office.books.open(path)
    try:
        sheet = again.sheets[0]
        for cell, width in widths.items():
            assert sheet.range(cell).column_width == pytest.approx(width, abs=PIXEL), cell
        for cell, height in heights.items():
            assert sheet.range(cell).row_height == pytest.approx(height, abs=PIXEL), cell
        assert Excel.GetCellColor(again, "Sheet1", "A2") == [255, 192, 0]
        assert Excel.GetCellColor(again, "Sheet1", "B2") is None
        assert Excel.GetCellColor(again, "Sheet1", "C3") == [0, 0, 0]
        assert Excel.GetCellFontColor(again, "Sheet1", "A1") == (18, 52, 86)
        assert Excel.GetCellFontColor(again, "Sheet1", "C3") == (255, 255, 255)
    finally:
        again.close()


BOTH_CELLS = "cells str error! should be like 'A1' or 'A1:B1'"
VALIDATION = [
    # the range checks every formatting command shares, seen through several of them
    (lambda E, b: E.SetCellsColor(b, 1.5, "A1"), TypeError, "1.5 type should be str or int"),
    (lambda E, b: E.SetRowHeight(b, "sheet1", "A1"), FileNotFoundError, "sheet1 sheet is not exist"),
    (lambda E, b: E.SetFontSizeBold(b, 1, "A1", 12), IndexError, "sheet index error! it cannot be more than 0"),
    (lambda E, b: E.SetCellsNumFormatText(b, -2, "A1"), IndexError, "sheet index error! it cannot be less than -1"),
    (lambda E, b: E.SetColumnWidth(b, "Sheet1", ("A1",)), TypeError, "('A1',) type should be str or list"),
    (lambda E, b: E.SetCellsNumFormatGeneral(b, "Sheet1", "A1", 1), TypeError, "1 type should be bool"),
    (lambda E, b: E.SetCellsAlignmentFormat(b, "Sheet1", [1, 2, 3]), ValueError,
     "cells list error! should be like [1, 1] or [[1, 1], [1, 2]]"),
    (lambda E, b: E.SetCellsFontColor(b, "Sheet1", "A0", [0, 0, 0]), ValueError, BOTH_CELLS),
    # one cell for the colour reads
    (lambda E, b: E.GetCellColor(b, "Sheet1", "A1:B2"), ValueError, "cell str error! should be like 'A1'"),
    (lambda E, b: E.GetCellFontColor(b, "Sheet1", [[1, 1], [1, 2]]), ValueError,
     "cell list error! should be like [1, 1]"),
    (lambda E, b: E.GetCellColor(b, "Sheet1", 5), TypeError, "5 type should be str or list"),
    # order: a colour's type before the address, its value after it
    (lambda E, b: E.SetCellsColor(b, "Sheet1", "A0", (255, 0, 0)), TypeError, "(255, 0, 0) type should be str or list"),
    (lambda E, b: E.SetCellsColor(b, "Sheet1", "A0", [255, 0]), ValueError, BOTH_CELLS),
    # size, weight, alignment
    (lambda E, b: E.SetFontSizeBold(b, "Sheet1", "A1", 24.5), TypeError, "24.5 type should be int"),
    (lambda E, b: E.SetFontSizeBold(b, "Sheet1", "A1", 0), ValueError,
     "fontSize int error! fontSize should be between 1-409"),
    (lambda E, b: E.SetCellsAlignmentFormat(b, "Sheet1", "A1", "justify"), ValueError,
     '"justify" is wrong,it can only be "left" or "right" or "center"'),
    (lambda E, b: E.SetCellsAlignmentFormat(b, "Sheet1", "A1", "left ", None), ValueError,
     '"left " is wrong,it can only be "left" or "right" or "center"'),
    # number formats: own arguments before the save flag and the address grammar
    (lambda E, b: E.SetCellsNumFormatTime(b, "Sheet1", "A1", " h:m"), ValueError,
     '" h:m" is wrong,it can only be "h:m" or "h:m:s" or "hmCN" or "hmsCN"'),
    (lambda E, b: E.SetCellsNumFormatDate(b, "Sheet1", "A1", None), TypeError, "None type should be str"),
    (lambda E, b: E.SetCellsNumFormatChnNum(b, "Sheet1", "A1", 1), TypeError, "1 type should be str"),
    (lambda E, b: E.SetCellsNumFormatDate(b, "Sheet1", 5, "ymd"), TypeError, "5 type should be str or list"),
    (lambda E, b: E.SetCellsNumFormatDate(b, "Sheet1", "A0", "ymd", "yes"), ValueError,
     '"ymd" is wrong,it can only be "y/m/d/h:m" or "ymdCN" or "y/m/d"'),
    (lambda E, b: E.SetCellsNumFormatCurrency(b, "Sheet1", "A1", None), TypeError, "None type should be str"),
    (lambda E, b: E.SetCellsNumFormatAccounting(b, "Sheet1", "A1", None), TypeError, "None type should be str"),
    (lambda E, b: E.SetCellsNumFormatCurrency(b, "Sheet1", "A1", "chn"), ValueError,
     '"chn" is wrong,it can only be "CHN" or "USA" or "USA2" or ""'),
    (lambda E, b: E.SetCellsNumFormatCurrency(b, "Sheet1", "A1", "EUR", "2"), ValueError,
     '"EUR" is wrong,it can only be "CHN" or "USA" or "USA2" or ""'),
    (lambda E, b: E.SetCellsNumFormatPercentage(b, "Sheet1", "A0", "2"), TypeError, "2 type should be int"),
    (lambda E, b: E.SetCellsNumFormatPercentage(b, "Sheet1", "A0", 31), ValueError, BOTH_CELLS),
    (lambda E, b: E.SetCellsNumFormatAccounting(b, "Sheet1", "A1", "usa", -1), ValueError,
     "decimalPlaces int error! it can only be between 0-30"),
]


@pytest.mark.parametrize("call,kind,text", VALIDATION)
def test_every_validation_text(Excel, book, call, kind, text):
    with pytest.raises(kind) as err:
        call(Excel, book)
    assert str(err.value) == text


def test_a_refused_call_saves_nothing(Excel, book, tmp_path):
    path = str(tmp_path / "kept.xlsx")
    Excel.SaveOtherFile(book, path)
    with open(path, "rb") as f:
        saved = f.read()
    with pytest.raises(ValueError):
        Excel.SetCellsColor(book, "Sheet1", "A1:B2", [1, 2, 300], True)
    with pytest.raises(ValueError):
        Excel.SetCellsNumFormatNumber(book, "Sheet1", "A1", 31, False, True)
    with open(path, "rb") as f:
        assert f.read() == saved
    assert Excel.GetCellColor(book, "Sheet1", "A1") is None


def test_a_number_format_covers_its_range_and_nothing_else(Excel, book):
    api = lambda cell: book.sheets[0].range(cell).api  # noqa: E731
    Excel.SetCellsNumFormatText(book, "Sheet1", "b2")
    assert (api("B2").NumberFormat, api("B3").NumberFormat, api("C2").NumberFormat) == ("@", "G/通用格式", "G/通用格式")
    Excel.SetCellsNumFormatNumber(book, "Sheet1", [[1, 1], [10, 1]], True)
    assert [api(f"A{r}").NumberFormat for r in (1, 10)] == ["0.0_ ", "0.0_ "]
    assert api("A11").NumberFormat == "G/通用格式"


def test_is_save_writes_the_format_into_the_file(Excel, office, book, tmp_path):
    path = str(tmp_path / "saved.xlsx")
    Excel.SaveOtherFile(book, path)
    Excel.SetCellsNumFormatPercentage(book, "Sheet1", "A1", 1, True)
    Excel.SetCellsNumFormatChnNum(book, "Sheet1", "A2", "b", False)
    again = office.books.open(path)
    try:
        assert again.sheets[0].range("A1").api.NumberFormat == "0.0%"
        assert again.sheets[0].range("A2").api.NumberFormat == "G/通用格式"
    finally:
        again.close()


def _as_written(value):
    """A default as the help text writes it: texts and list items in double quotes."""
    if isinstance(value, str):
        return '"%s"' % value
    return str(value).replace("'", '"')


# command, the summary line of its help text
HELP = [
    ("SetCellsNumFormatGeneral", "设置单元格格式为常规"), ("SetCellsNumFormatNumber", "设置单元格格式为数值"),
    ("SetCellsNumFormatCurrency", "设置单元格格式为货币"), ("SetCellsNumFormatAccounting", "设置单元格格式为会计专用"),
    ("SetCellsNumFormatDate", "设置单元格格式为日期"), ("SetCellsNumFormatTime", "设置单元格格式为时间"),
    ("SetCellsNumFormatPercentage", "设置单元格格式为百分比"), ("SetCellsNumFormatText", "设置单元格格式为文本"),
    ("SetCellsNumFormatChnNum", "设置单元格格式为中文数字(大小写)"), ("GetCellColor", "获取单元格背景颜色"),
    ("GetCellFontColor", "获取单元格字体颜色"), ("SetCellsColor", "设置单元格背景颜色"),
    ("SetCellsFontColor", "设置单元格字体颜色"), ("SetFontSizeBold", "设置单元格字体大小粗细"),
    ("SetCellsAlignmentFormat", "设置单元格对齐格式"), ("WriteCell", "写入单元格"), ("WriteRow", "写入行"),
    ("WriteColumn", "写入列"), ("WriteRange", "写入区域"),
]


@pytest.mark.parametrize("command,summary", HELP)
def test_help_names_every_parameter_with_its_default(Excel, command, summary):
    import inspect
    function = getattr(Excel, command)
    lines = [line.strip() for line in function.__doc__.strip().splitlines() if line.strip()]
    assert lines[0] == summary
    signature = inspect.signature(function)
    assert lines[1] == "Excel." + command + str(signature).replace("'", '"')
    assert lines[-1].startswith(":return:")
    parameters = signature.parameters.values()
    param_lines = [line for line in lines if line.startswith(":param ")]
    assert [line.split(":")[1][len("param "):] for line in param_lines] == [p.name for p in parameters]
    for parameter, line in zip(parameters, param_lines):
        if parameter.default is not inspect.Parameter.empty:
            assert line.endswith("默认" + _as_written(parameter.default)), line
