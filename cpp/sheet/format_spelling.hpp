#pragma once
// One number-format code in the office's spelling and back. The office
// reads "G/通用格式" as an era followed by text, and its .xlsx export
// rescans a code in the code's own language, where only that language's
// keyword for General is one ("常规" for [$-804]; "General" there turns
// into garbage). Letters outside ASCII are quoted so that the office shows
// them as they stand, as the other applications do.
#include <string>

namespace qv::sheet {

struct OfficeFormat {
  std::string code;      // what the office's formatter is given
  std::string language;  // the language to scan it in: "en-US", "zh-CN"
  bool tagged = false;   // the code names that language itself ("[$-804]")
};

OfficeFormat office_format_code(const std::string& code);

// An office code in the commands' spelling where no command writes it:
// the language's General keyword as "G/通用格式" and the language, when it
// is not English, as its tag in front, so that writing it back gives the
// same format.
std::string command_spelling(const std::string& office_code, const std::string& language);

// A code reduced to what decides its display, so that two spellings of one
// format compare equal: quotes and escapes dropped, letters upper-cased,
// every keyword for General the same, the language tag taken out and put in
// front ("zh-CN|..."); `language` stands when the code names none.
std::string format_display_key(const std::string& code, const std::string& language);

}  // namespace qv::sheet
