// Texts that a person types into number fields, against what the fields show.
#include "desktop/elements/typed_number.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::desktop::elements {
namespace {

TEST(TypedNumber, TakesTheNumberWithTheUnitTheFieldShows) {
  struct Case {
    std::string typed;
    std::string shown;
    std::optional<double> number;
  };
  const std::vector<Case> cases{
      {"14", "12", 14},
      {" 14 ", "12", 14},
      {"-2.5", "0.0 pt", -2.5},
      {"14 pt", "12 pt", 14},
      {"14pt", "12 pt", 14},
      {"14 PT", "12 pt", 14},
      {"14\xC2\xA0pt", "12 pt", 14},
      {"14 pt", "12\xC2\xA0pt", 14},
      {"0.5\xE2\x80\xB3", "0.00\xE2\x80\xB3", 0.5},
      {"80%", "100%", 80},
      {"80 %", "100%", 80},
      // A decimal comma, where the field writes its own number with one.
      {"14,5 pt", "12,00 pt", 14.5},
      {"14,5", "12,00\xC2\xA0pt", 14.5},
      {"-0,25", "1,5", -0.25},
      {"1,5", "1.234,50", 1.5},
      {"14.5 pt", "12,00 pt", 14.5},
      // ... and not where it writes a point, none, or parts thousands so.
      {"14,5 pt", "12.00 pt", std::nullopt},
      {"14,5", "12 pt", std::nullopt},
      {"14,5", "", std::nullopt},
      {"1,5", "1,234,567", std::nullopt},
      {"1,5", "1.234.567,5", 1.5},
      {"1,000,5", "12,00", std::nullopt},
      {"1.000,5", "12,00", std::nullopt},
      {"14,5 cm", "12,00 pt", std::nullopt},
      // A unit that the field does not show, or shows none.
      {"14 cm", "12 pt", std::nullopt},
      {"14 pt", "12", std::nullopt},
      {"14 pt", "", std::nullopt},
      {"14 p", "12 pt", std::nullopt},
      {"14 pt pt", "12 pt", std::nullopt},
      // Words, and a unit without its number.
      {"fourteen", "12 pt", std::nullopt},
      {"pt", "12 pt", std::nullopt},
      {"pt 14", "12 pt", std::nullopt},
      {"", "12 pt", std::nullopt},
      // What a reader of numbers takes and no field does.
      {"inf", "12", std::nullopt},
      {"-infinity pt", "12 pt", std::nullopt},
      {"nan", "12", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\" into a field showing \"" + c.shown + "\"");
    EXPECT_EQ(number_for_field(c.typed, c.shown), c.number);
  }
}

}  // namespace
}  // namespace qv::desktop::elements
