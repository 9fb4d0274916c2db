"""Clearing an element's old text before typing clears that element's text and
nothing more. Select all in a paragraph of LibreOffice Writer selects the whole
document, in a cell of Calc the whole sheet: the paragraph is emptied through
its own editable text, the cell in its own editor, and what lies beside them
stays. Setting a paragraph's text goes through its editable text too."""
import pytest

from desktop_programs import Office
from test_announced_focus import office, writer_text
from test_double_clicks import ListApp
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}
MODES = pytest.mark.parametrize("mode", ["simulate", "message"])
THREE = ("First para.", "Second para.", "Third para.")


@pytest.fixture(scope="module")
def writer(qv):
    for started in office("writer"):
        qv.WinKeyboard.InputText(started.document, "\n".join(THREE), clearOldText=False, simulateType="simulate",
                                 **QUICK)
        assert wait_until(lambda: writer_text() == "\n".join(THREE), 5), writer_text()
        yield started


@pytest.fixture(scope="module")
def calc():
    yield from office("calc")


@pytest.fixture
def three_paragraphs(qv, writer):
    for paragraph, text in zip(writer.document.GetChildren(), THREE):
        qv.WinElement.SetValue(paragraph, text, **QUICK)
    assert wait_until(lambda: writer_text() == "\n".join(THREE), 5), writer_text()
    return writer.document


@MODES
def test_typing_into_a_paragraph_replaces_its_text_alone(qv, three_paragraphs, mode):
    qv.WinKeyboard.InputText(three_paragraphs.GetChildren()[1], "New second.", simulateType=mode, inputInterval=0,
                             **QUICK)
    expected = "First para.\nNew second.\nThird para."
    assert wait_until(lambda: writer_text() == expected, 5), writer_text()


def test_set_value_sets_a_paragraphs_text(qv, three_paragraphs):
    qv.WinElement.SetValue(three_paragraphs.GetChildren()[2], "Set third.", checkResultMethod="value", **QUICK)
    assert writer_text() == "First para.\nSecond para.\nSet third."


def cells(calc, *names):
    table = calc.window.TableControl()
    return {name: table.DataItemControl(Name=name).GetValuePattern().Value for name in names}


def put(qv, calc, address, text):
    name_box = calc.window.ToolBarControl(Name="Formula Tool Bar").EditControl(foundIndex=1)
    qv.WinKeyboard.InputText(name_box, address + "\n", simulateType="simulate", inputInterval=0, **QUICK)
    qv.WinKeyboard.Input(text + "\n", inputInterval=10, **QUICK)


@MODES
@pytest.mark.parametrize("text", ["77", ""], ids=["text", "nothing"])
def test_typing_into_a_cell_replaces_its_text_alone(qv, calc, mode, text):
    for address, value in (("B2", "keep me"), ("C3", "123"), ("E5", "old")):
        put(qv, calc, address, value)
    assert wait_until(lambda: cells(calc, "B2", "C3", "E5") == {"B2": "keep me", "C3": "123", "E5": "old"}, 5)
    cell = calc.window.TableControl().DataItemControl(Name="E5")
    qv.WinKeyboard.InputText(cell, text, simulateType=mode, inputInterval=0, **QUICK)
    qv.WinKeyboard.Press("Enter", simulateType="simulate", **QUICK)
    expected = {"B2": "keep me", "C3": "123", "E5": text}
    assert wait_until(lambda: cells(calc, "B2", "C3", "E5") == expected, 5), cells(calc, "B2", "C3", "E5")


def test_set_value_enters_a_cells_text_alone(qv, calc):
    for address, value in (("B2", "keep me"), ("E5", "old")):
        put(qv, calc, address, value)
    assert wait_until(lambda: cells(calc, "B2", "E5") == {"B2": "keep me", "E5": "old"}, 5)
    qv.WinElement.SetValue(calc.window.TableControl().DataItemControl(Name="E5"), "78", checkResultMethod="value",
                           **QUICK)
    assert cells(calc, "B2", "E5") == {"B2": "keep me", "E5": "78"}


@pytest.fixture(scope="module")
def list_app():
    app = ListApp()
    yield app
    app.close()


def test_a_part_without_text_of_its_own_is_refused_before_anything_is_typed(qv, list_app):
    # Select all in a list selects every row, and a file manager's Delete deletes them all.
    row = list_app.window.DataItemControl(Name="beta")
    with pytest.raises(TypeError, match="cannot be cleared alone"):
        qv.WinKeyboard.InputText(row, "x", **QUICK)
