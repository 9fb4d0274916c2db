#pragma once
// The number-format codes the formatting commands write, in the commands'
// own spelling (the other spreadsheet applications' syntax, Chinese-locale
// codes included): one catalogue that builds a command's code from its
// arguments and recognises a code read back from the office.
#include <optional>
#include <string>

namespace qv::sheet {

// The code of one command: `kind` is "general", "text", "date", "time",
// "chinese", "number", "percentage", "currency" or "accounting"; `choice`
// the command's enumerated argument (date or time key, numeral case,
// currency symbol); `decimals` 0 to 30. Unknown arguments throw
// core::InvalidArgument.
std::string command_format_code(const std::string& kind, const std::string& choice, int decimals, bool separator);

// The command code that shows what `office_code` shows, where `language` is
// the office's language of the format ("zh-CN"); nothing when no command
// writes such a code.
std::optional<std::string> command_code_for(const std::string& office_code, const std::string& language);

}  // namespace qv::sheet
