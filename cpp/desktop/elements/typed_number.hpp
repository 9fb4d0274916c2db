#pragma once
// The number in a text that a person would type into a number field. A field
// that shows its number with a unit ("12 pt", "0.00″", "100%") takes the
// number followed by that unit as well, as it does from the keyboard; one
// that writes its number with a decimal comma or parts its thousands
// ("1,234.50", "1.234,50") takes its marks as it writes them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::desktop::elements {

// What a number field shows: its text, and the number it holds where known.
struct FieldShows {
  std::string text;
  std::optional<double> number;
};

// The number that a field takes for `typed`: a number alone, or one followed
// by the unit that the field shows after its own number (what follows its
// last digit; ASCII letters in any case), with spaces around either let
// through. Its "." and "," read as the field writes them: the last one
// between digits that comes once, where the field shows it, marks its
// fraction, and one that comes more than once, or before the other, parts
// thousands ("1,234" holding 1234 parts them). A field that shows one mark
// reads a "," as the other one, and a "." as a decimal point where it parts
// thousands with ","; a "." alone marks a fraction. Refused: a mark before
// three digits ("2,500") that the field does not show which, a "." where the
// field marks its fraction with "," and shows no thousands (toolkits read it
// either way), and a mark that parts thousands where no three digits follow.
// `shows` is asked at most once, and only where the typed text needs it.
// Raises core::InvalidArgument naming `typed` (and why, where the marks tell)
// for words, a unit that the field does not show, or marks so refused.
double number_for_field(std::string_view typed, const std::function<FieldShows()>& shows);

}  // namespace qv::desktop::elements
