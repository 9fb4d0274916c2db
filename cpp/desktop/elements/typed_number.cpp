#include "desktop/elements/typed_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"

namespace qv::desktop::elements {

namespace {

// The spaces that may stand between a number and its unit: plain ones, and
// the no-break ones (U+00A0, U+202F) of formatted numbers.
constexpr std::string_view kSpaces[] = {" ", "\t", "\xC2\xA0", "\xE2\x80\xAF"};
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kMarks = ".,";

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

// What the field is asked for once, where the typed text needs it.
class FieldLook {
 public:
  explicit FieldLook(const std::function<FieldShows()>& shows) : shows_(shows) {}
  const FieldShows& operator()() {
    if (!seen_) seen_ = shows_();
    return *seen_;
  }

 private:
  const std::function<FieldShows()>& shows_;
  std::optional<FieldShows> seen_;
};

[[noreturn]] void refuse(std::string_view typed, const std::string& why = {}) {
  throw core::InvalidArgument("the element takes a number, not \"" + std::string(typed) + "\"" +
                              (why.empty() ? "" : ": " + why));
}

// What a field that shows `shown` puts after its number.
std::string_view shown_unit(std::string_view shown) {
  const std::size_t last_digit = shown.find_last_of(kDigits);
  if (last_digit == std::string_view::npos) return {};
  return trim_spaces(shown.substr(last_digit + 1));
}

// The number and what follows it in `t`, read with a "." between the whole
// number and its fraction and nothing between its thousands.
std::optional<double> read_number(std::string_view t, FieldLook& field) {
  double number = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
  // from_chars reads "inf" and "nan" too, which no field shows or takes.
  if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  const std::string_view unit = trim_spaces(t.substr(static_cast<std::size_t>(end - t.data())));
  if (unit.empty()) return number;
  const std::string_view field_unit = shown_unit(field().text);
  if (field_unit.empty() || !core::ascii_case_equal(unit, field_unit)) return std::nullopt;
  return number;
}

char other_mark(char mark) { return mark == '.' ? ',' : '.'; }

std::string quoted(char mark) { return std::string("\"") + mark + "\""; }

std::string parts_thousands_words(char mark) {
  return "it parts thousands with " + quoted(mark) + " before each three digits";
}

// The marks that a field writes its number with, 0 where what it shows does
// not tell: the one before its fraction and the one between its thousands.
struct Marks {
  char decimal = 0;
  char group = 0;
};

Marks field_marks(const FieldShows& shows) {
  // The field's number: the digits and marks that end at its last digit.
  const std::size_t last_digit = shows.text.find_last_of(kDigits);
  if (last_digit == std::string::npos) return {};
  const std::size_t before = shows.text.find_last_not_of("0123456789.,", last_digit);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  const std::string_view run = std::string_view(shows.text).substr(start, last_digit + 1 - start);
  const std::size_t last = run.find_last_of(kMarks);
  if (last == std::string_view::npos || last == 0) return {};
  const char mark = run[last];
  const bool repeated = run.find(mark) != last;
  if (run.find(other_mark(mark)) != std::string_view::npos) {
    return repeated ? Marks{} : Marks{mark, other_mark(mark)};
  }
  if (repeated) return {0, mark};
  if (run.size() - last != 4) return {mark, 0};
  // "1,234": a thousand and more, or three places of a fraction. The number
  // that the field holds, written so, tells which.
  if (!shows.number) return {};
  std::string whole(run);
  whole.erase(last, 1);
  std::string fraction(run);
  fraction[last] = '.';
  double as_whole = 0;
  double as_fraction = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), as_whole);
  std::from_chars(fraction.data(), fraction.data() + fraction.size(), as_fraction);
  const double held = std::fabs(*shows.number);
  const bool thousands = std::fabs(as_whole - held) <= 0.5;
  const bool places = std::fabs(as_fraction - held) <= 0.0005 * (1 + 1e-9);
  if (thousands == places) return {};
  return thousands ? Marks{0, mark} : Marks{mark, 0};
}

