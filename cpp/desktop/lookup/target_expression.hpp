#pragma once
// Target expressions: the text form of a control that scripts write instead
// of a picker selector, such as
//   WindowControl(Name="Sample").ButtonControl(Name="OK", foundIndex=2)
// It is never run as host code. It is parsed here into a chain of steps that
// the Python layer applies, one attribute or call at a time, to the layer's
// own module (no anchor) or to the anchor control. Only names that the layer
// offers for this may appear, and arguments are literals only: strings,
// integers, floats, True, False, None. docs/target-expressions.md has the
// grammar.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv::desktop::lookup {

struct NoneLiteral {
  bool operator==(const NoneLiteral&) const = default;
};
using Literal = std::variant<NoneLiteral, bool, long long, double, std::string>;

struct ExpressionStep {
  std::string name;
  bool call = false;
  std::vector<Literal> args;
  std::vector<std::pair<std::string, Literal>> kwargs;
  std::vector<long long> subscripts;  // [n] after the step, in order
};

// `anchored` selects the names allowed in the first step: the module's
// names without an anchor, a control's names with one. Raises
// core::InvalidArgument (with the position) for text that does not parse or
// names something not offered.
std::vector<ExpressionStep> parse_target_expression(const std::string& text, bool anchored);

}  // namespace qv::desktop::lookup
