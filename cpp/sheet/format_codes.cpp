/*
 * Builds the commands' number-format codes from their arguments and finds the same codes again
 * when the office hands one back. command_format_code picks a fixed row or fills a template.
 * catalogue runs it for each decimal count from 0 to 30 and files the results under
 * format_display_key, so building and recognising rest on the same tables. The first call of
 * command_code_for fills that map; later calls share it.
 */
#include "sheet/format_codes.hpp"

#include <string_view>
#include <unordered_map>

#include "core/errors.hpp"
#include "sheet/format_spelling.hpp"

namespace qv::sheet {
namespace {

struct FixedCode {
  std::string_view kind, choice, code;
};
constexpr FixedCode kFixedCodes[] = {
    {"general", "", "G/通用格式"},
    {"text", "", "@"},
    {"date", "y/m/d/h:m", "yyyy/m/d h:mm;@"},
    {"date", "ymdCN", "[$-F800]dddd, mmmm dd, yyyy"},
    {"date", "y/m/d", "yyyy/m/d"},
    {"time", "h:m:s", "h:mm:ss;@"},
    {"time", "h:m", "h:mm;@"},
    {"time", "hmsCN", "h时mm分ss秒;@"},
    {"time", "hmCN", "h时mm分;@"},
    {"chinese", "B", "[DBNum2][$-804]G/通用格式"},
    {"chinese", "b", "[DBNum1][$-804]G/通用格式"},
};

// "%s" stands for the digit part.
struct CurrencyTemplate {
  std::string_view symbol, text;
};
constexpr CurrencyTemplate kCurrency[] = {
    {"", "#,##%s"},
    {"CHN", "￥#,##%s;￥-#,##%s"},
    {"USA", "$#,##%s;-$#,##%s"},
    {"USA2", "\"US$\"#,##%s;-\"US$\"#,##%s"},
};

// "zero" stands for the digit part, "ask" for one question mark per decimal.
constexpr CurrencyTemplate kAccounting[] = {
    {"", "_ * #,##zero_ ;_ * -#,##zero_ ;_ * \"-\"ask_ ;_ @_ "},
    {"CHN", "_ ¥* #,##zero_ ;_ ¥* -#,##zero_ ;_ ¥* \"-\"ask_ ;_ @_ "},
    {"USA", "_-$* #,##zero_ ;_-$* -#,##zero ;_-$* \"-\"ask_ ;_-@_ "},
    {"USA2", "_-\"US$\"* #,##zero_ ;_-\"US$\"* -#,##zero ;_-\"US$\"* \"-\"ask_ ;_-@_ "},
};

// Bounds both the argument check and the catalogue's loop, so that a decimal count accepted for
// writing is also recognised on reading.
constexpr int kMaxDecimals = 30;

// The search resumes after the inserted text, so a replacement is not scanned again. `from` must
// not be empty, or find would go on matching without end.
std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// No decimals give "0" without a point; two give "0.00".
std::string digits(int decimals) { return decimals == 0 ? "0" : "0." + std::string(decimals, '0'); }

// The array reference fixes the size at four rows: a table of another length does not compile
// here.
std::string template_for(const CurrencyTemplate (&table)[4], const std::string& symbol) {
  for (const auto& row : table)
    if (row.symbol == symbol) return std::string(row.text);
  throw core::InvalidArgument("not a currency symbol: \"" + symbol + "\"");
}

// Every code a command writes, by its display key in its own language and,
// for the codes that name none, in any language.
const std::unordered_map<std::string, std::string>& catalogue() {
  static const std::unordered_map<std::string, std::string> codes = [] {
    std::unordered_map<std::string, std::string> all;
    // emplace keeps the first code when two share a display key, so the order of the adds matters.
    auto add = [&](const std::string& code) { all.emplace(format_display_key(code, ""), code); };
    for (const auto& fixed : kFixedCodes) add(std::string(fixed.code));
    for (int n = 0; n <= kMaxDecimals; ++n) {
      for (bool separator : {false, true}) add(command_format_code("number", "", n, separator));
      add(command_format_code("percentage", "", n, false));
      for (const auto& row : kCurrency) add(command_format_code("currency", std::string(row.symbol), n, false));
      for (const auto& row : kAccounting) add(command_format_code("accounting", std::string(row.symbol), n, false));
    }
    return all;
  }();
  return codes;
}

}  // namespace

std::string command_format_code(const std::string& kind, const std::string& choice, int decimals, bool separator) {
  // Checked before the kind, so a date or text format also throws on a count it would not use.
  if (decimals < 0 || decimals > kMaxDecimals)
    throw core::InvalidArgument("decimal places must lie between 0 and 30, not " + std::to_string(decimals));
  // Two decimals with the separator give "#,##0.00_ ", where "_ " leaves the width of a space.
  if (kind == "number") return (separator ? "#,##" : "") + digits(decimals) + "_ ";
  if (kind == "percentage") return digits(decimals) + "%";
  if (kind == "currency") return replace_all(template_for(kCurrency, choice), "%s", digits(decimals));
  if (kind == "accounting")
    return replace_all(replace_all(template_for(kAccounting, choice), "zero", digits(decimals)), "ask",
                       std::string(decimals, '?'));
  for (const auto& fixed : kFixedCodes)
    if (fixed.kind == kind && fixed.choice == choice) return std::string(fixed.code);
  throw core::InvalidArgument("no number format \"" + kind + "\" with \"" + choice + "\"");
}

std::optional<std::string> command_code_for(const std::string& office_code, const std::string& language) {
  const auto& codes = catalogue();
  // The office's language comes first, for codes that carry a tag: "[DBNum1]常规" in zh-CN has the
  // key of "[DBNum1][$-804]G/通用格式". Untagged codes are filed without a language, so "0.00%" misses
  // in the first pass and matches in the second.
  for (const std::string& in : {language, std::string()}) {
    auto found = codes.find(format_display_key(office_code, in));
    if (found != codes.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace qv::sheet
