#include "desktop/elements/typed_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "core/ascii_case.hpp"

namespace qv::desktop::elements {

namespace {

// The spaces that may stand between a number and its unit: plain ones, and
// the no-break ones (U+00A0, U+202F) of formatted numbers.
constexpr std::string_view kSpaces[] = {" ", "\t", "\xC2\xA0", "\xE2\x80\xAF"};

std::string_view trim_spaces(std::string_view s) {
  bool trimmed = true;
  while (trimmed) {
    trimmed = false;
    for (std::string_view space : kSpaces) {
      if (s.starts_with(space)) {
        s.remove_prefix(space.size());
        trimmed = true;
      }
      if (s.ends_with(space)) {
        s.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return s;
}

// What a field that shows `shown` puts after its number.
std::string_view shown_unit(std::string_view shown) {
  const std::size_t last_digit = shown.find_last_of("0123456789");
  if (last_digit == std::string_view::npos) return {};
  return trim_spaces(shown.substr(last_digit + 1));
}

// The mark between the whole number and its fraction in the number that a
// field shows ("12,00 pt": a comma), when it shows one: the last "." or ","
// between two digits. A mark that comes more than once parts thousands
// ("1.234.567"), and no fraction shows.
char shown_decimal_mark(std::string_view shown) {
  const std::size_t last_digit = shown.find_last_of("0123456789");
  if (last_digit == std::string_view::npos) return 0;
  const std::size_t before = shown.find_last_not_of("0123456789.,", last_digit);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  const std::string_view number = shown.substr(start, last_digit + 1 - start);
  const std::size_t mark = number.find_last_of(".,");
  if (mark == std::string_view::npos || mark == 0 || !core::is_ascii_digit(number[mark - 1])) return 0;
  if (std::count(number.begin(), number.end(), number[mark]) > 1) return 0;
  return number[mark];
}

// The number and what follows it in `t`, read with a "." between the whole
// number and its fraction.
std::optional<double> read_number(std::string_view t, std::string_view shown) {
  double number = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
  // from_chars reads "inf" and "nan" too, which no field shows or takes.
  if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  const std::string_view unit = trim_spaces(t.substr(static_cast<std::size_t>(end - t.data())));
  if (unit.empty()) return number;
  const std::string_view field_unit = shown_unit(shown);
  if (field_unit.empty() || !core::ascii_case_equal(unit, field_unit)) return std::nullopt;
  return number;
}

}  // namespace

std::optional<double> number_for_field(std::string_view typed, std::string_view shown) {
  const std::string_view t = trim_spaces(typed);
  if (std::optional<double> number = read_number(t, shown)) return number;
  // A field that writes its fraction after a comma ("12,00 pt", as German
  // has it) takes the comma from the keyboard as well: one, and no point.
  if (shown_decimal_mark(shown) != ',' || std::count(t.begin(), t.end(), ',') != 1 ||
      t.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string pointed(t);
  pointed[pointed.find(',')] = '.';
  return read_number(pointed, shown);
}

}  // namespace qv::desktop::elements
