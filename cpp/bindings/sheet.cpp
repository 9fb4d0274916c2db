// Spreadsheets: headless office instances, their workbooks, the cell-address
// grammar. Values cross as Python objects; the per-cell loops stay here.
#include <pybind11/stl.h>

#include <datetime.h>

#include "bindings/bindings.hpp"
#include "sheet/cell_address.hpp"
#include "sheet/clipboard_text.hpp"
#include "sheet/format_codes.hpp"
#include "sheet/office.hpp"
#include "sheet/workbook.hpp"

namespace qv::bindings {
namespace {

using sheet::CellRect;
using sheet::CellValue;
using sheet::Office;
using sheet::Workbook;

// Turns one Python value into a cell, trying the types in an order that matters because some
// Python types are subclasses of others. None becomes an empty cell. It reads Python objects, so
// the GIL has to be held.
CellValue to_cell(py::handle value) {
  if (value.is_none()) return CellValue();
  // Has to come before the int test: bool is a subclass of int in Python, and True would otherwise
  // be written as the number 1.
  if (py::isinstance<py::bool_>(value)) return CellValue::of_bool(value.cast<bool>());
  // Both become a double, so whole numbers are exact only up to 2^53: 9007199254740993 is stored
  // as 9007199254740992.
  if (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value))
    return CellValue::of_number(value.cast<double>());
  if (py::isinstance<py::str>(value)) return CellValue::of_text(value.cast<std::string>());
  // Has to come before the date test: a datetime is also a date, and the other branch would drop
  // its time. Microseconds and the time zone are not carried over.
  if (PyDateTime_Check(value.ptr())) {
    sheet::DateParts d;
    d.year = PyDateTime_GET_YEAR(value.ptr());
    d.month = PyDateTime_GET_MONTH(value.ptr());
    d.day = PyDateTime_GET_DAY(value.ptr());
    d.hour = PyDateTime_DATE_GET_HOUR(value.ptr());
    d.minute = PyDateTime_DATE_GET_MINUTE(value.ptr());
    d.second = PyDateTime_DATE_GET_SECOND(value.ptr());
    d.has_time = true;
    return CellValue::of_date(d);
  }
  if (PyDate_Check(value.ptr())) {
    sheet::DateParts d;
    d.year = PyDateTime_GET_YEAR(value.ptr());
    d.month = PyDateTime_GET_MONTH(value.ptr());
    d.day = PyDateTime_GET_DAY(value.ptr());
    d.has_time = false;
    return CellValue::of_date(d);
  }
  // Anything else is written as its str(): Decimal("1.50") becomes the text 1.50, not a number.
  return CellValue::of_text(py::str(value).cast<std::string>());
}

// The read conversions: `numbers` gets each number, `dates` each date as
// (year, month, day, hour=, minute=, second=), `empty` stands for an empty
// cell. Without them: float, datetime and None.
struct ReadOptions {
  // None in `numbers` or `dates` means no conversion. `empty` is no callable but the very object
  // returned for each empty cell.
  py::object numbers, dates, empty;
};

// The way back from to_cell. It may call the script's own functions once per cell, so it needs the
// GIL, and an exception from one of them ends the whole read.
py::object to_python(const CellValue& v, const ReadOptions& o) {
  switch (v.kind) {
    case CellValue::Kind::Empty: return o.empty;
    case CellValue::Kind::Number: {
      // The converter gets a float even for a whole number: a cell with 3 arrives as 3.0.
      py::object f = py::float_(v.number);
      return o.numbers.is_none() ? f : o.numbers(f);
    }
    case CellValue::Kind::Text: return py::str(v.text);
    case CellValue::Kind::Boolean: return py::bool_(v.boolean);
    case CellValue::Kind::Date: {
      // has_time is not looked at, so a cell written from a plain date comes back as a datetime,
      // or goes to `dates` with its time parts, like any other.
      const auto& d = v.date;
      if (!o.dates.is_none())
        return o.dates(d.year, d.month, d.day, py::arg("hour") = d.hour, py::arg("minute") = d.minute,
                       py::arg("second") = d.second);
      // The C call returns a new reference; stealing it hands over that one count, where borrowing
      // would leak an object per date cell. The last 0 is the microseconds.
      return py::reinterpret_steal<py::object>(
          PyDateTime_FromDateAndTime(d.year, d.month, d.day, d.hour, d.minute, d.second, 0));
    }
  }
  return py::none();
}

sheet::Block to_rows(py::handle rows);

// Only lists and tuples count as sequences. A str thus stays one cell and is not spread letter by
// letter, and range(3) ends up in to_cell as the text "range(0, 3)".
bool is_seq(py::handle v) { return py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v); }

