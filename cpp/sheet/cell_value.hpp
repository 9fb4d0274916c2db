#pragma once
// One cell's content as the engine reads and writes it.
#include <string>
#include <vector>

namespace qv::sheet {

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  bool has_time = true;  // on writes: a date alone gets a date-only format
};

struct CellValue {
  enum class Kind { Empty, Number, Text, Boolean, Date };
  Kind kind = Kind::Empty;
  double number = 0;  // Number
  std::string text;   // Text; on writes a text that begins with "=" is a formula
  bool boolean = false;
  DateParts date;

  static CellValue of_number(double v) { CellValue c; c.kind = Kind::Number; c.number = v; return c; }
  static CellValue of_text(std::string v) { CellValue c; c.kind = Kind::Text; c.text = std::move(v); return c; }
  static CellValue of_bool(bool v) { CellValue c; c.kind = Kind::Boolean; c.boolean = v; return c; }
  static CellValue of_date(DateParts v) { CellValue c; c.kind = Kind::Date; c.date = v; return c; }
};

using Row = std::vector<CellValue>;
using Block = std::vector<Row>;

// A rectangle of cells, 1-based and inclusive; normalised so that first <= last.
struct CellRect {
  int first_row = 1, first_column = 1, last_row = 1, last_column = 1;
  static CellRect spanning(int r1, int c1, int r2, int c2);
  int rows() const { return last_row - first_row + 1; }
  int columns() const { return last_column - first_column + 1; }
};

// Serial day numbers (counted from the document's null date) and calendar dates.
double date_to_serial(const DateParts& date, const DateParts& null_date);
DateParts serial_to_date(double serial, const DateParts& null_date);

}  // namespace qv::sheet
