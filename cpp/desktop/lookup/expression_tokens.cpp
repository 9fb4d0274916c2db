/*
 * Turns the text of an expression into a list of tokens, each with the column where it starts, in
 * one pass from left to right. The lexer skips spaces, picks a rule from the next character, and
 * lets that rule move the shared position past what it took; numbers and strings are converted to
 * their values on the way. The first thing that fits no rule raises InvalidArgument with its
 * column, so a caller gets the whole list or none of it.
 */
#include "desktop/lookup/expression_tokens.hpp"

#include <locale.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

#include "core/errors.hpp"

namespace qv::desktop::lookup {

namespace {

// Takes a byte offset; column_at turns it into the character column that the message shows.
[[noreturn]] void fail(const std::string& text, std::size_t offset, const std::string& what) {
  throw core::InvalidArgument(what + " at column " + std::to_string(column_at(text, offset)));
}

// Plain ASCII ranges, so the process locale cannot change what counts as a name; a non-ASCII
// letter outside a string is refused as an unexpected character.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The 99 for a non-digit lies above every base used here, so a single "less than base" test
// rejects both foreign characters and digits too large for the base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A character as an error text shows it: printable ASCII quoted, anything
// else (control bytes, the lead byte of a non-ASCII character) as a code.
std::string describe_char(const std::string& text, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  if (c < 0x80) {
    static const char* hex = "0123456789abcdef";
    return std::string("'\\x") + hex[c >> 4] + hex[c & 15] + "'";
  }
  // Continuation bytes are taken along with the lead byte, so that a well-formed character is
  // quoted whole and the message stays valid UTF-8.
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
  return "'" + text.substr(at, end - at) + "'";
}

// Expects a code point that lex_hex_escape has already checked for range and surrogates. For
// 0x20ac the third branch gives the bytes e2 82 ac.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// The process locale may use a decimal comma (a script can set it); number
// literals never do.
double parse_c_double(const std::string& digits) {
  struct LocaleFree {
    void operator()(locale_t l) const { freelocale(l); }
  };
  // Built on the first call and shared by all later ones. strtod_l gets no end pointer because
  // lex_number has already checked the form of the digits.
  static const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree> c_locale(
      newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr)));
  // Out-of-range values come back as infinity or zero, as the host language
  // reads such literals.
  return strtod_l(digits.c_str(), nullptr, c_locale.get());
}

