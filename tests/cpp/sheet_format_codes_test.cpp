/*
 * Checks the translation of number format codes between the form that the commands use and the
 * form that the office stores, in both directions. A command's code is built from its arguments,
 * respelled for the office together with the language to read it in, and recognised again when the
 * office hands back its own spelling. Because one format has many spellings, comparisons go
 * through a display key rather than the raw text.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "sheet/format_codes.hpp"
#include "sheet/format_spelling.hpp"

namespace qv::sheet {
namespace {

// Bare characters such as "时" come out quoted, while those already quoted or escaped stay as they
// are. "[$-F800]" is kept in the code but names no language, so it does not count as a tag.
TEST(FormatSpelling, CommandCodesInTheOfficesForm) {
  struct Case {
    const char* code;
    const char* office;
    const char* language;
    bool tagged;  // the code names its language: the document's own is not used
  } cases[] = {
      {"0.00_ ", "0.00_ ", "en-US", false},
      {"G/通用格式", "General", "en-US", false},
      // The export rescans in the code's language, where only "常规" is General.
      {"[DBNum2][$-804]G/通用格式", "[DBNum2][$-804]常规", "zh-CN", true},
      {"[DBNum1][$-804]G/通用格式", "[DBNum1][$-804]常规", "zh-CN", true},
      {"[$-409]yyyy/m/d", "[$-409]yyyy/m/d", "en-US", true},
      {"[$-F800]dddd, mmmm dd, yyyy", "[$-F800]dddd, mmmm dd, yyyy", "en-US", false},
      {"h时mm分ss秒;@", "h\"时\"mm\"分\"ss\"秒\";@", "en-US", false},
      {"yyyy\"年\"m\"月\"", "yyyy\"年\"m\"月\"", "en-US", false},
      {"￥#,##0.00;￥-#,##0.00", "\"￥\"#,##0.00;\"￥\"-#,##0.00", "en-US", false},
      {"_ ¥* #,##0_ ", "_ \"¥\"* #,##0_ ", "en-US", false},
      {"\\时0", "\\时0", "en-US", false},
      {"\"[$-804]\"0", "\"[$-804]\"0", "en-US", false},  // quoted, it is text, not a language
  };
  for (const auto& c : cases) {
    OfficeFormat office = office_format_code(c.code);
    EXPECT_EQ(office.code, c.office) << c.code;
    EXPECT_EQ(office.language, c.language) << c.code;
    EXPECT_EQ(office.tagged, c.tagged) << c.code;
  }
}

// The key ignores letter case and the way literal text is quoted or escaped, and treats a language
// tag as equal to the same language given as an argument. Different numerals, decimals or an F800
// prefix must keep two keys apart.
TEST(FormatSpelling, SpellingsOfOneFormatShareTheirDisplayKey) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"h时mm分;@", "H\\时MM\\分;@", true},
      {"h时mm分;@", "H\"时\"MM\"分\";@", true},
      {"_ * \"-\"??_ ", "_ * -??_ ", true},
      {"[$-F800]dddd, mmmm dd, yyyy", "[$-F800]DDDD\", \"MMMM DD\", \"YYYY", true},
      {"[$-409]yyyy/m/d", "YYYY/M/D", true},
      {"G/通用格式", "General", true},
      {"[DBNum1][$-804]G/通用格式", "[DBNum1][$-804]常规", true},
      {"[DBNum1][$-804]G/通用格式", "[DBNum2][$-804]常规", false},
      {"[DBNum1][$-804]G/通用格式", "[DBNum1]General", false},  // English numerals stay digits
      {"[$-F800]dddd", "dddd", false},
      {"0.00", "0.000", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_display_key(c.a, "en-US") == format_display_key(c.b, "en-US"), c.same) << c.a << " / " << c.b;
}

// The language moves into the code as a leading tag where the format depends on it, and is not
// added twice. Only the bare General keyword is translated: "\General" and the quoted "General"
// are literal text and stay.
TEST(FormatSpelling, OtherOfficeCodesWriteBackAsTheyRead) {
  struct Case {
    const char* office;
    const char* language;
    const char* code;
  } cases[] = {
      {"[DBNum1]常规;[RED]-0", "zh-CN", "[$-804][DBNum1]G/通用格式;[RED]-0"},
      {"AAAA", "zh-CN", "[$-804]AAAA"},
      {"[$-804]AAAA", "zh-CN", "[$-804]AAAA"},
      {"General;\\General;\"General\"", "en-US", "G/通用格式;\\General;\"General\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_spelling(c.office, c.language), c.code) << c.office;
    // what was read, written back, is the same format
    OfficeFormat again = office_format_code(c.code);
    // Each side is keyed in its own language: the code's from its tag, the office's from the
    // table. Comparing the raw texts would fail on mere spelling.
    EXPECT_EQ(format_display_key(again.code, again.language), format_display_key(c.office, c.language)) << c.office;
  }
  // a language without a row is left as the office spells it
  EXPECT_EQ(command_spelling("Standard", "de-DE"), "Standard");
}

// The kind picks the pattern, and the choice a variant or symbol within it. Currency and
// accounting group thousands even with the separator off; for a number the flag decides, so 0
// decimals with it on give "#,##0_ ".
TEST(FormatCodes, CommandsBuildTheirCodesFromTheirArguments) {
  struct Case {
    const char* kind;
    const char* choice;
    int decimals;
    bool separator;
    const char* code;
  } cases[] = {
      {"general", "", 0, false, "G/通用格式"},
      {"chinese", "b", 0, false, "[DBNum1][$-804]G/通用格式"},
      {"time", "hmsCN", 0, false, "h时mm分ss秒;@"},
      {"number", "", 2, false, "0.00_ "},
      {"number", "", 0, true, "#,##0_ "},
      {"percentage", "", 0, false, "0%"},
      {"currency", "CHN", 0, false, "￥#,##0;￥-#,##0"},
      {"currency", "", 2, false, "#,##0.00"},
      {"currency", "USA2", 1, false, "\"US$\"#,##0.0;-\"US$\"#,##0.0"},
      {"accounting", "CHN", 2, false, "_ ¥* #,##0.00_ ;_ ¥* -#,##0.00_ ;_ ¥* \"-\"??_ ;_ @_ "},
      {"accounting", "USA", 2, false, "_-$* #,##0.00_ ;_-$* -#,##0.00 ;_-$* \"-\"??_ ;_-@_ "},
      {"accounting", "", 0, false, "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(command_format_code(c.kind, c.choice, c.decimals, c.separator), c.code) << c.kind << " " << c.choice;
  // Thirty decimals are still accepted, and the 31 below are refused. An unknown choice throws
  // too, instead of falling back to a default.
  EXPECT_EQ(command_format_code("percentage", "", 30, false), "0." + std::string(30, '0') + "%");
  EXPECT_THROW(command_format_code("number", "", 31, false), core::InvalidArgument);
  EXPECT_THROW(command_format_code("currency", "EUR", 2, false), core::InvalidArgument);
  EXPECT_THROW(command_format_code("date", "Y/M/D", 0, false), core::InvalidArgument);
}

// The way back: what the office reports is matched to the exact text that a command would write,
// quotes and tag position included. "[DBNum1]General" in English finds no command, because the
// Chinese numerals need the Chinese language.
TEST(FormatCodes, OfficeSpellingsReadBackAsTheCommandsCodes) {
  struct Case {
    const char* office;
    const char* language;
    const char* code;  // null: no command writes it
  } cases[] = {
      {"H\\时MM\\分SS\\秒;@", "en-US", "h时mm分ss秒;@"},
      {"[$-F800]DDDD\", \"MMMM DD\", \"YYYY", "en-US", "[$-F800]dddd, mmmm dd, yyyy"},
      {"\\￥#,##0.00;\"￥-\"#,##0.00", "en-US", "￥#,##0.00;￥-#,##0.00"},
      {"_-\\$* #,##0.00_ ;_-\\$* -#,##0.00 ;_-\\$* -??_ ;_-@_ ", "en-US",
       "_-$* #,##0.00_ ;_-$* -#,##0.00 ;_-$* \"-\"??_ ;_-@_ "},
      {"[DBNum2]常规", "zh-CN", "[DBNum2][$-804]G/通用格式"},
      {"0.00_ ", "zh-CN", "0.00_ "},  // a code without language fits any
      {"[DBNum1]General", "en-US", nullptr},
      {"0.000000000000000000000000000000_ ", "en-US", "0.000000000000000000000000000000_ "},
      {"[RED]0.00", "en-US", nullptr},
  };
  for (const auto& c : cases) {
    auto code = command_code_for(c.office, c.language);
    // The null has to be sorted out first, since comparing a std::string with a null pointer is
    // undefined. The "(none)" stands in for a missing result, so that a failure prints readable
    // text.
    if (c.code)
      EXPECT_EQ(code.value_or("(none)"), c.code) << c.office;
    else
      EXPECT_FALSE(code) << c.office;
  }
}

}  // namespace
}  // namespace qv::sheet
