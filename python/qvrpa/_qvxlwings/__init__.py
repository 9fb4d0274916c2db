"""Our spreadsheet library: application, book, sheet, range and picture
objects over headless LibreOffice Calc, each member one engine call.

The `api` members offer the few raw object-model members that the command
module uses (text, copy, find, insert and delete of rows and columns, merge,
auto-fill, pivot refresh, sheet copy) mapped onto the office."""
from . import constants, main, _xlwindows
from .main import App, AppsBooks, Book, Sheet, Sheets, Range, Picture, Pictures, Books, Font

__all__ = ["App", "AppsBooks", "Book", "Books", "Font", "Sheet", "Sheets", "Range", "Picture", "Pictures",
           "constants", "main"]
