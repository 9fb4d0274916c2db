import math
import os
import re
import time
from typing import Union

from qvrpa import _qvxlwings as xw
from ._pb import *
from ._pb import _engine


def _date_handler(year, month, day, **kwargs):
    return "%04i-%02i-%02i %02i:%02i:%02i" % (year, month, day, kwargs.get("hour"), kwargs.get("minute"),
                                               kwargs.get("second"))


_paramDict = {
    "appType": ["excel", "wps"],
    "addWhere": ["before", "after"],
    "newSheetWhere": ["before", "after"],
    "x": ["left", "right", "center"],
    "y": ["up", "down", "center", "auto"],
    "symbol": ["CHN", "USA", "USA2", ""],
    "dataFormat": ["y/m/d/h:m", "ymdCN", "y/m/d"],
    "timeFormat": ["h:m", "h:m:s", "hmCN", "hmsCN"],
    "case": ["B", "b"],
}


def _GetNumber(_value):
    if isinstance(_value, float):
        frac, whole = math.modf(_value)
        if frac == 0:
            return int(whole)
    return _value


def _GetText():
    # The engine waits 0.5 s, then tries up to 201 times 0.1 s apart; it
    # fails when the clipboard no longer holds our copy.
    try:
        return _engine.sheet.clipboard_read_copy()
    except Exception as err:
        raise OSError("Excel/ReadClipboardData error! " + str(err))


def _selectCellsText(select_range, RangeType):
    api = select_range.api
    if RangeType == "cell":
        return api.Text
    api.Copy()
    text = _GetText()
    if RangeType == "column":
        result = text.split("\r\n")[:-1]
    elif RangeType == "row":
        result = text.replace("\r\n", "").split("\t")
    else:
        result = [line.split("\t") for line in text.split("\r\n")[:-1]]
    select_range.sheet.book.app.api.CutCopyMode = False
    return result


def _SonListDiffLengths(lst):
    lengths = [len(x) for x in lst]
    return len(set(lengths)) != 1


def _ListHasTwoPosInt(lst):
    if len(lst) != 2:
        return False
    if not isinstance(lst[0], int) and not _engine.sheet.is_row_text(_as_pattern_text(lst[0])):
        return False
    if not isinstance(lst[1], int) and not _engine.sheet.is_column_text(_as_pattern_text(lst[1])):
        return False
    return True


def _as_pattern_text(value):
    if not isinstance(value, str):
        raise TypeError("expected string or bytes-like object, got '%s'" % type(value).__name__)
    return value


def _GetListDim(lst):
    if not isinstance(lst, list):
        return 0
    if not lst:
        return 1
    return 1 + max(_GetListDim(x) for x in lst)


def _CheckOneCellFormat(cells, cellsName):
    if isinstance(cells, str):
        if not _engine.sheet.is_one_cell_text(cells):
            raise ValueError(cellsName + " str error! should be like 'A1'")
        return cells.upper()
    if isinstance(cells, list):
        if _GetListDim(cells) == 1 and _ListHasTwoPosInt(cells):
            if isinstance(cells[0], str):
                cells[0] = int(cells[0])
            if isinstance(cells[1], str):
                cells[1] = _AddrStrToInt(cells[1])
            return [cells[0], cells[1]]
        raise ValueError(cellsName + " list error! should be like [1, 1]")
    return None


def _CheckTwoCellFormat(cells, cellsName):
    if isinstance(cells, str):
        if not _engine.sheet.is_two_cell_text(cells):
            raise ValueError(cellsName + " str error! should be like 'A1:B1'")
        return cells.upper()
    if isinstance(cells, list):
        if (_GetListDim(cells) == 2 and len(cells) == 2 and _ListHasTwoPosInt(cells[0])
                and _ListHasTwoPosInt(cells[1])):
            for inner in cells:
                if isinstance(inner[0], str):
                    inner[0] = int(inner[0])
                if isinstance(inner[1], str):
                    inner[1] = _AddrStrToInt(inner[1])
            return [[cells[0][0], cells[0][1]], [cells[1][0], cells[1][1]]]
        raise ValueError(cellsName + " list error! should be like [[1, 1], [1, 2]]")
    return None


def _CheckCellFormat(cells, cellsName, numberAllowed=""):
    if numberAllowed not in ("1", "2", "1,2") or not isinstance(numberAllowed, str):
        raise ValueError('numberAllowed should be "1" or "2" or "1,2"')
    if numberAllowed == "1":
        return _CheckOneCellFormat(cells, cellsName)
    if numberAllowed == "2":
        return _CheckTwoCellFormat(cells, cellsName)
    try:
        return _CheckOneCellFormat(cells, cellsName)
    except Exception:
        try:
            return _CheckTwoCellFormat(cells, cellsName)
        except Exception:
            if isinstance(cells, str):
                raise ValueError(cellsName + " str error! should be like 'A1' or 'A1:B1'")
            raise ValueError(cellsName + " list error! should be like [1, 1] or [[1, 1], [1, 2]]")


def _AddrStrToInt(addrStr):
    return _engine.sheet.column_number(addrStr)


def _CellReFindall(t):
    return _engine.sheet.cell_runs(t)


def _getRange(_excelWorkBook, sheet, cells):
    _sheet = _excelWorkBook.sheets[sheet]
    last = _sheet.used_range.last_cell
    last_row, last_col = last.row, last.column
    if type(cells) is list:
        if type(cells[0]) is list:
            return _sheet.range((int(cells[0][0]), int(cells[0][1])), (int(cells[1][0]), int(cells[1][1])))
        return _sheet.range((int(cells[0]), int(cells[1])), (last_row, last_col))
    if ":" in cells:
        c1, r1, c2, r2 = _CellReFindall(cells)
        return _sheet.range((r1, c1), (r2, c2))
    c1, r1 = _CellReFindall(cells)
    return _sheet.range((r1, c1), (last_row, last_col))


def _CheckSheetExist(_wb, sheetName):
    if isinstance(sheetName, str):
        for s in _wb.sheets:
            if s.name == sheetName:
                return
        raise FileNotFoundError(sheetName + " sheet is not exist")
    if isinstance(sheetName, int):
        n = len(_wb.sheets)
        if sheetName >= 0:
            if sheetName <= n - 1:
                return
            raise IndexError("sheet index error! it cannot be more than " + str(n - 1))
        if sheetName >= -n:
            return
        raise IndexError("sheet index error! it cannot be less than " + str(-n))
    return None