// The library's layout of a written value: one value fills the cell, a flat
// list runs along the row, a list of lists gives one row per member;
// `transpose` turns rows into columns.
sheet::Block to_block(py::handle value, bool transpose) {
  sheet::Block block;
  // A single value makes a block of one row with one cell, and `transpose` changes nothing about
  // it.
  if (!is_seq(value)) {
    block.push_back({to_cell(value)});
    return block;
  }
  // One list among the members is enough to make the value a list of rows: [1, [2, 3]] is written
  // as the rows [1] and [2, 3].
  bool nested = false;
  for (py::handle item : value) nested = nested || is_seq(item);
  if (!nested) {
    sheet::Row row;
    for (py::handle item : value) row.push_back(to_cell(item));
    if (!transpose) {
      // An empty list gives a block with no rows, not one with an empty row.
      if (!row.empty()) block.push_back(std::move(row));
    } else {
      // Each cell becomes a row of its own, so [1, 2, 3] runs down the column.
      for (auto& cell : row) block.push_back({std::move(cell)});
    }
    return block;
  }
  block = to_rows(value);
  // Without `transpose` the rows keep their own lengths, so a block may be ragged when it reaches
  // the engine.
  if (!transpose) return block;
  // The longest row sets how many rows the turned block has; taking the first row's length would
  // lose the cells of longer ones.
  std::size_t width = 0;
  for (const auto& r : block) width = std::max(width, r.size());
  sheet::Block turned(width);
  // Short rows are filled with empty cells, so values stay in line with their source row: [[1, 2],
  // [3]] has width 2 and turns into [1, 3] and [2, empty].
  for (std::size_t c = 0; c < width; ++c)
    for (const auto& r : block) turned[c].push_back(c < r.size() ? r[c] : CellValue());
  return turned;
}

// Makes one row per member. Nesting ends here: a list inside a row goes to to_cell and is written
// as its text, so [[[1]]] puts "[1]" into one cell.
sheet::Block to_rows(py::handle rows) {
  sheet::Block block;
  for (py::handle row : rows) {
    sheet::Row out;
    if (py::isinstance<py::list>(row) || py::isinstance<py::tuple>(row)) {
      for (py::handle cell : row) out.push_back(to_cell(cell));
    } else {
      // Reached for the plain members of a mixed list; each becomes a row with one cell.
      out.push_back(to_cell(row));
    }
    block.push_back(std::move(out));
  }
  return block;
}

// Corners come row first, then column, in each binding that takes a rectangle.
CellRect rect_of(int r1, int c1, int r2, int c2) { return CellRect::spanning(r1, c1, r2, c2); }

// Runs `f` without the GIL and takes it back once the result is made, also when `f` throws. The
// bindings below use it in place of a call guard because many of them handle Python objects before
// or after the engine call. `f` itself must touch none.
template <class F>
auto released(F&& f) -> decltype(f()) {
  py::gil_scoped_release release;
  return f();
}

}  // namespace

