"""Application, book, sheet, range and picture objects. Each member is one
call into the engine's spreadsheet area (`_native.sheet`)."""
import atexit
import threading

from .._engine import native as _native

_engine = _native().sheet

_apps_lock = threading.Lock()
_apps = {}  # office pid -> App, so that every book knows its application


def _start_office():
    return _engine.Office.start()


@atexit.register
def _quit_offices():
    # A headless office has no window to close by hand: the offices of this
    # process end with it instead of lingering without an owner.
    for office in _engine.Office.all():
        office.quit()


def _app_of(office):
    with _apps_lock:
        app = _apps.get(office.pid)
    if app is None or app._office is not office:
        app = App(impl=office)
    return app


def _row_col(value):
    """A corner given as (row, column): row digits or integers, column letters or integers."""
    row, col = value
    if isinstance(row, str):
        row = int(row)
    if isinstance(col, str):
        col = _engine.column_number(col)
    return int(row), int(col)


def _parse_address(text):
    runs = _engine.cell_runs(text)
    if len(runs) == 2 and runs[0].isalpha():
        r = int(runs[1]); c = _engine.column_number(runs[0])
        return r, c, r, c
    if len(runs) == 4 and runs[0].isalpha() and runs[2].isalpha():
        return (int(runs[1]), _engine.column_number(runs[0]), int(runs[3]), _engine.column_number(runs[2]))
    raise ValueError("not a cell address: " + repr(text))


class App:
    """One headless spreadsheet application with its own profile."""

    def __init__(self, visible=None, add_book=False, impl=None, **_ignored):
        office = impl.office if hasattr(impl, "office") else impl
        self._office = office if office is not None else _start_office()
        self._pid = self._office.pid  # the office forgets it once it has ended
        self.visible = visible
        self.display_alerts = True
        with _apps_lock:
            _apps[self._pid] = self
        self.books = Books(self)
        if add_book:
            self.books.add()

    @property
    def pid(self):
        return self._office.pid

    @property
    def hwnd(self):
        # A headless office has no window of its own.
        return 0

    @property
    def api(self):
        return _ApiApplication(self)

    def quit(self):
        self._office.quit()
        with _apps_lock:
            if _apps.get(self._pid) is self:
                del _apps[self._pid]

    def __repr__(self):
        return "<App pid=%d>" % self._office.pid


class Books:
    def __init__(self, app):
        self.app = app

    def open(self, fullname, password=None, write_res_password=None, **_ignored):
        # The write password reserves writing in the other application; the
        # office opens such files without it.
        return Book(self.app, self.app._office.open(str(fullname), password or ""))

    def add(self):
        return Book(self.app, self.app._office.create())

    def __iter__(self):
        return iter([Book(self.app, w) for w in self.app._office.workbooks()])

    def __len__(self):
        return len(self.app._office.workbooks())


class _AppsBooks:
    """Every open workbook of every running application of this process."""

    def __iter__(self):
        books = []
        for office in _engine.Office.all():
            app = _app_of(office)
            books.extend(Book(app, w) for w in office.workbooks())
        return iter(books)


AppsBooks = _AppsBooks()


class Book:
    def __init__(self, app, impl):
        self.app = app
        self.impl = impl

    def __eq__(self, other):
        return isinstance(other, Book) and other.impl is self.impl

    def __hash__(self):
        return id(self.impl)

    @property
    def name(self):
        return self.impl.name

    @property
    def fullname(self):
        return self.impl.full_path or self.impl.name

    @property
    def sheets(self):
        return Sheets(self)

    @property
    def api(self):
        return _ApiWorkbook(self)

    def save(self, path=None):
        if path is None:
            self.impl.save()
        else:
            self.impl.save_as(str(path))

    def close(self):
        self.impl.close()

    def activate(self):
        self.impl.activate()

    def macro(self, name):
        def run(*args):
            return self.impl.run_macro(name, list(args))
        return run

    def __repr__(self):
        return "<Book [%s]>" % self.name


