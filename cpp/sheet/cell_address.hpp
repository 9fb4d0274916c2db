#pragma once
// The cell-address grammar: "A1" and "A1:B2" texts, row digits and column
// letters of list addresses, column letters as numbers, and the runs of
// letters and digits in an address text. ASCII letters in either case.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sheet {

bool is_one_cell_text(std::string_view text);   // letters, then digits not starting with 0
bool is_two_cell_text(std::string_view text);   // two of them joined by one colon
bool is_row_text(std::string_view text);        // digits not starting with 0
bool is_column_text(std::string_view text);     // letters only, at least one
// Bijective base 26 (A=1, Z=26, AA=27) of ASCII letters in either case; ""
// is 0. core::InvalidArgument for any other character or past the 64-bit range.
std::int64_t column_number(std::string_view letters);
// The column letters of a number (1 -> "A"); core::InvalidArgument below 1.
std::string column_letters(std::int64_t number);
// Upper-cased runs of digits and of letters, in order; everything else separates.
std::vector<std::string> cell_runs(std::string_view text);

}  // namespace qv::sheet
