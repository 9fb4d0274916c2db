/*
 * Checks the pure conversions that the sheet code builds on, with no office running: cell and
 * range texts, column letters and numbers, serial dates, cell rectangles, and file names with
 * their filters and URLs. Most tests walk a table of inputs and expected results. Where a
 * conversion has an inverse, the result is fed back through it, so that the two directions cannot
 * drift apart. Bad column input has to throw rather than give a wrong number.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "sheet/cell_address.hpp"
#include "sheet/cell_value.hpp"
#include "sheet/file_urls.hpp"

namespace qv::sheet {
namespace {

// Letters may have either case and the corners of a range any order, but a row has no leading
// zero, and "$" or a trailing space is refused. Both functions judge each text, so a range must
// not pass for a cell.
TEST(CellAddress, TextForms) {
  struct Case {
    const char* text;
    bool one, two;
  } cases[] = {
      {"A1", true, false},      {"b12", true, false},   {"XFD1048576", true, false}, {"A0", false, false},
      {"A01", false, false},    {"1A", false, false},   {"A", false, false},         {"", false, false},
      {"A1:B2", false, true},   {"b2:a1", false, true}, {"A1:", false, false},       {"A1:B2:C3", false, false},
      {"A1 ", false, false},    {"$A$1", false, false}, {"Ä1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_one_cell_text(c.text), c.one) << c.text;
    EXPECT_EQ(is_two_cell_text(c.text), c.two) << c.text;
  }
}

TEST(CellAddress, ListItems) {
  EXPECT_TRUE(is_row_text("12"));
  EXPECT_FALSE(is_row_text("012"));
  EXPECT_FALSE(is_row_text("0"));
  EXPECT_FALSE(is_row_text("A"));
  EXPECT_TRUE(is_column_text("b"));
  EXPECT_TRUE(is_column_text("AA"));
  EXPECT_FALSE(is_column_text("2"));
  EXPECT_FALSE(is_column_text(""));
}

TEST(CellAddress, ColumnNumbersBothWays) {
  struct Case {
    const char* letters;
    std::int64_t number;
  } cases[] = {{"A", 1}, {"z", 26}, {"AA", 27}, {"AZ", 52}, {"BA", 53}, {"ZZ", 702}, {"AAA", 703}, {"XFD", 16384}};
  // Letters count in base 26 with digits from 1 to 26 and no zero: XFD is 24 * 676 + 6 * 26 + 4 =
  // 16384.
  for (const auto& c : cases) {
    EXPECT_EQ(column_number(c.letters), c.number) << c.letters;
    std::string upper = c.letters;
    // The cast matters because std::toupper is undefined for negative values other than EOF.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(column_letters(c.number), upper);
  }
  // Empty text gives 0, which is no column: the way back refuses it.
  EXPECT_EQ(column_number(""), 0);
  EXPECT_THROW(column_letters(0), core::InvalidArgument);
  EXPECT_THROW(column_number(std::string(40, 'Z')), core::InvalidArgument);
  EXPECT_EQ(column_number("CRPXNLSKVLJFHG"), 9223372036854775807);  // the largest there is
  // One letter further is one past the 64-bit range, and must throw instead of wrapping round.
  EXPECT_THROW(column_number("CRPXNLSKVLJFHH"), core::InvalidArgument);
}

TEST(CellAddress, ColumnNumbersRefuseWhatIsNoLetter) {
  // Characters outside the letters once counted below zero and overflowed.
  for (const char* text : {"00000000000000", "A1", "1", "$A", "[", "`", "Ä", "A:B", " A"})
    EXPECT_THROW(column_number(text), core::InvalidArgument) << text;
  EXPECT_THROW(column_number(std::string(14, '\x7f')), core::InvalidArgument);
}

TEST(CellAddress, Runs) {
  // Runs of letters and digits are split apart and put in upper case, while ":" and "$" merely
  // separate.
  EXPECT_EQ(cell_runs("b12:c3"), (std::vector<std::string>{"B", "12", "C", "3"}));
  EXPECT_EQ(cell_runs("$AA$10"), (std::vector<std::string>{"AA", "10"}));
  EXPECT_TRUE(cell_runs("::").empty());
}

TEST(CellValue, SerialDatesRoundTrip) {
  DateParts origin;  // 1899-12-30, the office's default
  struct Case {
    DateParts date;
    double serial;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, true}, 0},
      {{1900, 3, 1, 0, 0, 0, true}, 61},
      {{2024, 3, 5, 14, 7, 9, true}, 45356 + (14 * 3600 + 7 * 60 + 9) / 86400.0},
      {{1899, 12, 29, 12, 0, 0, true}, -0.5},
  };
  // Whole days count from the origin and the time is a fraction of a day: 1 March 1900 is 2 + 31 +
  // 28 = 61 days on, and noon on the day before the origin is -0.5.
  for (const auto& c : cases) {
    EXPECT_NEAR(date_to_serial(c.date, origin), c.serial, 1e-9);
    DateParts back = serial_to_date(c.serial, origin);
    EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
              std::tie(c.date.year, c.date.month, c.date.day, c.date.hour, c.date.minute, c.date.second));
  }
  // A time a hair short of midnight rounds to the next day, not to 24:00.
  DateParts next = serial_to_date(1 - 1e-9, origin);
  EXPECT_EQ(std::tie(next.day, next.hour), std::make_tuple(31, 0));
}

TEST(CellValue, RectanglesAreNormalised) {
  // The arguments are row, column, row, column. Both ends count, so rows 2 to 5 make 4.
  CellRect r = CellRect::spanning(5, 4, 2, 1);
  EXPECT_EQ(std::tie(r.first_row, r.first_column, r.last_row, r.last_column), std::make_tuple(2, 1, 5, 4));
  EXPECT_EQ(r.rows(), 4);
  EXPECT_EQ(r.columns(), 4);
}

TEST(FileUrls, FormatsKeepTheirOwnFilter) {
  EXPECT_EQ(save_filter_for("/x/a.XLSX"), "Calc MS Excel 2007 XML");
  EXPECT_EQ(save_filter_for("a.xls"), "MS Excel 97");
  EXPECT_EQ(save_filter_for("a.ods"), "calc8");
  EXPECT_EQ(save_filter_for("a.csv"), "Text - txt - csv (StarCalc)");
  EXPECT_EQ(csv_filter_for("a.CSV"), "Text - txt - csv (StarCalc)");
  EXPECT_EQ(csv_filter_for("a.xlsx"), "");
  // An unescaped "#" would start the URL's fragment and cut the file name short.
  EXPECT_EQ(path_to_url("/tmp/a b#.xlsx"), "file:///tmp/a%20b%23.xlsx");
  EXPECT_EQ(url_to_path("file:///tmp/a%20b%23.xlsx"), "/tmp/a b#.xlsx");
  EXPECT_EQ(url_to_path(""), "");
}

}  // namespace
}  // namespace qv::sheet
