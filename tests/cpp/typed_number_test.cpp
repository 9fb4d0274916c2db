// Texts that a person types into number fields, against what the fields show.
#include "desktop/elements/typed_number.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace qv::desktop::elements {
namespace {

TEST(TypedNumber, TakesTheNumberAsTheFieldShowsItsOwn) {
  struct Case {
    std::string typed;
    std::string shown;
    std::optional<double> held;
    std::optional<double> number;  // nullopt: refused
    std::string why;               // what the refusal says after the text refused
  };
  const std::vector<Case> cases{
      {"14", "12", 12, 14, ""},
      {" 14 ", "12", 12, 14, ""},
      {"-2.5", "0.0 pt", 0, -2.5, ""},
      {"73.0", "72", 72, 73, ""},
      {"14 pt", "12 pt", 12, 14, ""},
      {"14pt", "12 pt", 12, 14, ""},
      {"14 PT", "12 pt", 12, 14, ""},
      {"14\xC2\xA0pt", "12 pt", 12, 14, ""},
      {"14 pt", "12\xC2\xA0pt", 12, 14, ""},
      {"0.5\xE2\x80\xB3", "0.00\xE2\x80\xB3", 0, 0.5, ""},
      {"80%", "100%", 100, 80, ""},
      {"80 %", "100%", 100, 80, ""},
      // A decimal comma, where the field writes its own number with one.
      {"14,5 pt", "12,00 pt", 12, 14.5, ""},
      {"14,5", "12,00\xC2\xA0pt", 12, 14.5, ""},
      {"-0,25", "1,5", 1.5, -0.25, ""},
      {"1,5", "1.234,50", 1234.5, 1.5, ""},
      {"1,5", "1.234.567,5", 1234567.5, 1.5, ""},
      {"2,500", "12,00 pt", 12, 2.5, ""},
      // ... and not where it writes a point, none, or parts thousands so.
      {"14,5 pt", "12.00 pt", 12, std::nullopt, "it parts thousands with \",\""},
      {"14,5", "12 pt", 12, std::nullopt, ""},
      {"14,5", "", std::nullopt, std::nullopt, ""},
      {"1,5", "1,234,567", 1234567, std::nullopt, "it parts thousands with \",\""},
      {"1,000,5", "12,00", 12, std::nullopt, "it marks a fraction with \",\""},
      {"14,5 cm", "12,00 pt", 12, std::nullopt, ""},
      // Thousands parted as the field parts its own: its number tells "1,234"
      // from one and a fraction of three places.
      {"2,500", "1,234", 1234, 2500, ""},
      {"2.500", "1.234", 1234, 2500, ""},
      {"2,500", "1,234", 1.234, 2.5, ""},
      {"-2,500", "-1,234", -1234, -2500, ""},
      {"1,234,567", "1,234", 1234, 1234567, ""},
      {"2,500.5", "1,234.00", 1234, 2500.5, ""},
      {"2.500,5", "1.234,00", 1234, 2500.5, ""},
      {"2.500", "1,234.00", 1234, 2.5, ""},
      {"2,500", "12.00", 12, 2500, ""},
      {"1.000,5", "12,00", 12, 1000.5, ""},
      {"1.234.567", "12", 12, 1234567, ""},
      {"2,500", "1,234", std::nullopt, std::nullopt, "does not tell"},
      // Thousands parted so by no field.
      {"25,00", "1,234", 1234, std::nullopt, "it parts thousands with \",\" before each three digits"},
      {"2.500,5", "1,234", 1234, std::nullopt, "it parts thousands with \",\""},
      {"1,2.3,4", "12", 12, std::nullopt, ""},
      // A mark before three digits where the field's text shows no mark, or
      // not that one: refused, never read as either.
      {"2,500", "12", 12, std::nullopt,
       "its text \"12\" does not tell whether \",\" parts thousands or marks a fraction"},
      {"2.500", "12", 12, std::nullopt, "its text \"12\" does not tell whether \".\" parts thousands"},
      {"2.500", "1,234", 1234, std::nullopt, "does not tell whether \".\" parts thousands"},
      {"2,500", "1.234", 1234, std::nullopt, "does not tell whether \",\" parts thousands"},
      // A point where a comma marks the fraction and nothing parts thousands:
      // a decimal point to some toolkits, a group separator to others.
      {"2.500", "12,00 pt", 12, std::nullopt, "its text \"12,00 pt\" does not tell whether \".\" parts"},
      {"18.5 pt", "12,00 pt", 12, std::nullopt, "does not tell whether \".\" parts thousands"},
      {"0.500", "12", 12, 0.5, ""},
      // A field that shows no text (a slider) takes numbers as code writes them.
      {"2.500", "", 12, 2.5, ""},
      {"1.125", "", std::nullopt, 1.125, ""},
      {"2,500", "", 12, std::nullopt, ""},
      {"1234.567", "12", 12, 1234.567, ""},
      // A unit that the field does not show, or shows none.
      {"14 cm", "12 pt", 12, std::nullopt, ""},
      {"14 pt", "12", 12, std::nullopt, ""},
      {"14 pt", "", std::nullopt, std::nullopt, ""},
      {"14 p", "12 pt", 12, std::nullopt, ""},
      {"14 pt pt", "12 pt", 12, std::nullopt, ""},
      // Words, and a unit without its number.
      {"fourteen", "12 pt", 12, std::nullopt, ""},
      {"pt", "12 pt", 12, std::nullopt, ""},
      {"pt 14", "12 pt", 12, std::nullopt, ""},
      {"", "12 pt", 12, std::nullopt, ""},
      // What a reader of numbers takes and no field does.
      {"inf", "12", 12, std::nullopt, ""},
      {"-infinity pt", "12 pt", 12, std::nullopt, ""},
      {"nan", "12", 12, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\" into a field showing \"" + c.shown + "\"");
    const auto shows = [&] { return FieldShows{c.shown, c.held}; };
    if (c.number) {
      EXPECT_EQ(number_for_field(c.typed, shows), *c.number);
      continue;
    }
    try {
      number_for_field(c.typed, shows);
      ADD_FAILURE() << "taken";
    } catch (const core::InvalidArgument& refused) {
      const std::string said = refused.what();
      const std::string head = "the element takes a number, not \"" + c.typed + "\"";
      EXPECT_TRUE(said.starts_with(head)) << said;
      EXPECT_NE(said.find(c.why), std::string::npos) << said;
    }
  }
}

TEST(TypedNumber, LooksAtTheFieldOnlyForMarksOrAUnit) {
  struct Case {
    std::string typed;
    bool looks;
  };
  const std::vector<Case> cases{
      {"2500", false}, {"-7", false}, {"2.5", true}, {"2,500", true}, {"14 pt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int looks = 0;
    try {
      number_for_field(c.typed, [&] {
        ++looks;
        return FieldShows{"12.00 pt", 12};
      });
    } catch (const core::InvalidArgument&) {
    }
    EXPECT_EQ(looks, c.looks ? 1 : 0);
  }
}

}  // namespace
}  // namespace qv::desktop::elements
