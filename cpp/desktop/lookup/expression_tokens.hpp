#pragma once
// The tokens of a target expression. Numbers and strings follow the host
// language's literal forms closely enough that a script author's habits work,
// but only the forms target_expression.hpp lists are accepted.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::desktop::lookup {

enum class TokenKind {
  Name,
  String,
  Integer,
  Float,
  LeftParen,
  RightParen,
  LeftBracket,
  RightBracket,
  Comma,
  Dot,
  Equals,
  Minus,
  End,
};

struct ExpressionToken {
  TokenKind kind = TokenKind::End;
  int column = 1;               // 1-based, in characters
  std::string text;             // Name: the name; String: the decoded value
  std::uint64_t magnitude = 0;  // Integer: the value, sign applied by the parser
  double real = 0.0;            // Float
};

// Raises core::InvalidArgument naming the fault and its column. The last
// token is always End.
std::vector<ExpressionToken> tokenize_expression(const std::string& text);

// The 1-based character column of a byte offset into UTF-8 text.
int column_at(const std::string& text, std::size_t offset);

// How a token reads in an error text: "name 'Foo'", "')'", "end of text".
std::string describe_token(const ExpressionToken& token);

}  // namespace qv::desktop::lookup
