/*
 * Checks address texts character by character and converts column letters to numbers and back. The
 * range check rests on the one-cell check and that on the row check, so a row starting with 0
 * fails in all three. The checks set no upper limit: a text can pass and still name a cell beyond
 * the end of a sheet.
 */
#include "sheet/cell_address.hpp"

#include <limits>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"

namespace qv::sheet {

using core::ascii_upper;
using core::is_ascii_digit;
using core::is_ascii_letter;

bool is_row_text(std::string_view text) {
  if (text.empty() || text[0] < '1' || text[0] > '9') return false;
  for (char c : text)
    if (!is_ascii_digit(c)) return false;
  return true;
}

bool is_column_text(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_letter(c)) return false;
  return true;
}

bool is_one_cell_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_ascii_letter(text[i])) ++i;
  return i > 0 && is_row_text(text.substr(i));
}

bool is_two_cell_text(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // A second colon falls into the right half, where the one-cell check refuses it.
  return is_one_cell_text(text.substr(0, colon)) && is_one_cell_text(text.substr(colon + 1));
}

std::int64_t column_number(std::string_view letters) {
  std::int64_t n = 0;
  for (char c : letters) {
    if (!is_ascii_letter(c)) throw core::InvalidArgument("not column letters: " + std::string(letters));
    std::int64_t digit = ascii_upper(c) - 'A' + 1;
    // Tested before the multiplication, because signed overflow is undefined: n * 26 + digit fits
    // exactly when n is at most (max - digit) / 26.
    if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 26)
      throw core::InvalidArgument("column letters too long: " + std::string(letters));
    n = n * 26 + digit;
  }
  return n;
}

std::string column_letters(std::int64_t number) {
  if (number < 1) throw core::InvalidArgument("columns count from 1");
  std::string out;
  while (number > 0) {
    // There is no zero digit, so each step shifts 1..26 to 0..25. For 28: 27 % 26 gives "B", 27 /
    // 26 leaves 1, which gives "A", so "AB".
    --number;
    out.insert(out.begin(), static_cast<char>('A' + number % 26));
    number /= 26;
  }
  return out;
}

std::vector<std::string> cell_runs(std::string_view text) {
  std::vector<std::string> runs;
  std::string current;
  int kind = 0;  // 1 digits, 2 letters
  for (char raw : text) {
    char c = ascii_upper(raw);
    int k = is_ascii_digit(c) ? 1 : is_ascii_letter(c) ? 2 : 0;
    // A change of kind closes the run; separators are kind 0 and add nothing. "$a1:B22" gives "A",
    // "1", "B", "22".
    if (k != kind && !current.empty()) {
      runs.push_back(current);
      current.clear();
    }
    kind = k;
    if (k) current += c;
  }
  if (!current.empty()) runs.push_back(current);
  return runs;
}

}  // namespace qv::sheet
