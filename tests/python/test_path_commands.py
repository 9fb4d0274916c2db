"""Path: the current folder, absolute and merged paths, by the host's rules."""
import os

import pytest


def test_run_path_and_absolute_paths(qv, tmp_path):
    Path = qv.Path
    old = os.getcwd()
    os.chdir(tmp_path)
    try:
        assert Path.GetRunPath() == str(tmp_path)
        assert Path.GetAbsPath("./data") == str(tmp_path / "data")
        assert Path.GetAbsPath("a/../b/./c") == str(tmp_path / "b" / "c")
        assert Path.GetAbsPath("/x//y/../z/") == "/x/z"
        assert Path.GetAbsPath(" padded ") == str(tmp_path / " padded ")
        gone = tmp_path / "gone"
        gone.mkdir()
        os.chdir(gone)
        gone.rmdir()
        with pytest.raises(OSError) as raised:
            Path.GetRunPath()
        assert str(raised.value).startswith("无法获取当前工作目录：")
    finally:
        os.chdir(old)


def test_merge_paths(qv):
    Path = qv.Path
    cases = [(("/home/user", "Desktop"), "/home/user/Desktop"), (("/a/", "../b"), "/b"),
             (("/home/user", "/x"), "/x"), (("a",), "a"), (("",), "."), (("a//b/", "./c"), "a/b/c"),
             (("a", "..", ".."), "..")]
    for parts, merged in cases:
        assert Path.MergePath(*parts) == merged, parts


def test_argument_errors(qv):
    Path = qv.Path
    cases = [(lambda: Path.GetAbsPath(None), TypeError, "参数 relativePath 必须是字符串"),
             (lambda: Path.GetAbsPath(5), TypeError, "参数 relativePath 必须是字符串"),
             (lambda: Path.GetAbsPath(" \t\n"), ValueError, "路径字符串不能为空或仅由空白字符组成"),
             (lambda: Path.GetAbsPath(""), ValueError, "路径字符串不能为空或仅由空白字符组成"),
             (lambda: Path.MergePath(), ValueError, "至少需要传入一个路径"),
             (lambda: Path.MergePath("a", 5), TypeError, "所有路径参数必须是字符串")]
    for call, kind, text in cases:
        with pytest.raises(kind) as raised:
            call()
        assert type(raised.value) is kind and str(raised.value) == text
