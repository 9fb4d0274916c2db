#pragma once
// The number in a text that a person would type into a number field. A field
// that shows its number with a unit ("12 pt", "0.00″", "100%") takes the
// number followed by that unit as well, as it does from the keyboard.
#include <optional>
#include <string_view>

namespace qv::desktop::elements {

// The number that a field showing `shown` takes for `typed`: a number alone,
// or one followed by the unit that the field shows after its own number
// (what follows its last digit; ASCII letters in any case), with spaces
// around either let through. nullopt for anything else: words, or a unit
// that the field does not show. A field that shows its number with a decimal
// comma ("12,00 pt") takes one written so as well ("14,5 pt").
std::optional<double> number_for_field(std::string_view typed, std::string_view shown);

}  // namespace qv::desktop::elements
