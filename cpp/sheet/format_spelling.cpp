/*
 * Translates number-format codes between the commands' spelling and the office's, and reduces
 * either spelling to a key for comparison. Each of the three public functions walks the code once
 * from left to right, tracking quotes, escapes and brackets, so that a General keyword counts only
 * as a keyword outside quoted text. They share kLanguages for the language tags and General
 * keywords, and keep no state between calls.
 */
#include "sheet/format_spelling.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/ascii_case.hpp"

namespace qv::sheet {
namespace {

// The languages a code may name with a [$-LCID] tag that the commands use,
// with the office's keyword for General in each. Anything else is scanned
// as English.
struct Language {
  unsigned lcid;
  const char* name;
  const char* general;
};
// English must stay first: office_format_code falls back to row 0, and command_spelling puts no
// tag in front for that row.
constexpr Language kLanguages[] = {
    {0x409, "en-US", "General"},
    {0x804, "zh-CN", "常规"},
};
constexpr const char* kCommandGeneral = "G/通用格式";

// A stray continuation byte counts as one, so a scan still moves forward on malformed text.
std::size_t utf8_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

bool starts_with_at(const std::string& text, std::size_t at, const std::string& word, bool ignore_case) {
  // `at` must not lie past the end of the text, or the unsigned subtraction wraps around.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char a = text[at + i], b = word[i];
    // Case is ignored for ASCII bytes only; the bytes of "常规" must match exactly.
    if (ignore_case && static_cast<unsigned char>(a) < 0x80) {
      a = core::ascii_upper(a);
      b = core::ascii_upper(b);
    }
    if (a != b) return false;
  }
  return true;
}

// The language a bracket such as "[$-804]" names; null for any other
// bracket (colours, conditions, currencies, numeral systems, the system's
// long date [$-F800]).
const Language* language_tag(const std::string& bracket) {
  if (bracket.size() < 5 || bracket.compare(0, 3, "[$-") != 0 || bracket.back() != ']') return nullptr;
  // "[$-804]" leaves "804", read as hexadecimal and found in the zh-CN row. "[$-F800]" parses as
  // well but has no row, so it ends as null.
  std::string hex = bracket.substr(3, bracket.size() - 4);
  char* end = nullptr;
  unsigned long lcid = std::strtoul(hex.c_str(), &end, 16);
  if (hex.empty() || *end != '\0') return nullptr;
  for (const auto& language : kLanguages)
    if (language.lcid == lcid) return &language;
  return nullptr;
}

// Where the bracket starting at `at` ends (one past its "]").
std::size_t bracket_end(const std::string& code, std::size_t at) {
  auto close = code.find(']', at);
  // An unclosed bracket runs to the end of the code, which also ends the caller's scan.
  return close == std::string::npos ? code.size() : close + 1;
}

// The language a code names with its first language tag; null for none.
const Language* named_language(const std::string& code) {
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Skips the byte after the backslash, so an escaped quote or bracket opens nothing. Further
    // bytes of a longer UTF-8 character cannot be mistaken for these ASCII marks.
    if (code[i] == '\\' && !quoted) {
      ++i;
    } else if (code[i] == '"') {
      quoted = !quoted;
    } else if (code[i] == '[' && !quoted) {
      std::size_t end = bracket_end(code, i);
      if (const Language* language = language_tag(code.substr(i, end - i))) return language;
      i = end - 1;
    }
  }
  return nullptr;
}

}  // namespace