class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  // The closing token gets only its column and keeps the kind of a fresh ExpressionToken. It is
  // pushed even for an empty or blank text, so the list is never empty.
  std::vector<ExpressionToken> run() {
    std::vector<ExpressionToken> tokens;
    for (;;) {
      while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
      ExpressionToken token;
      token.column = column_at(text_, pos_);
      if (pos_ >= text_.size()) {
        tokens.push_back(token);
        return tokens;
      }
      lex_one(token);
      tokens.push_back(std::move(token));
    }
  }

 private:
  // Past the end this gives '\0', which a text may also contain; where the difference matters,
  // callers ask at_end as well.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool at_end(std::size_t ahead = 0) const { return pos_ + ahead >= text_.size(); }

  void lex_one(ExpressionToken& token) {
    const char c = peek();
    const std::size_t start = pos_;
    auto single = [&](TokenKind kind) {
      token.kind = kind;
      ++pos_;
    };
    switch (c) {
      case '(': return single(TokenKind::LeftParen);
      case ')': return single(TokenKind::RightParen);
      case '[': return single(TokenKind::LeftBracket);
      case ']': return single(TokenKind::RightBracket);
      case ',': return single(TokenKind::Comma);
      case '=': return single(TokenKind::Equals);
      case '-': return single(TokenKind::Minus);
      // A dot directly before a digit starts a number: ".5" is one Float, while "a.b" gives Name,
      // Dot, Name.
      case '.':
        if (!at_end(1) && peek(1) >= '0' && peek(1) <= '9') return lex_number(token);
        return single(TokenKind::Dot);
      case '"':
      case '\'': return lex_string(token, false);
      default: break;
    }
    if (c >= '0' && c <= '9') return lex_number(token);
    if (is_name_start(c)) {
      while (!at_end() && is_name_char(peek())) ++pos_;
      std::string name = text_.substr(start, pos_ - start);
      // Only a quote that touches the name makes it a prefix: r"x" is a raw string, r "x" a name
      // and then a string. Other short prefixes such as b or rb are refused, but a longer name
      // before a quote stays a name.
      if (!at_end() && (peek() == '"' || peek() == '\'')) {
        if (name == "r" || name == "R") return lex_string(token, true);
        if (name.size() <= 2 && name.find_first_not_of("bBuUfFrR") == std::string::npos)
          fail(text_, start, "string prefix '" + name + "' is not allowed");
      }
      token.kind = TokenKind::Name;
      token.text = std::move(name);
      return;
    }
    fail(text_, start, "unexpected character " + describe_char(text_, start));
  }

  // Digits of one base with single underscores between them; at least one.
  // Appends the digits (without underscores) to `out`.
  void lex_digits(int base, bool underscore_first, std::string& out, const char* kind) {
    bool any = false;
    for (;;) {
      std::size_t at = pos_;
      if (peek() == '_' && (any || underscore_first)) ++pos_;
      if (!at_end() && digit_value(peek()) < base) {
        out += peek();
        ++pos_;
        any = true;
        continue;
      }
      // A position that moved without a digit means an underscore was left dangling. "1_000" gives
      // 1000, while "1__0" and "1_" fail here, as does "0x" with no digit at all.
      if (pos_ != at || !any) fail(text_, pos_, std::string("invalid ") + kind + " literal");
      return;
    }
  }

  // A sign is never part of the number: "-5" comes out as Minus and the magnitude 5, which is why
  // integers are unsigned here.
  void lex_number(ExpressionToken& token) {
    const std::size_t start = pos_;
    std::string digits;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'o' || peek(1) == 'O' ||
                          peek(1) == 'b' || peek(1) == 'B')) {
      const char p = static_cast<char>(peek(1) | 0x20);
      const int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      const char* kind = p == 'x' ? "hexadecimal" : p == 'o' ? "octal" : "binary";
      pos_ += 2;
      lex_digits(base, true, digits, kind);
      // lex_digits stops quietly at a digit too large for its base, so "0b12" arrives here with
      // the 2 unread and is refused by name.
      if (!at_end() && is_name_char(peek()))
        fail(text_, pos_,
             std::string("invalid digit ") + describe_char(text_, pos_) + " in " + kind +
                 " literal");
      token.kind = TokenKind::Integer;
      token.magnitude = accumulate(digits, base, start);
      return;
    }
    bool is_float = false;
    if (peek() != '.') lex_digits(10, false, digits, "decimal");
    const std::string whole = digits;
    if (peek() == '.') {
      is_float = true;
      digits += '.';
      ++pos_;
      // The fraction may be empty, so "5." is a Float. An underscore right after the dot is not
      // taken and fails in the name-character test below.
      if (!at_end() && peek() >= '0' && peek() <= '9') lex_digits(10, false, digits, "decimal");
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      digits += 'e';
      ++pos_;
      if (peek() == '+' || peek() == '-') {
        digits += peek();
        ++pos_;
      }
      lex_digits(10, false, digits, "decimal");
    }
    // Keeps a number from running into a name: "12pt" is an error, not 12 followed by pt.
    if (!at_end() && is_name_char(peek())) fail(text_, pos_, "invalid decimal literal");
    if (is_float) {
      token.kind = TokenKind::Float;
      token.real = parse_c_double(digits);
      return;
    }
    // Refuses "007" but lets "0" and "00" through. Floats have returned by now, so "01.5" is
    // accepted.
    if (whole.size() > 1 && whole[0] == '0' && whole.find_first_not_of('0') != std::string::npos)
      fail(text_, start, "leading zeros in decimal integer literals are not permitted");
    token.kind = TokenKind::Integer;
    token.magnitude = accumulate(whole, 10, start);
  }

  std::uint64_t accumulate(const std::string& digits, int base, std::size_t start) const {
    std::uint64_t value = 0;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char d : digits) {
      const auto v = static_cast<std::uint64_t>(digit_value(d));
      // Tested before multiplying, since unsigned overflow would wrap unnoticed. In base 10,
      // 18446744073709551615 just passes; with a last digit of 6 the limit drops to
      // 1844674407370955160, below the value so far, and the literal is refused.
      if (value > (max - v) / static_cast<std::uint64_t>(base))
        fail(text_, start, "integer literal out of range");
      value = value * static_cast<std::uint64_t>(base) + v;
    }
    return value;
  }

  // Reads exactly `count` digits, at most eight, so cp cannot overflow its 32 bits. Errors point
  // at the backslash through escape_at, not at the digit that failed.
  std::uint32_t lex_hex_escape(std::size_t escape_at, int count, char letter) {
    std::uint32_t cp = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end() || digit_value(peek()) >= 16)
        fail(text_, escape_at, std::string("truncated \\") + letter + " escape");
      cp = cp * 16 + static_cast<std::uint32_t>(digit_value(peek()));
      ++pos_;
    }
    if (cp > 0x10ffff) fail(text_, escape_at, std::string("\\") + letter + " escape out of range");
    if (cp >= 0xd800 && cp <= 0xdfff)
      fail(text_, escape_at, std::string("\\") + letter + " escape names a surrogate");
    return cp;
  }

  void lex_string(ExpressionToken& token, bool raw) {
    // For a raw string the position is already past the r, so one step back makes errors point at
    // the prefix.
    const std::size_t start = raw ? pos_ - 1 : pos_;
    const char quote = peek();
    ++pos_;
    std::string value;
    for (;;) {
      // Checked before each character, so an unescaped line break ends the search for the closing
      // quote, and the error names where the string began.
      if (at_end() || peek() == '\n' || peek() == '\r') fail(text_, start, "unterminated string");
      const char c = peek();
      if (c == quote) {
        ++pos_;
        break;
      }
      if (c != '\\') {
        value += c;
        ++pos_;
        continue;
      }
      const std::size_t escape_at = pos_;
      ++pos_;
      if (at_end()) fail(text_, start, "unterminated string");
      const char e = peek();
      if (raw) {
        // A raw string keeps the backslash, yet a quote after it still does
        // not end the string.
        value += '\\';
        value += e;
        ++pos_;
        continue;
      }
      ++pos_;
      switch (e) {
        case '\\': value += '\\'; break;
        case '\'': value += '\''; break;
        case '"': value += '"'; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        // The two digits name a code point, not a byte: \xe9 appends the two bytes c3 a9.
        case 'x': append_utf8(value, lex_hex_escape(escape_at, 2, 'x')); break;
        case 'u': append_utf8(value, lex_hex_escape(escape_at, 4, 'u')); break;
        case 'U': append_utf8(value, lex_hex_escape(escape_at, 8, 'U')); break;
        // Unknown escapes are errors rather than kept as written. The position is already past the
        // escaped character, hence the pos_ - 1 below.
        default:
          if (e > 0x20 && e < 0x7f)
            fail(text_, escape_at, "unknown escape '\\" + std::string(1, e) + "'");
          fail(text_, escape_at,
               "unknown escape: backslash before " + describe_char(text_, pos_ - 1));
      }
    }
    token.kind = TokenKind::String;
    token.text = std::move(value);
  }

  // A reference, not a copy: the text must outlive the lexer, as it does in tokenize_expression,
  // where the lexer is a temporary.
  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

// Counts from 1 in code points by skipping UTF-8 continuation bytes: in "é=" the "=" at byte
// offset 2 is column 2. An offset past the end gives the column just after the last character.
int column_at(const std::string& text, std::size_t offset) {
  int column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) ++column;
  return column;
}

// Wording for error messages. Only a name is quoted with its text; strings and numbers are
// described by kind alone.
std::string describe_token(const ExpressionToken& token) {
  switch (token.kind) {
    case TokenKind::Name: return "name '" + token.text + "'";
    case TokenKind::String: return "a string";
    case TokenKind::Integer: return "an integer";
    case TokenKind::Float: return "a float";
    case TokenKind::LeftParen: return "'('";
    case TokenKind::RightParen: return "')'";
    case TokenKind::LeftBracket: return "'['";
    case TokenKind::RightBracket: return "']'";
    case TokenKind::Comma: return "','";
    case TokenKind::Dot: return "'.'";
    case TokenKind::Equals: return "'='";
    case TokenKind::Minus: return "'-'";
    case TokenKind::End: return "end of text";
  }
  return "a token";
}

std::vector<ExpressionToken> tokenize_expression(const std::string& text) {
  return Lexer(text).run();
}

}  // namespace qv::desktop::lookup
