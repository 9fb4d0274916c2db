"""The spreadsheet module's cell-address grammar, read converters and tables."""
import pytest


@pytest.fixture(scope="module")
def xl(qv):
    from qvrpa.qvworker import _excel
    return _excel


ONE = "cell str error! should be like 'A1'"
ONE_LIST = "cell list error! should be like [1, 1]"
TWO = "cells str error! should be like 'A1:B1'"
TWO_LIST = "cells list error! should be like [[1, 1], [1, 2]]"
BOTH = "cells str error! should be like 'A1' or 'A1:B1'"
BOTH_LIST = "cells list error! should be like [1, 1] or [[1, 1], [1, 2]]"

ACCEPTED = [
    ("1", "a1", "A1"),
    ("1", "AB12", "AB12"),
    ("1", [3, 2], [3, 2]),
    ("1", ["3", "b"], [3, 2]),
    ("1", [1, "AA"], [1, 27]),
    ("1", [0, -5], [0, -5]),
    ("1", [True, 2], [True, 2]),
    ("1", 5, None),
    ("1", None, None),
    ("1", (1, 2), None),
    ("2", "b2:a1", "B2:A1"),
    ("2", [[1, "a"], ["2", "C"]], [[1, 1], [2, 3]]),
    ("1,2", "a1", "A1"),
    ("1,2", "a1:c3", "A1:C3"),
    ("1,2", [1, 2], [1, 2]),
    ("1,2", [[1, 2], [3, 4]], [[1, 2], [3, 4]]),
]

REFUSED = [
    ("1", "A0", ONE), ("1", "A01", ONE), ("1", "1A", ONE), ("1", "A1:B2", ONE), ("1", "", ONE),
    ("1", [1, "2"], ONE_LIST), ("1", ["A", 1], ONE_LIST), ("1", ["01", 1], ONE_LIST),
    ("1", [1, 2, 3], ONE_LIST), ("1", [], ONE_LIST), ("1", [5], ONE_LIST), ("1", [[1, 2]], ONE_LIST),
    ("2", "A1", TWO.replace("cells", "cell")),
    ("2", [1, 1], TWO_LIST.replace("cells", "cell")),
    ("2", [[1, 1], [2]], TWO_LIST.replace("cells", "cell")),
    ("2", [[1, 1], [2, 2], [3, 3]], TWO_LIST.replace("cells", "cell")),
    ("2", [[1, [2]], [3, 4]], TWO_LIST.replace("cells", "cell")),
    ("1,2", "A1:", BOTH), ("1,2", "A1:B2:C3", BOTH),
    ("1,2", [1], BOTH_LIST), ("1,2", [1.5, 2], BOTH_LIST), ("1,2", [[1, 1], 5], BOTH_LIST),
]


@pytest.mark.parametrize("mode,cells,expected", ACCEPTED)
def test_accepted_addresses_come_back_in_normal_form(xl, mode, cells, expected):
    name = "cell" if mode == "1" else "cells"
    assert xl._CheckCellFormat(cells, name, numberAllowed=mode) == expected


@pytest.mark.parametrize("mode,cells,text", REFUSED)
def test_refused_addresses_name_the_parameter(xl, mode, cells, text):
    name = "cell" if mode == "1" or text.startswith("cell ") else "cells"
    before = repr(cells)
    with pytest.raises(ValueError) as err:
        xl._CheckCellFormat(cells, name, numberAllowed=mode)
    assert str(err.value) == text
    assert repr(cells) == before  # a refused list is left as it was


def test_list_addresses_are_converted_in_place(xl):
    one = ["3", "b"]
    xl._CheckCellFormat(one, "cell", numberAllowed="1")
    assert one == [3, 2]
    two = [[1, "a"], ["2", "C"]]
    xl._CheckCellFormat(two, "cells", numberAllowed="2")
    assert two == [[1, 1], [2, 3]]


@pytest.mark.parametrize("mode", ["3", "1, 2", 1, ""])
def test_unknown_modes_are_refused_before_the_address(xl, mode):
    cells = ["3", "b"]
    with pytest.raises(ValueError, match='numberAllowed should be "1" or "2" or "1,2"'):
        xl._CheckCellFormat(cells, "cell", numberAllowed=mode)
    assert cells == ["3", "b"]


@pytest.mark.parametrize("letters,number", [("A", 1), ("z", 26), ("AA", 27), ("AZ", 52), ("BA", 53),
                                            ("ZZ", 702), ("AAA", 703), ("XFD", 16384), ("", 0)])
def test_column_letters_count_in_bijective_base_26(xl, letters, number):
    assert xl._AddrStrToInt(letters) == number


@pytest.mark.parametrize("text,runs", [("b12:c3", ["B", "12", "C", "3"]), ("AA10", ["AA", "10"]),
                                       ("$B$2", ["B", "2"]), ("A1", ["A", "1"])])
def test_address_runs(xl, text, runs):
    assert xl._CellReFindall(text) == runs


@pytest.mark.parametrize("value,dim", [("A1", 0), (7, 0), ([], 1), ([1, 2], 1), ([[1, 2], [3, 4]], 2),
                                       ([[], []], 2), ([1, [2, [3]]], 3)])