// How a typed mark reads in a field that writes its number with `marks`:
// as the field shows it. A field that shows only one of the two reads the
// other as the other: a "," parts thousands where "." marks a fraction, a
// "," marks a fraction where "." parts thousands. But a "." where a ","
// marks a fraction may do either: some toolkits take it for a decimal point
// whatever their locale, others for a group separator. A "." alone marks a
// fraction, as every field that shows no mark takes it.
bool marks_fraction(char mark, Marks marks) {
  if (marks.decimal != 0) return mark == marks.decimal;
  if (marks.group != 0) return mark != marks.group;
  return mark == '.';
}

bool parts_thousands(char mark, Marks marks) {
  if (marks.group != 0) return mark == marks.group;
  return marks.decimal == '.' && mark == ',';
}

// Whether `whole` ("12,345,678") parts its thousands by `group` as numbers
// are written: one to three digits, then groups of three.
bool grouped_by_thousands(std::string_view whole, char group) {
  std::size_t end = std::min(whole.find(group), whole.size());
  if (end < 1 || end > 3) return false;
  while (end < whole.size()) {
    const std::size_t next = std::min(whole.find(group, end + 1), whole.size());
    if (next - end != 4) return false;
    end = next;
  }
  return true;
}

// `run`, the digits and marks of `typed`, with a "." before its fraction and
// nothing between its thousands, as the field reads its marks.
std::string plain_run(std::string_view typed, std::string_view run, FieldLook& field) {
  const std::size_t last = run.find_last_of(kMarks);
  if (last == std::string_view::npos) return std::string(run);
  const char mark = run[last];
  const bool once = run.find(mark) == last;
  const bool both = run.find(other_mark(mark)) != std::string_view::npos;
  const Marks marks = field_marks(field());
  // "2,500": two thousand five hundred, or two and a half.
  const bool may_part = once && last >= 1 && last <= 3 && run.size() - last == 4 && run[0] != '0';
  char decimal = 0;
  char group = 0;
  if (both || !once) {
    // A mark that comes more than once, or beside the other, parts
    // thousands; then the last one, once, marks the fraction.
    if (both && !once) refuse(typed);
    group = both ? other_mark(mark) : mark;
    decimal = both ? mark : 0;
    if (decimal != 0 && !marks_fraction(decimal, marks)) {
      refuse(typed, parts_thousands(decimal, marks) ? parts_thousands_words(decimal) : "");
    }
    if (group == marks.decimal) refuse(typed, "it marks a fraction with " + quoted(group));
  } else if (may_part ? mark == marks.decimal || (mark == '.' && field().text.empty())
                      : marks_fraction(mark, marks)) {
    // Nobody types into a field that shows no text (a slider): a number
    // given it is written as numbers are in code, "." before the fraction.
    decimal = mark;
  } else if (parts_thousands(mark, marks)) {
    group = mark;
  } else if (may_part || mark == '.') {
    // A person typing it gets thousands from one such field and a fraction
    // from another ("18.5" where "12,00" shows: eighteen and a half, or one
    // hundred and eighty-five).
    refuse(typed, "its text \"" + field().text + "\" does not tell whether " + quoted(mark) +
                      " parts thousands or marks a fraction");
  } else {
    refuse(typed);
  }
  const std::size_t fraction = decimal == 0 ? run.size() : run.rfind(decimal);
  if (group != 0 && !grouped_by_thousands(run.substr(0, fraction), group)) {
    refuse(typed, parts_thousands_words(group));
  }
  std::string plain;
  for (char c : run) {
    if (c == group) continue;
    plain.push_back(c == decimal ? '.' : c);
  }
  return plain;
}

}  // namespace

double number_for_field(std::string_view typed, const std::function<FieldShows()>& shows) {
  FieldLook field(shows);
  const std::string_view t = trim_spaces(typed);
  const std::size_t start = t.starts_with('-') ? 1 : 0;
  const std::size_t end = std::min(t.find_first_not_of("0123456789.,", start), t.size());
  const std::string run = plain_run(typed, t.substr(start, end - start), field);
  const std::string plain = std::string(t.substr(0, start)) + run + std::string(t.substr(end));
  const std::optional<double> number = read_number(plain, field);
  if (!number) refuse(typed);
  return *number;
}

}  // namespace qv::desktop::elements
