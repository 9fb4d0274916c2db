"""The core module: what a star import gives, the validations and the value utilities."""
import time

import pytest


def test_star_import_gives_the_public_names(pb):
    space = {}
    exec("from qvrpa.qvworker._pb import *", space)
    for name in ("subprocess", "time", "threading", "uia", "Optional", "qvcore", "LocatorWindows", "CRITICAL",
                 "DEBUG", "GLOBAL", "UIACONFIG", "QvWorkerUnknownError", "QvWorkerStrError", "Msec", "Nsec",
                 "FindElement", "CheckParamType", "CheckStrParam", "CheckListParam", "FixZero", "Gnh", "StrToInt"):
        assert name in space, name
    assert "_find_element" not in space and "_find_element_by_uia_str" not in space
    assert str(pb.QvWorkerStrError("qvTargetStr error")) == "qvTargetStr error"
    assert issubclass(pb.QvWorkerUnknownError, Exception) and issubclass(pb.QvWorkerStrError, Exception)


@pytest.mark.parametrize("value, kind, text", [
    (5, str, "5 type should be str"),
    (1, bool, "1 type should be bool"),
    (5, float, "5 type should be float"),
    (None, (int, float), "None type should be int or float"),
    ("x", (), "x type should be "),
    ([1, "a"], dict, "[1, 'a'] type should be dict"),
])
def test_check_param_type_refuses(pb, value, kind, text):
    with pytest.raises(TypeError) as error:
        pb.CheckParamType(value, kind)
    assert str(error.value) == text


@pytest.mark.parametrize("value, kind, text", [
    (b"hunter2", str, "****** type should be str"),
    (["hunter2"], (int, float), "****** type should be int or float"),
])
def test_a_refused_secret_keeps_the_text_but_not_the_value(pb, value, kind, text):
    with pytest.raises(TypeError) as error:
        pb.CheckSecretType(value, kind)
    assert str(error.value) == text
    assert pb.CheckSecretType("hunter2", str) is None and pb.CheckSecretType(True, int) is None


@pytest.mark.parametrize("value, kind", [(True, int), (3, (str, int)), ("s", str), (5, int | None)])
def test_check_param_type_passes(pb, value, kind):
    assert pb.CheckParamType(value, kind) is None


def test_check_param_type_passes_unions_it_cannot_name(pb):
    # A union is neither a class nor a tuple: the value passes even when it is of neither type.
    assert pb.CheckParamType("text", int | None) is None


@pytest.mark.parametrize("value, table, error, text", [
    ("Show", {"s": ["show", "hide"]}, ValueError, '"Show" is wrong,it can only be "show" or "hide"'),
    ("x", {"s": []}, ValueError, '"x" is wrong,it can only be ""'),
    (3, {"s": ["a"]}, TypeError, "3 type should be str"),
    ("a", {}, KeyError, "'s'"),
])
def test_check_str_param_refuses(pb, value, table, error, text):
    with pytest.raises(error) as caught:
        pb.CheckStrParam("s", value, table)
    assert str(caught.value) == text


def test_check_list_param(pb):
    assert pb.CheckListParam([], []) is None
    assert pb.CheckListParam(["a", "a"], ["a", "b"]) is None
    with pytest.raises(ValueError) as caught:
        pb.CheckListParam(["x", "x", "a"], ["a"])
    assert str(caught.value) == 'x is wrong,should be "a"'
    with pytest.raises(ValueError) as caught:
        pb.CheckListParam(["x", "y", "a"], ["a", "b"])
    assert str(caught.value) in ('x,y is wrong,should be "a" or "b"', 'y,x is wrong,should be "a" or "b"')
    with pytest.raises(TypeError) as caught:
        pb.CheckListParam(("a",), ["a"])
    assert str(caught.value) == "('a',) type should be list"


@pytest.mark.parametrize("value, expected", [(-0.5, 0), (0, 0), (2.5, 2.5), (-7, 0), (True, True)])
def test_fix_zero(pb, value, expected):
    result = pb.FixZero(value)
    assert result == expected and type(result) is type(expected)


def test_fix_zero_keeps_negative_zero(pb):
    result = pb.FixZero(-0.0)
    assert result == 0 and str(result) == "-0.0"


def test_clocks(pb):
    assert isinstance(pb.Msec(), int) and isinstance(pb.Msec(False), float)
    # Read between two looks at the system's clock, whole milliseconds, however long the reads take.
    before = time.time() * 1000
    now = pb.Msec()
    assert before - 1 <= now <= time.time() * 1000 + 1
    assert isinstance(pb.Nsec(), int)


@pytest.mark.parametrize("value, base, expected", [
    (" 42 ", 0, 42), ("0x1A", 0, 26), ("1A", 16, 26), ("1_000", 0, 1000), ("0X1a", 16, 26),
    ("-12", 10, -12), ("１２", 10, 12), (True, 0, True), (5, 99, 5),
])
def test_str_to_int_reads(pb, value, base, expected):
    ok, result = pb.StrToInt(value, base)
    assert ok is True and result == expected and type(result) is type(expected)


@pytest.mark.parametrize("value, base, text", [
    ("010", 0, "invalid literal for int() with base 0: '010'"),
    (4.0, 0, "数据异常，非字符串或整数类型"),
    (None, 0, "数据异常，非字符串或整数类型"),
    ("7", 1, "int() base must be >= 2 and <= 36, or 0"),
])
def test_str_to_int_gives_the_error(pb, value, base, text):
    ok, error = pb.StrToInt(value, base)
    assert ok is False and isinstance(error, ValueError) and str(error) == text


def test_str_to_int_with_a_base_of_another_type(pb):
    ok, error = pb.StrToInt("7", "10")
    assert ok is False and isinstance(error, TypeError)
