#include "desktop/elements/typed_number.hpp"

#include <charconv>
#include <cmath>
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

}  // namespace

std::optional<double> number_for_field(std::string_view typed, std::string_view shown) {
  const std::string_view t = trim_spaces(typed);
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

}  // namespace qv::desktop::elements
