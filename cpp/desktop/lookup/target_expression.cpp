/*
 * Turns the text of a target expression into a list of steps in one pass from left to right,
 * without backtracking. The text is first cut into tokens; a parser then reads one step after
 * another, separated by dots, and checks each name against the lists below as it meets it. A fault
 * in either phase raises core::InvalidArgument, so the caller gets the whole chain or nothing. The
 * parsing methods share one position in the token list and leave it just past what they have used.
 */
#include "desktop/lookup/target_expression.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>

#include "core/errors.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/lookup/expression_tokens.hpp"

namespace qv::desktop::lookup {

namespace {

// What the layer's module offers besides the control classes.
constexpr std::string_view kModuleNames[] = {
    "ControlFromHandle",    "GetRootControl", "GetFocusedControl",
    "GetForegroundControl", "Keys",           "PropertyId"};

// What a control offers besides the control classes (which, called on a
// control, search below it).
constexpr std::string_view kControlNames[] = {
    "GetParentControl",
    "GetFirstChildControl",
    "GetLastChildControl",
    "GetNextSiblingControl",
    "GetPreviousSiblingControl",
    "GetTopLevelControl",
    "GetChildren",
    "Name",
    "ClassName",
    "AutomationId",
    "ControlTypeName",
    "ProcessId",
    "NativeWindowHandle",
    "BoundingRectangle",
};

// Words the host language never takes as a keyword argument name.
constexpr std::string_view kReservedWords[] = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};

template <std::size_t N>
bool contains(const std::string_view (&names)[N], const std::string& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

class Parser {
 public:
  Parser(std::vector<ExpressionToken> tokens, bool anchored)
      : tokens_(std::move(tokens)), anchored_(anchored) {}

  std::vector<ExpressionStep> run() {
    if (peek().kind == TokenKind::End) throw core::InvalidArgument("empty target expression");
    std::vector<ExpressionStep> steps;
    for (;;) {
      // Only the first step of an unanchored text is checked against the module's names: in
      // GetRootControl().GetChildren() the second name is looked up among a control's.
      steps.push_back(step(steps.empty() && !anchored_));
      if (peek().kind == TokenKind::Dot) {
        // A dot demands a further step: text that ends in one reaches step() at End and fails
        // there with "expected a name".
        next();
        continue;
      }
      if (peek().kind != TokenKind::End) fail(peek(), "expected '.' or end of text");
      return steps;
    }
  }

 private:
  // Looking past the end gives the last token, End, so callers need no bounds check; this relies
  // on the list never being empty. References handed out stay valid after next(), because parsing
  // moves pos_ and leaves tokens_ unchanged.
  const ExpressionToken& peek(std::size_t ahead = 0) const {
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
  }
  const ExpressionToken& next() {
    const ExpressionToken& t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }

  [[noreturn]] static void fail(const ExpressionToken& at, const std::string& what) {
    throw core::InvalidArgument(what + ", found " + describe_token(at) + " at column " +
                                std::to_string(at.column));
  }
  [[noreturn]] static void refuse(const ExpressionToken& at, const std::string& what) {
    throw core::InvalidArgument(what + " at column " + std::to_string(at.column));
  }

  void expect(TokenKind kind, const char* what) {
    if (peek().kind != kind) fail(peek(), std::string("expected ") + what);
    next();
  }

  ExpressionStep step(bool of_module) {
    const ExpressionToken& name = peek();
    if (name.kind != TokenKind::Name) fail(name, "expected a name");
    check_step_name(name, of_module);
    next();
    ExpressionStep step;
    step.name = name.text;
    if (peek().kind == TokenKind::LeftParen) {
      next();
      step.call = true;
      arguments(step);
    }
    // Subscripts may follow a plain name as well as a call, and may repeat: GetChildren()[0][1]
    // gives {0, 1}. A minus is a token of its own, so [-1] is refused here.
    while (peek().kind == TokenKind::LeftBracket) {
      next();
      const ExpressionToken& index = peek();
      if (index.kind != TokenKind::Integer) fail(index, "expected an integer index");
      step.subscripts.push_back(signed_integer(index, false));
      next();
      expect(TokenKind::RightBracket, "']'");
    }
    return step;
  }

  static void check_step_name(const ExpressionToken& name, bool of_module) {
    if (name.text.starts_with('_'))
      refuse(name, "name '" + name.text + "' is not allowed (it begins with '_')");
    // Control classes pass in either position, which is why neither list repeats them.
    if (elements::is_control_type_name(name.text)) return;
    if (of_module ? contains(kModuleNames, name.text) : contains(kControlNames, name.text)) return;
    refuse(name, "name '" + name.text + "' is not offered by " +
                     (of_module ? "the module" : "a control"));
  }

  // After "(": arguments up to and including ")".
  void arguments(ExpressionStep& step) {
    if (peek().kind == TokenKind::RightParen) {
      next();
      return;
    }
    for (;;) {
      const ExpressionToken& first = peek();
      // A name by itself may be the value True, False or None, so the token after it decides: only
      // a following '=' makes it a keyword.
      if (first.kind == TokenKind::Name && peek(1).kind == TokenKind::Equals) {
        check_keyword(first, step);
        next();
        next();
        step.kwargs.emplace_back(first.text, literal());
      } else {
        if (!step.kwargs.empty()) refuse(first, "positional argument follows keyword argument");
        step.args.push_back(literal());
      }
      if (peek().kind == TokenKind::Comma) {
        next();
        // A comma may end the list, as in (1,), but cannot stand alone: (,) fails in literal(),
        // which meets a comma where a value should be.
        if (peek().kind == TokenKind::RightParen) {
          next();
          return;
        }
        continue;
      }
      if (peek().kind == TokenKind::RightParen) {
        next();
        return;
      }
      fail(peek(), "expected ',' or ')'");
    }
  }

  static void check_keyword(const ExpressionToken& name, const ExpressionStep& step) {
    if (name.text.starts_with('_'))
      refuse(name, "keyword '" + name.text + "' is not allowed (it begins with '_')");
    // Needed because the caller looks only for a name followed by '=', so True=1 would otherwise
    // pass as a keyword argument.
    if (contains(kReservedWords, name.text))
      refuse(name, "keyword '" + name.text + "' is a reserved word");
    for (const auto& [key, value] : step.kwargs)
      if (key == name.text) refuse(name, "keyword argument '" + name.text + "' repeated");
  }

  // Reads one value and names the variant's alternative outright, so that 1, 1.0 and True stay a
  // long long, a double and a bool. The reference t still means the token first seen after next()
  // has moved on.
  Literal literal() {
    const ExpressionToken& t = peek();
    switch (t.kind) {
      case TokenKind::String: next(); return Literal(std::in_place_type<std::string>, t.text);
      case TokenKind::Integer:
        next();
        return Literal(std::in_place_type<long long>, signed_integer(t, false));
      case TokenKind::Float: next(); return Literal(std::in_place_type<double>, t.real);
      case TokenKind::Minus: {
        next();
        const ExpressionToken& n = peek();
        if (n.kind == TokenKind::Integer) {
          next();
          return Literal(std::in_place_type<long long>, signed_integer(n, true));
        }
        if (n.kind == TokenKind::Float) {
          next();
          return Literal(std::in_place_type<double>, -n.real);
        }
        // The sign applies to a number directly after it, so --1 and -True end here.
        fail(n, "expected a number after '-'");
      }
      case TokenKind::Name:
        if (t.text == "True" || t.text == "False") {
          next();
          return Literal(std::in_place_type<bool>, t.text == "True");
        }
        if (t.text == "None") {
          next();
          return Literal(NoneLiteral{});
        }
        break;
      default: break;
    }
    // Names other than the three constants, and token kinds that cannot start a value, arrive
    // here.
    fail(t, "expected a literal argument (a string, a number, True, False or None)");
  }

  // The token holds a magnitude without its sign, and the negative range reaches one further than
  // the positive. 9223372036854775808 is out of range as it stands, but after a minus it equals
  // max + 1 and the minimum is returned directly, since no positive long long exists to negate.
  static long long signed_integer(const ExpressionToken& t, bool negative) {
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    if (negative) {
      if (t.magnitude > max + 1) refuse(t, "integer literal out of range");
      if (t.magnitude == max + 1) return std::numeric_limits<long long>::min();
      return -static_cast<long long>(t.magnitude);
    }
    if (t.magnitude > max) refuse(t, "integer literal out of range");
    return static_cast<long long>(t.magnitude);
  }

  std::vector<ExpressionToken> tokens_;
  bool anchored_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<ExpressionStep> parse_target_expression(const std::string& text, bool anchored) {
  return Parser(tokenize_expression(text), anchored).run();
}

}  // namespace qv::desktop::lookup
