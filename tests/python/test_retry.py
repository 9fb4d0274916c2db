"""The retry decorator: counts, time budgets, pauses, what it prints and logs."""
import pytest

from conftest import run_python


class Flaky:
    """Fails `failures` times, then returns `result`; counts its calls."""

    def __init__(self, failures, result="done", error=ValueError):
        self.failures = failures
        self.result = result
        self.error = error
        self.calls = 0
        self.seen = []

    def __call__(self, *args, **kwargs):
        self.calls += 1
        self.seen.append((args, kwargs))
        if self.calls <= self.failures:
            raise self.error("failure %d" % self.calls)
        return self.result


@pytest.fixture
def logged(qv, monkeypatch):
    """What retry hands to the run log, level by level."""
    lines = []
    monkeypatch.setattr(qv.Log, "Warn", staticmethod(lambda text: lines.append(("WARN", text))))
    monkeypatch.setattr(qv.Log, "Error", staticmethod(lambda text: lines.append(("ERROR", text))))
    return lines


@pytest.mark.parametrize("num, failures, calls, returns", [
    (2, 0, 1, True),
    (2, 2, 3, True),
    (2, 3, 3, False),
    (0, 1, 1, False),
    (5, 4, 5, True),
    (-1, 1, 0, None),
])
def test_attempt_counts(qv, num, failures, calls, returns):
    func = Flaky(failures)
    wrapped = qv.retry(num=num)(func)
    if returns is None:
        assert wrapped() is None
    elif returns:
        assert wrapped() == "done"
    else:
        with pytest.raises(ValueError, match="failure %d" % calls):
            wrapped()
    assert func.calls == calls


def test_arguments_and_result_pass_unchanged(qv):
    func = Flaky(1, result=object())
    marker = []
    assert qv.retry()(func)(1, marker, key=marker) is func.result
    assert func.seen == [((1, marker), {"key": marker})] * 2
    assert all(args[1] is marker for args, _ in func.seen)


def test_log_lines_for_a_count_limit(qv, logged):
    def step():
        raise RuntimeError("bad")
    with pytest.raises(RuntimeError, match="bad"):
        qv.retry(isLog=True)(step)()
    assert logged == [
        ("WARN", '"step"执行第1次时发生异常，原因：bad'),
        ("WARN", '"step"执行第2次时发生异常，原因：bad'),
        ("WARN", '"step"执行第3次时发生异常，原因：bad'),
        ("ERROR", '"step"总共执行了3次，均异常，原因：bad'),
    ]


def test_time_budget_ends_the_attempts(qv, logged):
    calls = []

    def step():
        calls.append(1)
        raise ValueError("x")
    with pytest.raises(ValueError):
        qv.retry(num=None, delay=0.3, wait=0.05, isLog=True)(step)()
    assert len(calls) >= 2
    assert logged[-1] == ("ERROR", '"step"在时间范围内总共执行了%d次，均异常，原因：x' % len(calls))
    assert len(logged) == len(calls) + 1


@pytest.mark.parametrize("num, delay, reason", [(2, 30, "总共执行了3次"), (10 ** 6, 0.2, "在时间范围内总共执行了")])
def test_the_limit_reached_first_names_the_reason(qv, logged, num, delay, reason):
    def step():
        raise ValueError("x")
    with pytest.raises(ValueError):
        qv.retry(num=num, delay=delay, wait=0.01, isLog=True)(step)()
    assert reason in logged[-1][1]


def test_a_negative_budget_calls_nothing(qv, logged):
    func = Flaky(0)
    assert qv.retry(delay=-1)(func)() is None
    assert func.calls == 0 and logged == []


def test_unlimited_retries_warn_once_per_call(qv, capsys):
    func = Flaky(2)
    wrapped = qv.retry(num=None, delay=None)(func)
    assert wrapped() == "done"
    func.calls = 0
    assert wrapped() == "done"
    assert capsys.readouterr().out == "警告：未设置最大重试次数和最大重试时间，可能会导致无限重试。\n" * 2


def test_interrupts_are_not_retried(qv, logged):
    func = Flaky(5, error=KeyboardInterrupt)
    with pytest.raises(KeyboardInterrupt):
        qv.retry(num=3, isLog=True)(func)()
    assert func.calls == 1 and logged == []


def test_the_pause_follows_every_failure(qv, monkeypatch):
    import time
    pauses = []
    monkeypatch.setattr(time, "sleep", lambda seconds: pauses.append(seconds))
    with pytest.raises(ValueError):
        qv.retry(num=2, wait=1)(Flaky(10))()
    assert pauses == [1, 1, 1]
    pauses.clear()
    with pytest.raises(ValueError):
        qv.retry(num=1, wait=0)(Flaky(10))()
    assert pauses == []


def test_the_wrapper_is_plain(qv):
    wrapped = qv.retry()(Flaky(0))
    assert wrapped.__name__ == "wrapper"
    assert wrapped.__qualname__ == "retry.<locals>.decorator.<locals>.wrapper"
    assert wrapped.__doc__ is None and not hasattr(wrapped, "__wrapped__")


def test_bad_settings(qv):
    def func():
        pass
    cases = [
        (lambda: qv.retry(num=1.5), "1.5 type should be int"),
        (lambda: qv.retry(delay="3"), "3 type should be float or int"),
        (lambda: qv.retry(wait=[1]), "[1] type should be float or int"),
        (lambda: qv.retry(isLog=1), "1 type should be bool"),
        (lambda: qv.retry(func), str(func) + " type should be int"),
    ]
    for call, text in cases:
        with pytest.raises(TypeError) as caught:
            call()
        assert str(caught.value) == text
    assert qv.retry(num=True, delay=False, wait=True) is not None