def _check_sheet(excelWorkBook, sheet):
    CheckParamType(sheet, (str, int))
    _CheckSheetExist(excelWorkBook, sheet)


def _check_range(excelWorkBook, sheet, cells):
    """The first checks of a command on cells of one sheet: the sheet, then the type of the address."""
    _check_sheet(excelWorkBook, sheet)
    CheckParamType(cells, (str, list))


def _save_if(excelWorkBook, isSave):
    """The last step of a command that changes the workbook: the save, when asked for."""
    if isSave:
        excelWorkBook.save()


def _folder_of(filePath):
    # The folder part by the platform's path rules; a bare name is the current folder.
    return os.path.dirname(filePath)


def _is_blank(v):
    return str(v).strip() == ""


def _trim_rows(rows):
    keep = 0
    for i in range(len(rows) - 1, -1, -1):
        if not all(_is_blank(v) for v in rows[i]):
            keep = i + 1
            break
    return rows[:keep]


def _trim_columns(rows):
    widths = [0]
    for row in rows:
        for i in range(len(row) - 1, -1, -1):
            if not _is_blank(row[i]):
                widths.append(i + 1)
                break
    width = max(widths)
    return [row[:width] for row in rows]


def _cell_range(_sheet, cell):
    if type(cell) is list:
        return _sheet.range((cell[0], cell[1]))
    return _sheet.range(cell)


