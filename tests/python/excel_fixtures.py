"""Fixtures of the spreadsheet tests: one headless office per test module
(starting one takes seconds) and a fresh book per test."""
import pytest


@pytest.fixture(scope="module")
def Excel(qv):
    return qv.Excel


@pytest.fixture(scope="module")
def xw(qv):
    from qvrpa import _qvxlwings
    return _qvxlwings


@pytest.fixture(scope="module")
def office(xw):
    app = xw.App(visible=False)
    yield app
    app.quit()


@pytest.fixture
def book(office):
    b = office.books.add()
    yield b
    if b.impl.is_open:
        b.close()
