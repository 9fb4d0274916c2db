/*
 * Converts between calendar dates and serial day numbers by way of a day count from 1970-01-01.
 * The null date's own count is the offset, so any null date works, and only its year, month and
 * day are read.
 */
#include "sheet/cell_value.hpp"

#include <algorithm>
#include <cmath>

namespace qv::sheet {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long days_from_civil(long y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  y -= m <= 2;
  // Division truncates toward zero; the shift makes it round down, so year -1 falls in era -1.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void civil_from_days(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out first, so that dividing by 365 gives the year within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 counted from March are January and February, which belong to the next
  // calendar year; the line below adds it.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

CellRect CellRect::spanning(int r1, int c1, int r2, int c2) {
  return CellRect{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

double date_to_serial(const DateParts& date, const DateParts& null_date) {
  long days = days_from_civil(date.year, static_cast<unsigned>(date.month), static_cast<unsigned>(date.day)) -
              days_from_civil(null_date.year, static_cast<unsigned>(null_date.month),
                              static_cast<unsigned>(null_date.day));
  // With the null date 1899-12-30, noon on 1900-01-01 is 2.5.
  return static_cast<double>(days) + (date.hour * 3600.0 + date.minute * 60.0 + date.second) / 86400.0;
}

DateParts serial_to_date(double serial, const DateParts& null_date) {
  // Whole seconds: the office stores times as fractions of a day, which rarely
  // come back exact.
  long long total = std::llround(serial * 86400.0);
  // Rounds down, so the seconds are never negative. For -0.25, total is -21600, days is -1 and
  // seconds is 64800: 18:00 on the day before the null date.
  long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  long long seconds = total - days * 86400;
  DateParts out;
  long base = days_from_civil(null_date.year, static_cast<unsigned>(null_date.month),
                              static_cast<unsigned>(null_date.day));
  civil_from_days(base + static_cast<long>(days), out.year, out.month, out.day);
  out.hour = static_cast<int>(seconds / 3600);
  out.minute = static_cast<int>(seconds / 60 % 60);
  out.second = static_cast<int>(seconds % 60);
  // Midnight cannot be told from a date without a time.
  out.has_time = seconds != 0;
  return out;
}

}  // namespace qv::sheet