class Sheets:
    def __init__(self, book):
        self.book = book

    def _names(self):
        return self.book.impl.sheet_names()

    def __iter__(self):
        return iter([Sheet(self.book, n) for n in self._names()])

    def __len__(self):
        return len(self._names())

    def __getitem__(self, key):
        names = self._names()
        if isinstance(key, int):
            return Sheet(self.book, names[key])
        if key not in names:
            raise KeyError(key)
        return Sheet(self.book, key)

    @property
    def active(self):
        return Sheet(self.book, self.book.impl.active_sheet())

    def add(self, name=None, before=None, after=None):
        if before is not None and after is not None:
            raise ValueError("give before or after, not both")
        anchor = before if before is not None else after
        anchor_name = anchor.name if anchor is not None else self.book.impl.active_sheet()
        return Sheet(self.book, self.book.impl.add_sheet(name, anchor_name, before is not None))


class Sheet:
    def __init__(self, book, name):
        self.book = book
        self._name = name

    def __eq__(self, other):
        return isinstance(other, Sheet) and other.book == self.book and other._name == self._name

    def __hash__(self):
        return hash((id(self.book.impl), self._name))

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        self.book.impl.rename_sheet(self._name, value)
        self._name = value

    @property
    def index(self):
        return self.book.impl.sheet_names().index(self._name) + 1

    @property
    def api(self):
        return _ApiWorksheet(self)

    @property
    def used_range(self):
        row, col = self.book.impl.used_last_cell(self._name)
        return Range(self, 1, 1, row, col)

    @property
    def pictures(self):
        return Pictures(self)

    def select(self):
        self.book.impl.select_sheet(self._name)

    def activate(self):
        self.select()

    def delete(self):
        self.book.impl.delete_sheet(self._name)

    def range(self, first, second=None):
        """range("A1"), range("A1:B2"), range((r, c)), range(r, c) or range(corner, corner)."""
        if second is None:
            if isinstance(first, str):
                return Range(self, *_parse_address(first))
            r, c = _row_col(first)
            return Range(self, r, c, r, c)
        if isinstance(first, (int, str)) and isinstance(second, (int, str)) and not (
                isinstance(first, str) and not first.isdigit()):
            r, c = _row_col((first, second))
            return Range(self, r, c, r, c)
        if isinstance(first, Range) and isinstance(second, Range):
            return Range(self, first.row, first.column, second.last_row, second.last_column)
        if isinstance(first, str) and isinstance(second, str):
            a = _parse_address(first); b = _parse_address(second)
            return Range(self, a[0], a[1], b[2], b[3])
        r1, c1 = _row_col(first)
        r2, c2 = _row_col(second)
        return Range(self, r1, c1, r2, c2)

    def __getitem__(self, address):
        return Range(self, *_parse_address(address))

    def __repr__(self):
        return "<Sheet [%s]%s>" % (self.book.name, self._name)