def test_list_depth(xl, value, dim):
    assert xl._GetListDim(value) == dim


@pytest.mark.parametrize("value,expected", [(3.0, 3), (2.5, 2.5), (-4.0, -4), (-0.0, 0), (1e20, 10 ** 20),
                                            (True, True), (7, 7), ("3.0", "3.0")])
def test_whole_floats_read_as_integers(xl, value, expected):
    result = xl._GetNumber(value)
    assert result == expected and type(result) is type(expected)


def test_date_text(xl):
    assert xl._date_handler(2024, 3, 5, hour=14, minute=7, second=9) == "2024-03-05 14:07:09"
    assert xl._date_handler(2024, 3, 5, hour=0, minute=0, second=0, microsecond=5) == "2024-03-05 00:00:00"


def test_allowed_values_table(xl, pb):
    pb.CheckStrParam("symbol", "", xl._paramDict)
    with pytest.raises(ValueError) as err:
        pb.CheckStrParam("symbol", "EUR", xl._paramDict)
    assert str(err.value) == '"EUR" is wrong,it can only be "CHN" or "USA" or "USA2" or ""'
    with pytest.raises(ValueError):
        pb.CheckStrParam("appType", "Excel", xl._paramDict)
    with pytest.raises(KeyError):
        pb.CheckStrParam("nothing", "x", xl._paramDict)


COMMANDS = [
    "OpenExcel", "CloseExcel", "BindBook", "Save", "SaveOtherFile", "ActiveBook", "Find", "ReadCell", "ReadFormula",
    "WriteFormula", "WriteHyperlink", "ReadRange", "ReadRow", "ReadColumn", "GetRowsCount", "GetColumsCount",
    "MergeRange", "WriteCell", "WriteRow", "DeleteRow", "WriteColumn", "DeleteColumn", "InsertRow", "InsertColumn",
    "InsertImage", "DeleteImage", "WriteRange", "SelectRange", "ClearRange", "DeleteRange", "SetColumnWidth",
    "SetRowHeight", "GetCellColor", "GetCellFontColor", "SetCellsColor", "SetCellsFontColor", "CreateSheet",
    "CurrentSheet", "GetSheetsName", "SheetRename", "CopySheet", "ActiveSheet", "DeleteSheet", "ExecuteMacro",
    "SetFontSizeBold", "SetCellsAlignmentFormat", "SetCellsNumFormatGeneral", "SetCellsNumFormatNumber",
    "SetCellsNumFormatCurrency", "SetCellsNumFormatAccounting", "SetCellsNumFormatDate", "SetCellsNumFormatTime",
    "SetCellsNumFormatPercentage", "SetCellsNumFormatText", "SetCellsNumFormatChnNum", "AutoFill",
    "RefreshPivotTables",
]


def test_the_class_holds_the_commands_in_their_order(qv):
    own = [name for name in vars(qv.Excel) if not name.startswith("__")]
    assert own == COMMANDS
    assert qv.Excel.__qualname__ == "Excel"
    assert qv.Excel.ReadCell.__qualname__.endswith("ReadCell")
    # and they stand in the module's source in that order too
    import inspect
    lines = [inspect.unwrap(getattr(qv.Excel, name)).__code__.co_firstlineno for name in COMMANDS]
    assert lines == sorted(lines)


DEFAULTS = [
    ("OpenExcel", {"visible": True, "appType": "Excel", "pwd": "", "writePwd": ""}),
    ("ReadRange", {"sheet": "Sheet1", "cells": "A1:B2", "retStr": False, "excludeEndBlankRows": False,
                   "excludeEndBlankColums": False}),
    ("ExecuteMacro", {"macro": "", "listArgs": None, "isSave": False}),
    ("WriteCell", {"sheet": "Sheet1", "cell": "A1", "data": "", "strictlyWrite": True, "isSave": False}),
    ("WriteRow", {"sheet": "Sheet1", "cell": "A1", "data": [1, "a", 2, "b", 3, "c"], "strictlyWrite": True,
                  "isSave": False}),
    ("WriteColumn", {"sheet": "Sheet1", "cell": "A1", "data": [1, "a", 2, "b", 3, "c"], "strictlyWrite": True,
                     "isSave": False}),
    ("WriteRange", {"sheet": "Sheet1", "cell": "A1", "data": [[1, "a"], [2, "b"], [3, "c"]], "transpose": False,
                    "isSave": False}),
    ("SetColumnWidth", {"sheet": "Sheet1", "cells": "A1", "fWidth": 9.56, "isSave": False}),
    ("SetCellsAlignmentFormat", {"sheet": "Sheet1", "cells": "A1", "x": "center", "y": "center", "isSave": False}),
]


@pytest.mark.parametrize("command,defaults", DEFAULTS)
def test_command_defaults(qv, command, defaults):
    import inspect
    params = inspect.signature(getattr(qv.Excel, command)).parameters
    assert {k: p.default for k, p in params.items() if p.default is not inspect.Parameter.empty} == defaults