void register_sheet(py::module_& m) {
  // Loads the datetime C API for this source file. The date macros in to_cell and to_python go
  // through a pointer that is null until then, so this has to run before any cell is converted.
  PyDateTime_IMPORT;

  // These helpers only work on text and numbers, so they are bound directly and keep the GIL.
  m.def("is_one_cell_text", &sheet::is_one_cell_text, py::arg("text"));
  m.def("is_two_cell_text", &sheet::is_two_cell_text, py::arg("text"));
  m.def("is_row_text", &sheet::is_row_text, py::arg("text"));
  m.def("is_column_text", &sheet::is_column_text, py::arg("text"));
  m.def("column_number", &sheet::column_number, py::arg("letters"));
  m.def("column_letters", &sheet::column_letters, py::arg("number"));
  m.def("cell_runs", &sheet::cell_runs, py::arg("text"));
  m.def("number_format_code", &sheet::command_format_code, py::arg("kind"), py::arg("choice") = "",
        py::arg("decimals") = 0, py::arg("separator") = false,
        "The number-format code a formatting command writes, built from its arguments.");
  // Under X11 the owner of the selection answers each paste request itself, so the text depends on
  // the engine staying alive to serve it.
  m.def("clipboard_copy", [](const std::string& text) { released([&] { sheet::clipboard_copy(text); }); },
        py::arg("text"), "Places the text on the X11 CLIPBOARD, owned by the engine.");
  m.def("clipboard_read_copy", [] { return released([] { return sheet::clipboard_read_copy(python_interrupt_check()); }); },
        "Reads the copied text back through the CLIPBOARD; fails when it no longer holds the copy.");

  // Held by shared_ptr, so Python and the engine share ownership of one instance. No constructor
  // is bound: an Office comes from `start` or `all`.
  py::class_<Office, std::shared_ptr<Office>>(m, "Office", "One headless spreadsheet application.")
      .def_static(
          "start", [](double timeout) { return released([&] { return Office::start(python_interrupt_check(), timeout); }); },
          py::arg("timeout") = 60.0)
      .def_static("all", [] { return released([] { return Office::all(); }); })
      .def("open", [](Office& o, const std::string& path, const std::string& password) {
             return released([&] { return o.open(path, password); });
           }, py::arg("path"), py::arg("password") = "")
      .def("create", [](Office& o) { return released([&] { return o.create(); }); })
      .def("workbooks", [](Office& o) { return released([&] { return o.workbooks(); }); })
      .def("quit", [](Office& o) { released([&] { o.quit(); }); })
      .def_property_readonly("running", &Office::running)
      .def_property_readonly("pid", &Office::pid);

  // As with Office, there is no constructor; workbooks come from an Office's `open`, `create` and
  // `workbooks`. The methods follow one pattern: arguments are converted under the GIL, and only
  // the engine call runs inside released().
  py::class_<Workbook, std::shared_ptr<Workbook>> wb(m, "Workbook", "One open workbook.");
  // `office` and `is_open` are bound directly and keep the GIL, unlike `name` and `full_path`,
  // which release it.
  wb.def_property_readonly("office", &Workbook::office)
      .def_property_readonly("is_open", &Workbook::is_open)
      .def_property_readonly("name", [](Workbook& w) { return released([&] { return w.name(); }); })
      .def_property_readonly("full_path", [](Workbook& w) { return released([&] { return w.full_path(); }); })
      .def("save", [](Workbook& w) { released([&] { w.save(); }); })
      .def("save_as", [](Workbook& w, const std::string& p) { released([&] { w.save_as(p); }); }, py::arg("path"))
      .def("close", [](Workbook& w) { released([&] { w.close(); }); })
      .def("activate", [](Workbook& w) { released([&] { w.activate(); }); })
      .def("sheet_names", [](Workbook& w) { return released([&] { return w.sheet_names(); }); })
      .def("active_sheet", [](Workbook& w) { return released([&] { return w.active_sheet(); }); })
      .def("select_sheet", [](Workbook& w, const std::string& s) { released([&] { w.select_sheet(s); }); })
      .def("add_sheet", [](Workbook& w, std::optional<std::string> name, const std::string& anchor, bool before) {
             // A `name` of None arrives as an empty optional, which is not the same as an empty
             // text.
             return released([&] { return w.add_sheet(name, anchor, before); });
           }, py::arg("name"), py::arg("anchor"), py::arg("before"))
      .def("delete_sheet", [](Workbook& w, const std::string& s) { released([&] { w.delete_sheet(s); }); })
      .def("rename_sheet", [](Workbook& w, const std::string& s, const std::string& n) {
             released([&] { w.rename_sheet(s, n); });
           })
      .def("copy_sheet", [](Workbook& w, const std::string& s, bool before) {
             return released([&] { return w.copy_sheet(s, before); });
           })
      .def("used_last_cell", [](Workbook& w, const std::string& s) { return released([&] { return w.used_last_cell(s); }); })
      .def("read", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, py::object numbers,
                      py::object dates, py::object empty) {
             // The whole rectangle is fetched in one engine call without the GIL; the Python
             // objects are built afterwards with it held.
             sheet::Block block = released([&] { return w.read(s, rect_of(r1, c1, r2, c2)); });
             ReadOptions o{numbers, dates, empty};
             // A list made with a length starts with unset slots, so the loops have to fill each
             // index before the list is returned.
             py::list rows(block.size());
             for (std::size_t r = 0; r < block.size(); ++r) {
               py::list row(block[r].size());
               for (std::size_t c = 0; c < block[r].size(); ++c) row[c] = to_python(block[r][c], o);
               rows[r] = row;
             }
             return rows;
           }, py::arg("sheet"), py::arg("r1"), py::arg("c1"), py::arg("r2"), py::arg("c2"),
           py::arg("numbers") = py::none(), py::arg("dates") = py::none(), py::arg("empty") = py::none())
      .def("write", [](Workbook& w, const std::string& s, int row, int column, py::handle rows, bool transpose) {
             // The whole value is converted before the engine is called, so a member whose str()
             // raises stops the write with no cell changed.
             sheet::Block block = to_block(rows, transpose);
             released([&] { w.write(s, row, column, block); });
           }, py::arg("sheet"), py::arg("row"), py::arg("column"), py::arg("value"),
           py::arg("transpose") = false, "Writes a value, a flat list or a list of rows from the cell on.")
      .def("formula", [](Workbook& w, const std::string& s, int r, int c) { return released([&] { return w.formula(s, r, c); }); })
      .def("set_formula", [](Workbook& w, const std::string& s, int r, int c, const std::string& f) {
             released([&] { w.set_formula(s, r, c, f); });
           })
      .def("display_text", [](Workbook& w, const std::string& s, int r, int c) {
             return released([&] { return w.display_text(s, r, c); });
           })
      .def("display_block", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2) {
             return released([&] { return w.display_block(s, rect_of(r1, c1, r2, c2)); });
           })
      .def("add_hyperlink", [](Workbook& w, const std::string& s, int r, int c, const std::string& url,
                               const std::string& text, const std::string& tip) {
             released([&] { w.add_hyperlink(s, r, c, url, text, tip); });
           })
      .def("insert_cells", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, const std::string& mode) {
             // Text other than "rows", "columns" and "right" means Down, so a misspelt mode is not
             // reported here.
             auto m = mode == "rows" ? sheet::InsertMode::Rows : mode == "columns" ? sheet::InsertMode::Columns
                      : mode == "right" ? sheet::InsertMode::Right : sheet::InsertMode::Down;
             released([&] { w.insert_cells(s, rect_of(r1, c1, r2, c2), m); });
           })
      .def("delete_cells", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, const std::string& mode) {
             // Deleting shares the enum for inserting, where Right stands for a shift along the
             // row; that is why "left" maps to it. Here "right" is not a known word and falls
             // through to Down, like other text.
             auto m = mode == "rows" ? sheet::InsertMode::Rows : mode == "columns" ? sheet::InsertMode::Columns
                      : mode == "left" ? sheet::InsertMode::Right : sheet::InsertMode::Down;
             released([&] { w.delete_cells(s, rect_of(r1, c1, r2, c2), m); });
           })
      .def("merge", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, bool across) {
             released([&] { w.merge(s, rect_of(r1, c1, r2, c2), across); });
           })
      .def("unmerge", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2) {
             released([&] { w.unmerge(s, rect_of(r1, c1, r2, c2)); });
           })
      .def("clear", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, bool contents_only) {
             released([&] { w.clear(s, rect_of(r1, c1, r2, c2), contents_only); });
           })
      .def("select", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2) {
             released([&] { w.select(s, rect_of(r1, c1, r2, c2)); });
           })
      .def("find_all", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, const std::string& what,
                          bool whole, bool match_case) {
             return released([&] { return w.find_all(s, rect_of(r1, c1, r2, c2), what, whole, match_case); });
           })
      .def("fill", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, int t1, int u1, int t2, int u2) {
             // Two rectangles, each with its own four numbers: t1 and t2 are rows, u1 and u2
             // columns.
             released([&] { w.fill(s, rect_of(r1, c1, r2, c2), rect_of(t1, u1, t2, u2)); });
           })
      .def("set_column_width", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2,
                                  std::optional<double> points) {
             // None is passed on as an empty optional, a case apart from a width of 0.
             // set_row_height does the same.
             released([&] { w.set_column_width(s, rect_of(r1, c1, r2, c2), points); });
           })
      .def("set_row_height", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2,
                                std::optional<double> points) {
             released([&] { w.set_row_height(s, rect_of(r1, c1, r2, c2), points); });
           })
      .def("column_width", [](Workbook& w, const std::string& s, int c) { return released([&] { return w.column_width(s, c); }); })
      .def("row_height", [](Workbook& w, const std::string& s, int r) { return released([&] { return w.row_height(s, r); }); })
      .def("fill_color", [](Workbook& w, const std::string& s, int r, int c) { return released([&] { return w.fill_color(s, r, c); }); })
      .def("set_fill_color", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, std::optional<int> rgb) {
             // The colour may be None here, while set_font_color requires a number.
             released([&] { w.set_fill_color(s, rect_of(r1, c1, r2, c2), rgb); });
           })
      .def("font_color", [](Workbook& w, const std::string& s, int r, int c) { return released([&] { return w.font_color(s, r, c); }); })
      .def("set_font_color", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, int rgb) {
             released([&] { w.set_font_color(s, rect_of(r1, c1, r2, c2), rgb); });
           })
      .def("font_size", [](Workbook& w, const std::string& s, int r, int c) { return released([&] { return w.font_size(s, r, c); }); })
      .def("font_bold", [](Workbook& w, const std::string& s, int r, int c) { return released([&] { return w.font_bold(s, r, c); }); })
      .def("set_font_size", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, double points) {
             released([&] { w.set_font_size(s, rect_of(r1, c1, r2, c2), points); });
           })
      .def("set_font_bold", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2, bool bold) {
             released([&] { w.set_font_bold(s, rect_of(r1, c1, r2, c2), bold); });
           })
      .def("set_alignment", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2,
                               const std::string& h, const std::string& v) {
             // Both alignments are texts told apart by position only: `h` comes before `v`.
             released([&] { w.set_alignment(s, rect_of(r1, c1, r2, c2), h, v); });
           })
      .def("alignment", [](Workbook& w, const std::string& s, int r, int c) { return released([&] { return w.alignment(s, r, c); }); })
      .def("number_format", [](Workbook& w, const std::string& s, int r, int c) {
             return released([&] { return w.number_format(s, r, c); });
           })
      .def("set_number_format", [](Workbook& w, const std::string& s, int r1, int c1, int r2, int c2,
                                   const std::string& code) {
             released([&] { w.set_number_format(s, rect_of(r1, c1, r2, c2), code); });
           })
      .def("pictures", [](Workbook& w, const std::string& s) {
             // The engine's list is complete before the GIL comes back; only then are the tuples
             // made, as (name, left, top, width, height).
             auto pics = released([&] { return w.pictures(s); });
             py::list out;
             for (const auto& p : pics) out.append(py::make_tuple(p.name, p.left, p.top, p.width, p.height));
             return out;
           })
      .def("add_picture", [](Workbook& w, const std::string& s, const std::string& file, double left, double top,
                             double width, double height, const std::string& name) {
             return released([&] { return w.add_picture(s, file, left, top, width, height, name); });
           })
      .def("delete_picture", [](Workbook& w, const std::string& s, const std::string& name) {
             released([&] { w.delete_picture(s, name); });
           })
      .def("run_macro", [](Workbook& w, const std::string& name, py::list args) {
             std::vector<CellValue> in;
             // Arguments follow the same rules as written cells, so a whole number reaches the
             // macro as a double and None as an empty value.
             for (py::handle a : args) in.push_back(to_cell(a));
             CellValue result = released([&] { return w.run_macro(name, in); });
             // No converters are given, so the defaults hold: a result of 3 comes back as 3.0, a
             // date as a datetime and an empty result as None.
             return to_python(result, ReadOptions{py::none(), py::none(), py::none()});
           })
      .def("pivot_table_count", [](Workbook& w, const std::string& s) {
             return released([&] { return w.pivot_table_count(s); });
           })
      .def("refresh_pivot_table", [](Workbook& w, const std::string& s, int position) {
             released([&] { w.refresh_pivot_table(s, position); });
           });
}

}  // namespace qv::bindings