class Range:
    def __init__(self, sheet, r1, c1, r2, c2, options=None):
        self.sheet = sheet
        self.row, self.last_row = min(r1, r2), max(r1, r2)
        self.column, self.last_column = min(c1, c2), max(c1, c2)
        self._options = options or {}

    @property
    def _book(self):
        return self.sheet.book.impl

    @property
    def _rect(self):
        return (self.row, self.column, self.last_row, self.last_column)

    @property
    def shape(self):
        return (self.last_row - self.row + 1, self.last_column - self.column + 1)

    @property
    def count(self):
        rows, cols = self.shape
        return rows * cols

    @property
    def last_cell(self):
        return Range(self.sheet, self.last_row, self.last_column, self.last_row, self.last_column)

    @property
    def address(self):
        first = "$%s$%d" % (_engine.column_letters(self.column), self.row)
        if self.shape == (1, 1):
            return first
        return first + ":$%s$%d" % (_engine.column_letters(self.last_column), self.last_row)

    def options(self, numbers=None, dates=None, empty=None, ndim=None, transpose=False, **_ignored):
        return Range(self.sheet, *self._rect, options=dict(numbers=numbers, dates=dates, empty=empty, ndim=ndim,
                                                           transpose=transpose))

    @property
    def value(self):
        o = self._options
        rows = self._book.read(self.sheet.name, *self._rect, numbers=o.get("numbers"), dates=o.get("dates"),
                               empty=o.get("empty"))
        if o.get("transpose"):
            rows = [list(col) for col in zip(*rows)]
        if o.get("ndim") == 2:
            return rows
        nrows, ncols = len(rows), len(rows[0]) if rows else 0
        if nrows == 1 and ncols == 1:
            return rows[0][0]
        if nrows == 1:
            return rows[0]
        if ncols == 1:
            return [r[0] for r in rows]
        return rows

    @value.setter
    def value(self, data):
        self._book.write(self.sheet.name, self.row, self.column, data, bool(self._options.get("transpose")))

    @property
    def formula(self):
        return self._book.formula(self.sheet.name, self.row, self.column)

    @formula.setter
    def formula(self, text):
        if isinstance(text, str):
            self._book.set_formula(self.sheet.name, self.row, self.column, text)
        else:
            self.value = text

    def add_hyperlink(self, address, text_to_display=None, screen_tip=None):
        self._book.add_hyperlink(self.sheet.name, self.row, self.column, address, text_to_display or "",
                                 screen_tip or "")

    def select(self):
        self._book.select(self.sheet.name, *self._rect)

    def clear(self):
        self._book.clear(self.sheet.name, *self._rect, False)

    def clear_contents(self):
        self._book.clear(self.sheet.name, *self._rect, True)

    # Formatting: sizes in points, colours as (red, green, blue).

    @property
    def color(self):
        rgb = self._book.fill_color(self.sheet.name, self.row, self.column)
        return None if rgb is None else _rgb_tuple(rgb)

    @color.setter
    def color(self, value):
        self._book.set_fill_color(self.sheet.name, *self._rect, None if value is None else _rgb_int(value))

    @property
    def font(self):
        return Font(self)

    @property
    def column_width(self):
        return self._book.column_width(self.sheet.name, self.column)

    @column_width.setter
    def column_width(self, points):
        self._book.set_column_width(self.sheet.name, *self._rect, float(points))

    @property
    def row_height(self):
        return self._book.row_height(self.sheet.name, self.row)

    @row_height.setter
    def row_height(self, points):
        self._book.set_row_height(self.sheet.name, *self._rect, float(points))

    @property
    def columns(self):
        return _Fit(self, "columns")

    @property
    def rows(self):
        return _Fit(self, "rows")

    @property
    def api(self):
        # One raw object per range: it keeps the last search's settings for FindNext.
        if not hasattr(self, "_api"):
            self._api = _ApiRange(self)
        return self._api

    def __repr__(self):
        return "<Range [%s]%s!%s>" % (self.sheet.book.name, self.sheet.name, self.address)