OfficeFormat office_format_code(const std::string& code) {
  const Language* named = named_language(code);
  const Language& language = named ? *named : kLanguages[0];
  const std::string general = kCommandGeneral;
  std::string out;
  bool quoted = false, bracket = false, literal = false;  // literal: inside a quote we opened
  auto close_literal = [&] {
    if (literal) out += '"';
    literal = false;
  };
  for (std::size_t i = 0; i < code.size();) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    // Must come before the non-ASCII branch, which would put the Chinese part of the keyword in
    // quotes. "[DBNum1][$-804]G/通用格式" becomes "[DBNum1][$-804]常规".
    if (!quoted && !bracket && code.compare(i, general.size(), general) == 0) {
      close_literal();
      out += language.general;
      i += general.size();
      continue;
    }
    // A run of such characters shares one pair of quotes, closed by whatever follows: "h时mm分;@"
    // becomes h"时"mm"分";@.
    if (c >= 0x80 && !quoted && !bracket) {
      std::size_t len = utf8_length(c);
      if (!literal) out += '"';
      literal = true;
      out.append(code, i, len);
      i += len;
      continue;
    }
    close_literal();
    if (c == '\\' && !quoted && i + 1 < code.size()) {  // an escaped character stays as it is
      // Takes the whole character: quoting its bytes separately would tear it from its backslash.
      std::size_t len = 1 + utf8_length(static_cast<unsigned char>(code[i + 1]));
      out.append(code, i, len);
      i += len;
      continue;
    }
    if (c == '"' && !bracket) quoted = !quoted;
    if (c == '[' && !quoted) bracket = true;
    if (c == ']' && !quoted) bracket = false;
    out += static_cast<char>(c);
    ++i;
  }
  // A code may end in a literal run, whose quote is still open here.
  close_literal();
  return {out, language.name, named != nullptr};
}

std::string command_spelling(const std::string& office_code, const std::string& language) {
  const Language* named = nullptr;
  for (const auto& l : kLanguages)
    if (language == l.name) named = &l;
  // For a language outside the table the General keyword is not known, so the code goes back
  // unchanged.
  if (!named) return office_code;
  const std::string general = named->general;
  std::string out;
  bool quoted = false, tagged = false;
  for (std::size_t i = 0; i < office_code.size();) {
    char c = office_code[i];
    if (!quoted && c == '[') {
      std::size_t end = bracket_end(office_code, i);
      tagged = tagged || language_tag(office_code.substr(i, end - i));
      out.append(office_code, i, end - i);
      i = end;
    } else if (!quoted && c == '\\' && i + 1 < office_code.size()) {
      std::size_t len = 1 + utf8_length(static_cast<unsigned char>(office_code[i + 1]));
      out.append(office_code, i, len);
      i += len;
    } else if (!quoted && starts_with_at(office_code, i, general, true)) {
      out += kCommandGeneral;
      i += general.size();
    } else {
      if (c == '"') quoted = !quoted;
      out += c;
      ++i;
    }
  }
  // "常规" in zh-CN becomes "[$-804]G/通用格式"; without the tag, office_format_code would fall back to
  // English and write "General". A code that already names a language gets no second tag.
  if (tagged || named == &kLanguages[0]) return out;
  // Eight hexadecimal digits at most, four characters around them and the closing null need 13
  // bytes.
  char tag[16];
  std::snprintf(tag, sizeof tag, "[$-%X]", named->lcid);
  return tag + out;
}

std::string format_display_key(const std::string& code, const std::string& language) {
  std::string name = language, body;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size();) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (!quoted && c == '\\' && i + 1 < code.size()) {  // an escaped character is a literal like any other
      std::size_t len = utf8_length(static_cast<unsigned char>(code[i + 1]));
      // The second condition guards against a character cut short by the end of the code.
      for (std::size_t k = 1; k <= len && i + k < code.size(); ++k)
        body += core::ascii_upper(code[i + k]);
      i += 1 + len;
      continue;
    }
    if (!quoted && c == '[') {
      std::size_t end = bracket_end(code, i);
      std::string bracket = code.substr(i, end - i);
      if (const Language* tagged = language_tag(bracket)) {
        // With several tags the last one stands, whereas named_language takes the first.
        name = tagged->name;
      } else {
        // Other brackets affect the display, so they stay in the key: "[DBNum1]" as "[DBNUM1]".
        body += core::ascii_upper(bracket);
      }
      i = end;
      continue;
    }
    if (!quoted) {
      std::size_t matched = 0;
      if (starts_with_at(code, i, kCommandGeneral, true)) matched = std::string(kCommandGeneral).size();
      for (const auto& l : kLanguages)
        if (!matched && starts_with_at(code, i, l.general, true)) matched = std::string(l.general).size();
      if (matched) {
        // A control byte marks the keyword, so that quoted text "General", kept as GENERAL, does
        // not compare equal to it.
        body += '\x01';
        i += matched;
        continue;
      }
    }
    body += core::ascii_upper(static_cast<char>(c));
    ++i;
  }
  // With no language given, h"时"mm"分";@ and "h时mm分;@" both end as "|H时MM分;@".
  return name + "|" + body;
}

}  // namespace qv::sheet