class Excel:
    def OpenExcel(filePath, visible=True, appType="Excel", pwd="", writePwd=""):
        """打开或新建工作簿：Excel.OpenExcel("/tmp/a.xlsx")；返回工作簿对象"""
        CheckParamType(filePath, str)
        CheckParamType(visible, bool)
        appType = appType.lower()
        CheckStrParam("appType", appType, _paramDict)
        CheckSecretType(pwd, str)
        CheckSecretType(writePwd, str)
        app = xw.App(visible=visible, add_book=False)
        try:
            app.display_alerts = False
            if os.path.exists(filePath):
                return app.books.open(filePath, password=pwd, write_res_password=writePwd)
            folder = _folder_of(filePath)
            if folder and not os.path.isdir(folder):
                os.mkdir(folder)
            book = app.books.add()
            book.save(filePath)
            return book
        except BaseException:
            # A headless office is invisible and nothing reaches it after a
            # failed open: it ends here rather than run on unseen.
            app.quit()
            raise

    def CloseExcel(excelWorkBook, isSave=True):
        """保存并关闭工作簿，退出其应用：Excel.CloseExcel(wb)"""
        CheckParamType(excelWorkBook, xw.main.Book)
        CheckParamType(isSave, bool)
        _save_if(excelWorkBook, isSave)
        app = excelWorkBook.app
        excelWorkBook.close()
        app.quit()

    def BindBook(fileName, matchCase=False):
        """绑定已打开的工作簿：Excel.BindBook("a.xlsx")"""
        CheckParamType(fileName, str)
        CheckParamType(matchCase, bool)
        for book in xw.AppsBooks:
            if (fileName == book.name) if matchCase else (fileName.lower() == book.name.lower()):
                Excel.ActiveBook(book)
                return book
        raise OSError("绑定Excel失败，未在打开的Excel中找到给定名称的工作簿")

    def Save(excelWorkBook):
        """保存工作簿：Excel.Save(wb)"""
        excelWorkBook.save()

    def SaveOtherFile(excelWorkBook, filePath):
        """另存工作簿：Excel.SaveOtherFile(wb, "/tmp/b.xlsx")"""
        CheckParamType(filePath, str)
        folder = _folder_of(filePath)
        if folder and not os.path.isdir(folder):
            os.mkdir(folder)
        excelWorkBook.save(filePath)

    def ActiveBook(excelWorkBook):
        """激活工作簿：Excel.ActiveBook(wb)"""
        excelWorkBook.api.Activate()

    def Find(excelWorkBook, sheet="Sheet1", cells="A1:B2", findValue="", retIndex=False, retAll=False,
             allMatch=False, matchCase=False):
        """查找：Excel.Find(wb, "Sheet1", "A1:B2", "x")；返回地址或 [行, 列]"""
        _check_range(excelWorkBook, sheet, cells)
        CheckParamType(findValue, str)
        CheckParamType(retIndex, bool)
        CheckParamType(retAll, bool)
        CheckParamType(allMatch, bool)
        CheckParamType(matchCase, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        lookAt = xw.constants.LookAt.xlWhole if allMatch else xw.constants.LookAt.xlPart
        rng = _getRange(excelWorkBook, sheet, cells)
        first = rng.address.split(":")[0].replace("$", "")
        hit = rng.api.Find(findValue, LookAt=lookAt, MatchCase=bool(matchCase))
        if hit is None:
            return [] if retIndex else ""

        def item(h):
            text = h.Address.replace("$", "")
            if not retIndex:
                return text, text
            letters, digits = _CellReFindall(text)
            return [int(digits), int(_AddrStrToInt(letters))], text

        if not retAll:
            return item(hit)[0]
        result = []
        current = hit
        while True:
            value, text = item(current)
            if text == first:
                result.insert(0, value)
            else:
                result.append(value)
            nxt = rng.api.FindNext(current)
            if nxt is None or nxt.Address == hit.Address:
                break
            current = nxt
        return result

    def ReadCell(excelWorkBook, sheet="Sheet1", cell="A1", retStr=False):
        """读取单元格：Excel.ReadCell(wb, "Sheet1", "A1")"""
        _check_range(excelWorkBook, sheet, cell)
        CheckParamType(retStr, bool)
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        rng = _cell_range(excelWorkBook.sheets[sheet], cell)
        if retStr:
            return _selectCellsText(rng, "cell")
        return rng.options(numbers=_GetNumber, dates=_date_handler, empty="").value

    def ReadFormula(excelWorkBook, sheet="Sheet1", cell="A1"):
        """读取公式：Excel.ReadFormula(wb, "Sheet1", "A1")"""
        _check_range(excelWorkBook, sheet, cell)
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        return _cell_range(excelWorkBook.sheets[sheet], cell).formula

    def WriteFormula(excelWorkBook, sheet="Sheet1", cell="A1", formula=""):
        """写入公式：Excel.WriteFormula(wb, "Sheet1", "C1", "=A1+B1")"""
        _check_range(excelWorkBook, sheet, cell)
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        _cell_range(excelWorkBook.sheets[sheet], cell).formula = formula

    def WriteHyperlink(excelWorkBook, sheet="Sheet1", cell="A1", url="", textToDisplay="", screenTip=""):
        """写入超链接：Excel.WriteHyperlink(wb, "Sheet1", "A1", "https://example.org", "例子")"""
        _check_range(excelWorkBook, sheet, cell)
        CheckParamType(url, str)
        CheckParamType(textToDisplay, str)
        CheckParamType(screenTip, str)
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        _cell_range(excelWorkBook.sheets[sheet], cell).add_hyperlink(url, text_to_display=textToDisplay,
                                                                     screen_tip=screenTip)

    def ReadRange(excelWorkBook, sheet="Sheet1", cells="A1:B2", retStr=False, excludeEndBlankRows=False,
                  excludeEndBlankColums=False):
        """读取区域：Excel.ReadRange(wb, "Sheet1", "A1:B2")；返回行的列表"""
        _check_range(excelWorkBook, sheet, cells)
        CheckParamType(retStr, bool)
        CheckParamType(excludeEndBlankRows, bool)
        CheckParamType(excludeEndBlankColums, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        rng = _getRange(excelWorkBook, sheet, cells)
        if retStr:
            rows = _selectCellsText(rng, "range")
        else:
            rows = rng.options(numbers=_GetNumber, dates=_date_handler, empty="", ndim=2).value
        if excludeEndBlankRows:
            rows = _trim_rows(rows)
        if excludeEndBlankColums:
            rows = _trim_columns(rows)
        return rows

    def ReadRow(excelWorkBook, sheet="Sheet1", rowFirstCell="A1", retStr=False, excludeEndBlankCells=False):
        """读取行：Excel.ReadRow(wb, "Sheet1", "A1")；返回列表"""
        return _read_line(excelWorkBook, sheet, rowFirstCell, retStr, excludeEndBlankCells, "rowFirstCell")

    def ReadColumn(excelWorkBook, sheet="Sheet1", columnFirstCell="A1", retStr=False, excludeEndBlankCells=False):
        """读取列：Excel.ReadColumn(wb, "Sheet1", "A1")；返回列表"""
        return _read_line(excelWorkBook, sheet, columnFirstCell, retStr, excludeEndBlankCells, "columnFirstCell")

    def GetRowsCount(excelWorkBook, sheet="Sheet1", excludeEndBlankRows=False):
        """已用行数：Excel.GetRowsCount(wb, "Sheet1")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(excludeEndBlankRows, bool)
        _sheet = excelWorkBook.sheets[sheet]
        last = _sheet.used_range.last_cell
        if not excludeEndBlankRows:
            return last.row
        rows = _sheet.range((1, 1), (last.row, last.column)).options(numbers=str, dates=_date_handler, empty="",
                                                                     ndim=2).value
        return len(_trim_rows(rows))

    def GetColumsCount(excelWorkBook, sheet="Sheet1", excludeEndBlankColums=False):
        """已用列数：Excel.GetColumsCount(wb, "Sheet1")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(excludeEndBlankColums, bool)
        _sheet = excelWorkBook.sheets[sheet]
        last = _sheet.used_range.last_cell
        if not excludeEndBlankColums:
            return last.column
        rows = _sheet.range((1, 1), (last.row, last.column)).options(numbers=str, dates=_date_handler, empty="",
                                                                     ndim=2).value
        return max([0] + [len(r) for r in _trim_columns(rows)])

    def MergeRange(excelWorkBook, sheet="Sheet1", cells="A1:B1", option=True, across=False, isSave=False):
        """合并或取消合并：Excel.MergeRange(wb, "Sheet1", "A1:B2")"""
        _check_range(excelWorkBook, sheet, cells)
        CheckParamType(option, bool)
        CheckParamType(across, bool)
        CheckParamType(isSave, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="2" if option else "1,2")
        rng = _address_range(excelWorkBook.sheets[sheet], cells)
        if option:
            rng.api.Merge(Across=across)
        else:
            rng.api.UnMerge()
        _save_if(excelWorkBook, isSave)

    def WriteCell(excelWorkBook, sheet="Sheet1", cell="A1", data="", strictlyWrite=True, isSave=False):
        """
        写入单元格

        Excel.WriteCell(excelWorkBook, sheet="Sheet1", cell="A1", data="", strictlyWrite=True, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cell:[可选参数]单元格，如"A1"或[1, 1]。默认"A1"
        :param data:[可选参数]要写入的值（字符串），或只含一个值的列表如['123']。默认""
        :param strictlyWrite:[可选参数]True时列表只能是一个值如['123']；False时也可写入一维列表（一行）或等长的二维列表（多行）。默认True
        :param isSave:[可选参数]写入后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cell)
        CheckParamType(data, (str, list))
        CheckParamType(strictlyWrite, bool)
        CheckParamType(isSave, bool)
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        if isinstance(data, list):
            _listDim = _GetListDim(data)
            if strictlyWrite:
                if _listDim != 1 or len(data) != 1:
                    raise ValueError("data list error! should be like ['123'] or set strictlyWrite False")
            else:
                _check_data_dims(data, _listDim)
        _cell_range(excelWorkBook.sheets[sheet], cell).value = data
        _save_if(excelWorkBook, isSave)

    def WriteRow(excelWorkBook, sheet="Sheet1", cell="A1", data=[1, "a", 2, "b", 3, "c"], strictlyWrite=True,
                 isSave=False):
        """
        写入行

        Excel.WriteRow(excelWorkBook, sheet="Sheet1", cell="A1", data=[1, "a", 2, "b", 3, "c"], strictlyWrite=True, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cell:[可选参数]起始单元格，如"A1"或[1, 1]，从它向右写入。默认"A1"
        :param data:[可选参数]要写入的一维列表，如['1','2','3']。默认[1, "a", 2, "b", 3, "c"]
        :param strictlyWrite:[可选参数]True时只能是一维列表；False时也可写入等长的二维列表（多行）。默认True
        :param isSave:[可选参数]写入后是否保存工作簿。默认False
        :return:None
        """
        _write_line(excelWorkBook, sheet, cell, data, strictlyWrite, isSave, False)

    def DeleteRow(excelWorkBook, sheet="Sheet1", cell="A1", isSave=False):
        """删除行：Excel.DeleteRow(wb, "Sheet1", 3)"""
        _delete_line(excelWorkBook, sheet, cell, isSave, "EntireRow")

    def WriteColumn(excelWorkBook, sheet="Sheet1", cell="A1", data=[1, "a", 2, "b", 3, "c"], strictlyWrite=True,
                    isSave=False):
        """
        写入列

        Excel.WriteColumn(excelWorkBook, sheet="Sheet1", cell="A1", data=[1, "a", 2, "b", 3, "c"], strictlyWrite=True, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cell:[可选参数]起始单元格，如"A1"或[1, 1]，从它向下写入。默认"A1"
        :param data:[可选参数]要写入的一维列表，如['1','2','3']。默认[1, "a", 2, "b", 3, "c"]
        :param strictlyWrite:[可选参数]True时只能是一维列表；False时也可写入等长的二维列表（每个子列表为一列）。默认True
        :param isSave:[可选参数]写入后是否保存工作簿。默认False
        :return:None
        """
        _write_line(excelWorkBook, sheet, cell, data, strictlyWrite, isSave, True)

    def DeleteColumn(excelWorkBook, sheet="Sheet1", cell="A1", isSave=False):
        """删除列：Excel.DeleteColumn(wb, "Sheet1", "B1")"""
        _delete_line(excelWorkBook, sheet, cell, isSave, "EntireColumn")

    def InsertRow(excelWorkBook, sheet="Sheet1", cell="A1", data=[1, "a", 2, "b", 3, "c"], isSave=False):
        """插入行：Excel.InsertRow(wb, "Sheet1", "A2", [1, 2])"""
        _insert_line(excelWorkBook, sheet, cell, data, isSave, "EntireRow")

    def InsertColumn(excelWorkBook, sheet="Sheet1", cell="A1", data=[1, "a", 2, "b", 3, "c"], isSave=False):
        """插入列：Excel.InsertColumn(wb, "Sheet1", "B1", [1, 2])"""
        _insert_line(excelWorkBook, sheet, cell, data, isSave, "EntireColumn")

    def InsertImage(excelWorkBook, sheet="Sheet1", filePath="D:\\1.png", name="", left=0, top=0, width=100,
                    height=100, isSave=False):
        """插入图片：Excel.InsertImage(wb, "Sheet1", "/tmp/1.png")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(filePath, str)
        CheckParamType(name, str)
        CheckParamType(left, (int, float))
        CheckParamType(top, (int, float))
        CheckParamType(width, (int, float))
        CheckParamType(height, (int, float))
        CheckParamType(isSave, bool)
        if not os.path.exists(filePath):
            raise FileExistsError(filePath + " is not exists.")
        pictures = excelWorkBook.sheets[sheet].pictures
        if name.strip(" ") == "":
            pictures.add(image=filePath, left=left, top=top, width=width, height=height)
        else:
            pictures.add(image=filePath, name=name, left=left, top=top, width=width, height=height, update=True)
        _save_if(excelWorkBook, isSave)

    def DeleteImage(excelWorkBook, sheet="Sheet1", pic=0, isSave=False):
        """删除图片：Excel.DeleteImage(wb, "Sheet1", 0)"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(pic, (str, int))
        CheckParamType(isSave, bool)
        pictures = excelWorkBook.sheets[sheet].pictures
        if type(pic) is int:
            pictures[pic].delete()
        else:
            if "图片 " in pic:
                pic = pic.replace("图片", "Picture")
            for picture in pictures:
                if picture.name == pic:
                    picture.delete()
                    break
        _save_if(excelWorkBook, isSave)

    def WriteRange(excelWorkBook, sheet="Sheet1", cell="A1", data=[[1, "a"], [2, "b"], [3, "c"]], transpose=False,
                   isSave=False):
        """
        写入区域

        Excel.WriteRange(excelWorkBook, sheet="Sheet1", cell="A1", data=[[1, "a"], [2, "b"], [3, "c"]], transpose=False, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cell:[可选参数]区域左上角的单元格，如"A1"或[1, 1]。默认"A1"
        :param data:[可选参数]二维列表，每个子列表为一行；较短的行在末尾补空字符串，直到与最长的行等长（补在传入的列表里）。默认[[1, "a"], [2, "b"], [3, "c"]]
        :param transpose:[可选参数]True时每个子列表写成一列。默认False
        :param isSave:[可选参数]写入后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cell)
        CheckParamType(data, list)
        CheckParamType(transpose, bool)
        CheckParamType(isSave, bool)
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        if _GetListDim(data) != 2:
            raise ValueError("data list error! list dimension can only be 2")
        _lenList = []
        for member in data:
            if not isinstance(member, list):
                raise ValueError("data list error! every value in a 2D list must be a list")
            _lenList.append(len(member))
        # The caller's own short rows are extended: the block written is a
        # full rectangle and the caller sees what was written.
        _maxLen = max(_lenList)
        if _maxLen > 0 and len(set(_lenList)) > 1:
            for _i, _row in enumerate(data):
                _row.extend([""] * (_maxLen - _lenList[_i]))
        _cell_range(excelWorkBook.sheets[sheet], cell).options(transpose=transpose).value = data
        _save_if(excelWorkBook, isSave)

    def SelectRange(excelWorkBook, sheet="Sheet1", cells="A1:B2"):
        """选中区域：Excel.SelectRange(wb, "Sheet1", "A1:B2")"""
        _check_range(excelWorkBook, sheet, cells)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        Excel.ActiveSheet(excelWorkBook, sheet)
        _address_range(excelWorkBook.sheets[sheet], cells).select()

    def ClearRange(excelWorkBook, sheet="Sheet1", cells="A1:B2", clearFormat=False, isSave=False):
        """清除区域：Excel.ClearRange(wb, "Sheet1", "A1:B2")"""
        _check_range(excelWorkBook, sheet, cells)
        CheckParamType(clearFormat, bool)
        CheckParamType(isSave, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        rng = _address_range(excelWorkBook.sheets[sheet], cells)
        if clearFormat:
            rng.clear()
        else:
            rng.clear_contents()
        _save_if(excelWorkBook, isSave)

    def DeleteRange(excelWorkBook, sheet="Sheet1", cells="A1:B2", shift=None, isSave=False):
        """删除区域：Excel.DeleteRange(wb, "Sheet1", "A1:B2", "up")"""
        _check_range(excelWorkBook, sheet, cells)
        CheckParamType(isSave, bool)
        shifts = {"up": xw.constants.Direction.xlUp, "left": xw.constants.Direction.xlToLeft, None: None}
        if isinstance(shift, str):
            shift = shift.lower()
        if shift not in shifts:
            raise ValueError('shift error! should be "up" or "left" or None')
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        _address_range(excelWorkBook.sheets[sheet], cells, frame=True).api.Delete(Shift=shifts[shift])
        _save_if(excelWorkBook, isSave)

    def SetColumnWidth(excelWorkBook, sheet="Sheet1", cells="A1", fWidth=9.56, isSave=False):
        """设置列宽（磅）：Excel.SetColumnWidth(wb, "Sheet1", "A1:C1", 20)；超出 0-255 或 None 时自动列宽"""
        _set_size(excelWorkBook, sheet, cells, fWidth, isSave, 255, "column_width", "columns")

    def SetRowHeight(excelWorkBook, sheet="Sheet1", cells="A1", fHeight=16.78, isSave=False):
        """设置行高（磅）：Excel.SetRowHeight(wb, "Sheet1", "A1:A3", 20)；超出 0-409.5 或 None 时自动行高"""
        _set_size(excelWorkBook, sheet, cells, fHeight, isSave, 409.5, "row_height", "rows")

    def GetCellColor(excelWorkBook, sheet="Sheet1", cell="A1"):
        """
        获取单元格背景颜色

        Excel.GetCellColor(excelWorkBook, sheet="Sheet1", cell="A1")

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cell:[可选参数]单元格，如"A1"或[1, 1]。默认"A1"
        :return:[R, G, B]，没有填充时为None
        """
        color = _color_cell(excelWorkBook, sheet, cell).color
        return list(color) if color else color

    def GetCellFontColor(excelWorkBook, sheet="Sheet1", cell="A1"):
        """
        获取单元格字体颜色

        Excel.GetCellFontColor(excelWorkBook, sheet="Sheet1", cell="A1")

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cell:[可选参数]单元格，如"A1"或[1, 1]。默认"A1"
        :return:(R, G, B)
        """
        return _color_cell(excelWorkBook, sheet, cell).font.color

    def SetCellsColor(excelWorkBook, sheet="Sheet1", cells="A1", cellColor=[255, 255, 255], isSave=False):
        """
        设置单元格背景颜色

        Excel.SetCellsColor(excelWorkBook, sheet="Sheet1", cells="A1", cellColor=[255, 255, 255], isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param cellColor:[可选参数]颜色，如[255, 192, 0]或"#FFC000"；None为去掉填充。默认[255, 255, 255]
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cells)
        if cellColor is not None:
            CheckParamType(cellColor, (str, list))
        CheckParamType(isSave, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        if cellColor is not None:
            cellColor = _check_color(cellColor, "cellColor")
        _address_range(excelWorkBook.sheets[sheet], cells, frame=True).color = cellColor
        _save_if(excelWorkBook, isSave)

    def SetCellsFontColor(excelWorkBook, sheet="Sheet1", cells="A1", fontColor=[255, 255, 255], isSave=False):
        """
        设置单元格字体颜色

        Excel.SetCellsFontColor(excelWorkBook, sheet="Sheet1", cells="A1", fontColor=[255, 255, 255], isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param fontColor:[可选参数]颜色，如[255, 0, 0]或"#FF0000"。默认[255, 255, 255]
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cells)
        CheckParamType(fontColor, (str, list))
        CheckParamType(isSave, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        fontColor = _check_color(fontColor, "fontColor")
        _address_range(excelWorkBook.sheets[sheet], cells, frame=True).font.color = fontColor
        _save_if(excelWorkBook, isSave)

    def CreateSheet(excelWorkBook, newSheetName=None, addWhere="after", isSave=False):
        """新建工作表：Excel.CreateSheet(wb, "新表")"""
        if newSheetName is not None:
            CheckParamType(newSheetName, str)
            if newSheetName.strip() == "":
                raise ValueError("newSheetName str error! It can't be empty str")
        CheckStrParam("addWhere", addWhere, _paramDict)
        CheckParamType(isSave, bool)
        active = excelWorkBook.sheets.active
        if addWhere == "before":
            excelWorkBook.sheets.add(name=newSheetName, before=active)
        else:
            excelWorkBook.sheets.add(name=newSheetName, after=active)
        _save_if(excelWorkBook, isSave)

    def CurrentSheet(excelWorkBook, retName=True):
        """当前工作表：Excel.CurrentSheet(wb)"""
        CheckParamType(retName, bool)
        if retName:
            return excelWorkBook.api.ActiveSheet.Name
        return excelWorkBook.api.ActiveSheet.Index - 1

    def GetSheetsName(excelWorkBook):
        """全部工作表名：Excel.GetSheetsName(wb)"""
        return [s.name for s in excelWorkBook.sheets]

    def SheetRename(excelWorkBook, sheet="Sheet1", newSheetName="newName", isSave=False):
        """重命名工作表：Excel.SheetRename(wb, "Sheet1", "数据")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(newSheetName, str)
        CheckParamType(isSave, bool)
        _check_duplicate(excelWorkBook, newSheetName)
        excelWorkBook.sheets[sheet].name = newSheetName
        _save_if(excelWorkBook, isSave)

    def CopySheet(excelWorkBook, sheet="Sheet1", newSheetName="newName", newSheetWhere="before", isSave=False):
        """复制工作表：Excel.CopySheet(wb, "Sheet1", "副本")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(newSheetName, str)
        CheckStrParam("newSheetWhere", newSheetWhere, _paramDict)
        CheckParamType(isSave, bool)
        if newSheetName.strip() == "":
            raise ValueError("newSheetName str error! It can't be empty str.")
        _check_duplicate(excelWorkBook, newSheetName)
        source = excelWorkBook.sheets[sheet]
        if newSheetWhere == "before":
            source.api.Copy(Before=source.api)
            copy = excelWorkBook.sheets[source.index - 2]
        else:
            source.api.Copy(After=source.api)
            copy = excelWorkBook.sheets[source.index]
        copy.name = newSheetName
        _save_if(excelWorkBook, isSave)

    def ActiveSheet(excelWorkBook, sheet="Sheet1"):
        """激活工作表：Excel.ActiveSheet(wb, "Sheet1")"""
        _check_sheet(excelWorkBook, sheet)
        excelWorkBook.sheets[sheet].select()

    def DeleteSheet(excelWorkBook, sheet="Sheet1", isSave=False):
        """删除工作表：Excel.DeleteSheet(wb, "Sheet2")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(isSave, bool)
        excelWorkBook.sheets[sheet].delete()
        _save_if(excelWorkBook, isSave)

    def ExecuteMacro(excelWorkBook, macro="", listArgs=None, isSave=False):
        """运行宏：Excel.ExecuteMacro(wb, "Module1.Add", [1, 2])；返回宏的返回值"""
        CheckParamType(macro, str)
        if listArgs is not None:
            CheckParamType(listArgs, list)
        else:
            listArgs = []
        _macro = excelWorkBook.macro(macro)
        # The arguments reach the macro as values, the items of nested lists as
        # arguments of their own; no text is built from them and evaluated.
        result = _macro(*_flatten(listArgs))
        _save_if(excelWorkBook, isSave)
        return result

    def SetFontSizeBold(excelWorkBook, sheet="Sheet1", cells="A1", fontSize=None, fontBold=None, isSave=False):
        """
        设置单元格字体大小粗细

        Excel.SetFontSizeBold(excelWorkBook, sheet="Sheet1", cells="A1", fontSize=None, fontBold=None, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param fontSize:[可选参数]字体大小（1-409的整数），None为不修改。默认None
        :param fontBold:[可选参数]True为加粗，False为不加粗，None为不修改。默认None
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cells)
        if fontSize is not None:
            CheckParamType(fontSize, int)
            if not 1 <= fontSize <= 409:
                raise ValueError("fontSize int error! fontSize should be between 1-409")
        if fontBold is not None:
            CheckParamType(fontBold, bool)
        CheckParamType(isSave, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        _range = _address_range(excelWorkBook.sheets[sheet], cells, frame=True)
        if fontSize is not None:
            _range.api.Font.Size = fontSize
        if fontBold is not None:
            _range.api.Font.Bold = fontBold
        _save_if(excelWorkBook, isSave)

    def SetCellsAlignmentFormat(excelWorkBook, sheet="Sheet1", cells="A1", x="center", y="center", isSave=False):
        """
        设置单元格对齐格式

        Excel.SetCellsAlignmentFormat(excelWorkBook, sheet="Sheet1", cells="A1", x="center", y="center", isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param x:[可选参数]水平对齐，"left"为靠左，"right"为靠右，"center"为居中，None为不修改。默认"center"
        :param y:[可选参数]垂直对齐，"up"为靠上，"down"为靠下，"center"为居中，"auto"为两端对齐，None为不修改。默认"center"
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _hDict = {"left": -4131, "right": -4152, "center": -4108}
        _vDict = {"up": -4160, "down": -4107, "center": -4108, "auto": -4130}
        _check_range(excelWorkBook, sheet, cells)
        if x is not None:
            x = x.lower()
            CheckStrParam("x", x, _paramDict)
            x = _hDict[x]
        if y is not None:
            y = y.lower()
            CheckStrParam("y", y, _paramDict)
            y = _vDict[y]
        CheckParamType(isSave, bool)
        cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
        _range = _address_range(excelWorkBook.sheets[sheet], cells, frame=True)
        if x is not None:
            _range.api.HorizontalAlignment = x
        if y is not None:
            _range.api.VerticalAlignment = y
        _save_if(excelWorkBook, isSave)

    def SetCellsNumFormatGeneral(excelWorkBook, sheet="Sheet1", cells="A1", isSave=False):
        """
        设置单元格格式为常规

        Excel.SetCellsNumFormatGeneral(excelWorkBook, sheet="Sheet1", cells="A1", isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("general"))

    def SetCellsNumFormatNumber(excelWorkBook, sheet="Sheet1", cells="A1", decimalPlaces=2, separator=False,
                                isSave=False):
        """
        设置单元格格式为数值

        Excel.SetCellsNumFormatNumber(excelWorkBook, sheet="Sheet1", cells="A1", decimalPlaces=2, separator=False, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param decimalPlaces:[可选参数]保留的小数位数（只能选择0-30范围内）。默认2
        :param separator:[可选参数]选择True时使用千分位，否则不使用。默认False
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave,
                       lambda: _format_code("number", "", decimalPlaces, separator), decimalPlaces=decimalPlaces,
                       own=lambda: CheckParamType(separator, bool))

    def SetCellsNumFormatCurrency(excelWorkBook, sheet="Sheet1", cells="A1", symbol="CHN", decimalPlaces=2,
                                  isSave=False):
        """
        设置单元格格式为货币

        Excel.SetCellsNumFormatCurrency(excelWorkBook, sheet="Sheet1", cells="A1", symbol="CHN", decimalPlaces=2, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param symbol:[可选参数]货币符号，填写"CHN"会有"￥"，填写"USA"会有"$",填写"USA2"会有"US$"，填写""为没有符号。默认"CHN"
        :param decimalPlaces:[可选参数]保留的小数位数（只能选择0-30范围内）。默认2
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cells)
        CheckStrParam("symbol", symbol, _paramDict)
        _number_format(excelWorkBook, sheet, cells, isSave,
                       lambda: _format_code("currency", symbol, decimalPlaces), decimalPlaces=decimalPlaces)

    def SetCellsNumFormatAccounting(excelWorkBook, sheet="Sheet1", cells="A1", symbol="CHN", decimalPlaces=2,
                                    isSave=False):
        """
        设置单元格格式为会计专用

        Excel.SetCellsNumFormatAccounting(excelWorkBook, sheet="Sheet1", cells="A1", symbol="CHN", decimalPlaces=2, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param symbol:[可选参数]货币符号，填写"CHN"会有"￥"，填写"USA"会有"$",填写"USA2"会有"US$"，不区分大小写，填写""为没有符号。默认"CHN"
        :param decimalPlaces:[可选参数]保留的小数位数（只能选择0-30范围内）。默认2
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _check_range(excelWorkBook, sheet, cells)
        if isinstance(symbol, str):
            symbol = symbol.upper()
        CheckStrParam("symbol", symbol, _paramDict)
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("accounting", symbol, decimalPlaces),
                       decimalPlaces=decimalPlaces)

    def SetCellsNumFormatDate(excelWorkBook, sheet="Sheet1", cells="A1", dataFormat="y/m/d/h:m", isSave=False):
        """
        设置单元格格式为日期

        Excel.SetCellsNumFormatDate(excelWorkBook, sheet="Sheet1", cells="A1", dataFormat="y/m/d/h:m", isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param dataFormat:[可选参数]日期格式，"y/m/d/h:m"为"2023/12/31 13:30"，"ymdCN"为"2023年12月31日"，"y/m/d"为"2023/12/31"。默认"y/m/d/h:m"
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("date", dataFormat),
                       own=lambda: CheckStrParam("dataFormat", dataFormat, _paramDict))

    def SetCellsNumFormatTime(excelWorkBook, sheet="Sheet1", cells="A1", timeFormat="hmsCN", isSave=False):
        """
        设置单元格格式为时间

        Excel.SetCellsNumFormatTime(excelWorkBook, sheet="Sheet1", cells="A1", timeFormat="hmsCN", isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param timeFormat:[可选参数]时间格式，"h:m:s"为"13:30:50"，"h:m"为"13:30"，"hmsCN"为"13时30分50秒"，"hmCN"为"13时30分"。默认"hmsCN"
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("time", timeFormat),
                       own=lambda: CheckStrParam("timeFormat", timeFormat, _paramDict))

    def SetCellsNumFormatPercentage(excelWorkBook, sheet="Sheet1", cells="A1", decimalPlaces=2, isSave=False):
        """
        设置单元格格式为百分比

        Excel.SetCellsNumFormatPercentage(excelWorkBook, sheet="Sheet1", cells="A1", decimalPlaces=2, isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param decimalPlaces:[可选参数]保留的小数位数（只能选择0-30范围内）。默认2
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("percentage", "", decimalPlaces),
                       decimalPlaces=decimalPlaces)

    def SetCellsNumFormatText(excelWorkBook, sheet="Sheet1", cells="A1", isSave=False):
        """
        设置单元格格式为文本

        Excel.SetCellsNumFormatText(excelWorkBook, sheet="Sheet1", cells="A1", isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("text"))

    def SetCellsNumFormatChnNum(excelWorkBook, sheet="Sheet1", cells="A1", case="B", isSave=False):
        """
        设置单元格格式为中文数字(大小写)

        Excel.SetCellsNumFormatChnNum(excelWorkBook, sheet="Sheet1", cells="A1", case="B", isSave=False)

        :param excelWorkBook:[必选参数]工作簿对象
        :param sheet:[可选参数]工作表名称（字符串）或序号（整数）。默认"Sheet1"
        :param cells:[可选参数]单元格或区域，如"A1"、"A1:B2"或[1, 2]。默认"A1"
        :param case:[可选参数]"B"为中文大写数字，"b"为中文小写数字。默认"B"
        :param isSave:[可选参数]设置后是否保存工作簿。默认False
        :return:None
        """
        _number_format(excelWorkBook, sheet, cells, isSave, lambda: _format_code("chinese", case),
                       own=lambda: CheckStrParam("case", case, _paramDict))

    def AutoFill(excelWorkBook, sheet="Sheet1", srcRange="A1:A2", distRange="A1:A10", isSave=False):
        """自动填充：Excel.AutoFill(wb, "Sheet1", "A1:A2", "A1:A10")"""
        _check_range(excelWorkBook, sheet, srcRange)
        CheckParamType(distRange, (str, list))
        CheckParamType(isSave, bool)
        srcRange = _CheckCellFormat(srcRange, "srcRange", numberAllowed="2")
        distRange = _CheckCellFormat(distRange, "distRange", numberAllowed="2")
        source = _getRange(excelWorkBook, sheet, srcRange)
        target = _getRange(excelWorkBook, sheet, distRange)
        source.api.AutoFill(target.api)
        _save_if(excelWorkBook, isSave)

    def RefreshPivotTables(excelWorkBook, sheet="Sheet1", isSave=False):
        """刷新数据透视表：Excel.RefreshPivotTables(wb, "Sheet1")"""
        _check_sheet(excelWorkBook, sheet)
        CheckParamType(isSave, bool)
        pivotTables = excelWorkBook.sheets[sheet].api.PivotTables
        for number in range(1, pivotTables().Count + 1):
            pivotTables(number).RefreshTable()
        _save_if(excelWorkBook, isSave)


def _flatten(items):
    flat = []
    for item in items:
        if isinstance(item, list):
            flat.extend(_flatten(item))
        else:
            flat.append(item)
    return flat


def _read_line(excelWorkBook, sheet, firstCell, retStr, excludeEndBlankCells, name):
    _check_range(excelWorkBook, sheet, firstCell)
    CheckParamType(retStr, bool)
    CheckParamType(excludeEndBlankCells, bool)
    firstCell = _CheckCellFormat(firstCell, name, numberAllowed="1")
    _sheet = excelWorkBook.sheets[sheet]
    last = _sheet.used_range.last_cell
    if isinstance(firstCell, list):
        row, col = firstCell[0], firstCell[1]
    else:
        letters, digits = _CellReFindall(firstCell)
        row, col = int(digits), _AddrStrToInt(letters)
    if name == "rowFirstCell":
        rng, kind = _sheet.range((row, col), (row, last.column)), "row"
    else:
        rng, kind = _sheet.range((row, col), (last.row, col)), "column"
    if retStr:
        values = _selectCellsText(rng, kind)
    else:
        values = rng.options(numbers=_GetNumber, dates=_date_handler, empty="").value
    if not isinstance(values, list):
        values = [values]
    if excludeEndBlankCells:
        keep = 0
        for i in range(len(values) - 1, -1, -1):
            if not _is_blank(values[i]):
                keep = i + 1
                break
        values = values[:keep]
    return values


def _address_range(_sheet, cells, frame=False):
    if type(cells) is list:
        if _GetListDim(cells) == 1:
            return _sheet.range((cells[0], cells[1])) if frame else _sheet.range(cells[0], cells[1])
        return _sheet.range((cells[0][0], cells[0][1]), (cells[1][0], cells[1][1]))
    return _sheet[cells]


def _set_size(excelWorkBook, sheet, cells, size, isSave, bound, attribute, lines):
    _check_range(excelWorkBook, sheet, cells)
    if size is not None:
        CheckParamType(size, (float, int))
    CheckParamType(isSave, bool)
    cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
    _range = _address_range(excelWorkBook.sheets[sheet], cells, frame=True)
    if size is None or not 0 <= size or not size <= bound:
        getattr(_range, lines).autofit()
    else:
        setattr(_range, attribute, size)
    _save_if(excelWorkBook, isSave)


def _color_cell(excelWorkBook, sheet, cell):
    _check_range(excelWorkBook, sheet, cell)
    _cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
    _sheet = excelWorkBook.sheets[sheet]
    if type(_cell) is list:
        _cell = (_cell[0], _cell[1])
    return _sheet.range(_cell)


def _check_color(color, name):
    if isinstance(color, list):
        if len(color) != 3 or not all(isinstance(v, int) and 0 <= v <= 255 for v in color):
            raise ValueError(name + " list error! should be like [255, 255, 255], R、G、B every number max is 255")
        return color
    color = color.upper()
    if len(color) != 7 or color[0] != "#" or any(ch not in "0123456789ABCDEF" for ch in color[1:]):
        raise ValueError(name + ' str error! should be like "#FFFFFF", every char is 0-9 or A-F or a-f')
    return color


def _format_code(kind, choice="", decimalPlaces=0, separator=False):
    """The command's format code, from the engine's one table of codes."""
    return _engine.sheet.number_format_code(kind, choice, int(decimalPlaces), separator)


def _number_format(excelWorkBook, sheet, cells, isSave, code, decimalPlaces=None, own=None):
    """The range frame with one write of a number format; `own` checks the command's own argument."""
    _check_range(excelWorkBook, sheet, cells)
    if decimalPlaces is not None:
        CheckParamType(decimalPlaces, int)
    if own is not None:
        own()
    CheckParamType(isSave, bool)
    cells = _CheckCellFormat(cells, "cells", numberAllowed="1,2")
    if decimalPlaces is not None and not 0 <= decimalPlaces <= 30:
        raise ValueError("decimalPlaces int error! it can only be between 0-30")
    _address_range(excelWorkBook.sheets[sheet], cells, frame=True).api.NumberFormat = code()
    _save_if(excelWorkBook, isSave)


def _check_data_dims(data, _listDim):
    if _listDim == 2:
        if _SonListDiffLengths(data):
            raise ValueError("data list error! some lists are of different lengths")
        if len(data[0]) == 0:
            raise ValueError("data list error! the list is full of null values")
    elif _listDim >= 3:
        raise ValueError("data list error! list dimension can only be 1 or 2")


def _write_line(excelWorkBook, sheet, cell, data, strictlyWrite, isSave, transpose):
    """WriteRow and WriteColumn: a flat list along the row, or down the column with `transpose`."""
    _check_range(excelWorkBook, sheet, cell)
    CheckParamType(data, list)
    CheckParamType(strictlyWrite, bool)
    CheckParamType(isSave, bool)
    cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
    _listDim = _GetListDim(data)
    if strictlyWrite:
        if _listDim != 1:
            raise ValueError("data list error! should be like ['123'] or ['1','2','3'] or set strictlyWrite False")
    else:
        _check_data_dims(data, _listDim)
    _range = _cell_range(excelWorkBook.sheets[sheet], cell)
    if transpose:
        _range = _range.options(transpose=True)
    _range.value = data
    _save_if(excelWorkBook, isSave)


def _check_duplicate(excelWorkBook, newSheetName):
    for s in excelWorkBook.sheets:
        if s.name == newSheetName:
            raise ValueError('newSheetName str error! "' + newSheetName + '" already exists.')


def _insert_line(excelWorkBook, sheet, cell, data, isSave, whole):
    _check_range(excelWorkBook, sheet, cell)
    CheckParamType(data, list)
    CheckParamType(isSave, bool)
    cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
    if _GetListDim(data) != 1:
        raise ValueError("data list error! should be like ['123'] or ['1','2','3']")
    rng = _cell_range(excelWorkBook.sheets[sheet], cell)
    getattr(rng.api, whole).Insert()
    if whole == "EntireRow":
        rng.value = data
    else:
        rng.options(transpose=True).value = data
    _save_if(excelWorkBook, isSave)


def _delete_line(excelWorkBook, sheet, cell, isSave, whole):
    _check_sheet(excelWorkBook, sheet)
    CheckParamType(cell, (str, int))
    CheckParamType(isSave, bool)
    if isinstance(cell, str):
        cell = _CheckCellFormat(cell, "cell", numberAllowed="1")
        rng = excelWorkBook.sheets[sheet].range(cell)
    else:
        if cell <= 0:
            raise ValueError("cell int error! should be > 0")
        pair = (cell, 1) if whole == "EntireRow" else (1, cell)
        rng = excelWorkBook.sheets[sheet].range(pair)
    getattr(rng.api, whole).Delete()
    _save_if(excelWorkBook, isSave)


def _make_class(plain):
    namespace = {"__module__": __name__, "__qualname__": "Excel"}
    for name, func in vars(plain).items():
        if name.startswith("__"):
            continue
        func.__qualname__ = "Excel." + name
        namespace[name] = staticmethod(qvcore.hotkeyPause(func))
    return type("Excel", (), namespace)


Excel = _make_class(Excel)