def _rgb_tuple(rgb):
    return ((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)


def _rgb_int(value):
    """(red, green, blue) or "#RRGGBB" as one number."""
    if isinstance(value, str):
        text = value.lstrip("#")
        if len(text) != 6:
            raise ValueError("not a colour: " + value)
        return int(text, 16)
    red, green, blue = value
    return (int(red) << 16) | (int(green) << 8) | int(blue)


class _Fit:
    def __init__(self, rng, what):
        self._range, self._what = rng, what

    def autofit(self):
        r = self._range
        if self._what == "columns":
            r._book.set_column_width(r.sheet.name, *r._rect, None)
        else:
            r._book.set_row_height(r.sheet.name, *r._rect, None)


class Font:
    def __init__(self, rng):
        self._range = rng

    @property
    def _at(self):
        r = self._range
        return (r.sheet.name, r.row, r.column)

    @property
    def color(self):
        return _rgb_tuple(self._range._book.font_color(*self._at))

    @color.setter
    def color(self, value):
        r = self._range
        r._book.set_font_color(r.sheet.name, *r._rect, _rgb_int(value))

    @property
    def size(self):
        return self._range._book.font_size(*self._at)

    @size.setter
    def size(self, points):
        r = self._range
        r._book.set_font_size(r.sheet.name, *r._rect, float(points))

    @property
    def bold(self):
        return self._range._book.font_bold(*self._at)

    @bold.setter
    def bold(self, value):
        r = self._range
        r._book.set_font_bold(r.sheet.name, *r._rect, bool(value))


class Pictures:
    def __init__(self, sheet):
        self.sheet = sheet

    def _all(self):
        return [Picture(self.sheet, *info) for info in self.sheet.book.impl.pictures(self.sheet.name)]

    def __iter__(self):
        return iter(self._all())

    def __len__(self):
        return len(self._all())

    def __getitem__(self, key):
        pictures = self._all()
        if isinstance(key, int):
            return pictures[key]
        for p in pictures:
            if p.name == key:
                return p
        raise KeyError(key)

    def add(self, image, left=0, top=0, width=100, height=100, name=None, update=False, **_ignored):
        """`width` and `height` in percent of the image's own size; `left` and `top` in points."""
        if name and not update and any(p.name == name for p in self._all()):
            raise ValueError("a picture named %s already exists" % name)
        new_name = self.sheet.book.impl.add_picture(self.sheet.name, str(image), float(left), float(top),
                                                    float(100 if width is None else width),
                                                    float(100 if height is None else height), name or "")
        return self[new_name]


class Picture:
    def __init__(self, sheet, name, left=0.0, top=0.0, width=0.0, height=0.0):
        self.sheet = sheet
        self.name = name
        self.left, self.top, self.width, self.height = left, top, width, height

    def delete(self):
        self.sheet.book.impl.delete_picture(self.sheet.name, self.name)

    def __repr__(self):
        return "<Picture %s>" % self.name


# The raw object-model members that the command module uses, on the office.

class _ApiApplication:
    def __init__(self, app):
        self._app = app

    @property
    def CutCopyMode(self):
        return False

    @CutCopyMode.setter
    def CutCopyMode(self, value):
        # The copy's marquee does not exist headless; the clipboard keeps its text.
        pass


class _ActiveSheet:
    def __init__(self, book):
        name = book.impl.active_sheet()
        self.Name = name
        self.Index = book.impl.sheet_names().index(name) + 1


class _ApiWorkbook:
    def __init__(self, book):
        self._book = book

    def Activate(self):
        self._book.impl.activate()

    @property
    def ActiveSheet(self):
        return _ActiveSheet(self._book)

    @property
    def Name(self):
        return self._book.name


class _PivotTable:
    def __init__(self, sheet, position):
        self._sheet, self._position = sheet, position

    def RefreshTable(self):
        self._sheet.book.impl.refresh_pivot_table(self._sheet.name, self._position)
        return True


class _PivotTables:
    def __init__(self, sheet):
        self.Count = sheet.book.impl.pivot_table_count(sheet.name)


class _ApiWorksheet:
    def __init__(self, sheet):
        self._sheet = sheet

    @property
    def Name(self):
        return self._sheet.name

    @property
    def Index(self):
        return self._sheet.index

    def Copy(self, Before=None, After=None):
        anchor = Before if Before is not None else After
        if anchor is None or anchor._sheet != self._sheet:
            raise ValueError("a sheet is copied next to itself: pass its own api as Before or After")
        self._sheet.book.impl.copy_sheet(self._sheet.name, Before is not None)

    def PivotTables(self, index=None):
        if index is None:
            return _PivotTables(self._sheet)
        return _PivotTable(self._sheet, index)


_HORIZONTAL = {-4131: "left", -4108: "center", -4152: "right", 1: "general"}
_VERTICAL = {-4160: "top", -4108: "center", -4107: "bottom", -4130: "justify"}


class _ApiFont:
    def __init__(self, rng):
        self._font = Font(rng)

    @property
    def Size(self):
        return self._font.size

    @Size.setter
    def Size(self, points):
        self._font.size = points

    @property
    def Bold(self):
        return self._font.bold

    @Bold.setter
    def Bold(self, value):
        self._font.bold = value


class _ApiRange:
    def __init__(self, rng, whole=None):
        self._range = rng
        self._whole = whole  # "rows" or "columns" for EntireRow and EntireColumn

    @property
    def _book(self):
        return self._range.sheet.book.impl

    @property
    def _sheet_name(self):
        return self._range.sheet.name

    @property
    def Text(self):
        return self._book.display_text(self._sheet_name, self._range.row, self._range.column)

    @property
    def Address(self):
        return self._range.address

    @property
    def Row(self):
        return self._range.row

    @property
    def Column(self):
        return self._range.column

    @property
    def NumberFormat(self):
        return self._book.number_format(self._sheet_name, self._range.row, self._range.column)

    @NumberFormat.setter
    def NumberFormat(self, code):
        self._book.set_number_format(self._sheet_name, *self._range._rect, code)

    @property
    def Font(self):
        return _ApiFont(self._range)

    @property
    def HorizontalAlignment(self):
        name = self._book.alignment(self._sheet_name, self._range.row, self._range.column)[0]
        return {v: k for k, v in _HORIZONTAL.items()}[name]

    @HorizontalAlignment.setter
    def HorizontalAlignment(self, value):
        self._book.set_alignment(self._sheet_name, *self._range._rect, _HORIZONTAL[value], "")

    @property
    def VerticalAlignment(self):
        name = self._book.alignment(self._sheet_name, self._range.row, self._range.column)[1]
        return {v: k for k, v in _VERTICAL.items()}.get(name, -4107)

    @VerticalAlignment.setter
    def VerticalAlignment(self, value):
        self._book.set_alignment(self._sheet_name, *self._range._rect, "", _VERTICAL[value])

    @property
    def EntireRow(self):
        return _ApiRange(self._range, "rows")

    @property
    def EntireColumn(self):
        return _ApiRange(self._range, "columns")

    def Copy(self):
        """The cells' displayed text onto the desktop's clipboard: cells split by tabs, lines ended by CR LF."""
        _engine.clipboard_copy(self._book.display_block(self._sheet_name, *self._range._rect))
        return True

    def Insert(self, Shift=None):
        rows, cols = self._range.shape
        if self._whole:
            mode = self._whole
        elif Shift is None:
            mode = "down" if cols >= rows else "right"
        else:
            mode = "right" if Shift == -4161 else "down"
        self._book.insert_cells(self._sheet_name, *self._range._rect, mode)
        return True

    def Delete(self, Shift=None):
        rows, cols = self._range.shape
        if self._whole:
            mode = self._whole
        elif Shift is None:
            mode = "up" if cols >= rows else "left"
        else:
            mode = "left" if Shift == -4159 else "up"
        self._book.delete_cells(self._sheet_name, *self._range._rect, mode)
        return True

    def Merge(self, Across=False):
        self._book.merge(self._sheet_name, *self._range._rect, bool(Across))

    def UnMerge(self):
        self._book.unmerge(self._sheet_name, *self._range._rect)

    def AutoFill(self, Destination, Type=None):
        target = Destination._range if isinstance(Destination, _ApiRange) else Destination
        self._book.fill(self._sheet_name, *self._range._rect, *target._rect)
        return True

    def _hits(self):
        what, whole, case = self._search
        return self._book.find_all(self._sheet_name, *self._range._rect, what, whole, case)

    def _hit_range(self, hit):
        return _ApiRange(Range(self._range.sheet, hit[0], hit[1], hit[0], hit[1]))

    def Find(self, What, LookAt=2, MatchCase=False, **_ignored):
        """The first hit after the block's first cell, wrapping round (row by row)."""
        self._search = (str(What), LookAt == 1, bool(MatchCase))
        return self._next_after((self._range.row, self._range.column))

    def FindNext(self, After=None):
        if not hasattr(self, "_search"):
            return None
        at = (After._range.row, After._range.column) if After is not None else (self._range.row, self._range.column)
        return self._next_after(at)

    def _next_after(self, at):
        hits = self._hits()
        if not hits:
            return None
        later = [h for h in hits if tuple(h) > tuple(at)]
        return self._hit_range(later[0] if later else hits[0])
