/*
 * Checks parse_target_expression, which turns a text such as GetRootControl().Name into a list of
 * steps without running any of them. One table pairs accepted texts with the steps they must give,
 * a second pairs refused texts with a part of the error and its column, and the last test tries
 * the offered names in each position. The `anchored` flag decides which names may come first: a
 * module's when it is false, a control's when it is true. The small builders and printers at the
 * top write the expected steps and show a mismatch.
 */
#include "desktop/lookup/target_expression.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/control_types.hpp"

namespace qv::desktop::lookup {
namespace {

using Kwargs = std::vector<std::pair<std::string, Literal>>;

// These builders name the variant's alternative outright. Left to conversion, a plain number could
// fit more than one of bool, long long and double, and the tables depend on the exact type.
Literal S(const std::string& s) { return Literal(std::in_place_type<std::string>, s); }
Literal I(long long v) { return Literal(std::in_place_type<long long>, v); }
Literal F(double v) { return Literal(std::in_place_type<double>, v); }
Literal B(bool v) { return Literal(std::in_place_type<bool>, v); }
const Literal N{NoneLiteral{}};

// A step without parentheses. It differs from a call with no arguments by the call flag alone, so
// attr("Control") and call("Control") are not the same step.
ExpressionStep attr(const std::string& name, std::vector<long long> subscripts = {}) {
  return ExpressionStep{name, false, {}, {}, std::move(subscripts)};
}
ExpressionStep call(const std::string& name, std::vector<Literal> args = {}, Kwargs kwargs = {},
                    std::vector<long long> subscripts = {}) {
  return ExpressionStep{name, true, std::move(args), std::move(kwargs), std::move(subscripts)};
}

std::string show(const Literal& l) {
  // The cases follow the order of the variant's alternatives: none, bool, integer, double, string.
  // A change to that order needs the same change here, or std::get throws.
  switch (l.index()) {
    case 0: return "None";
    case 1: return std::get<bool>(l) ? "True" : "False";
    case 2: return std::to_string(std::get<long long>(l));
    // The suffix keeps a double apart from an integer in failure messages: 1.0 prints as
    // "1.000000f" and 1 as "1".
    case 3: return std::to_string(std::get<double>(l)) + "f";
    default: return "'" + std::get<std::string>(l) + "'";
  }
}

// Used for failure messages only, so it favours plainness over exact source form: each argument is
// followed by a comma, and Control(1)[3] comes out as "Control(1, )[3]". Strings are printed
// without escapes.
std::string show(const std::vector<ExpressionStep>& steps) {
  std::string out;
  for (const auto& s : steps) {
    if (!out.empty()) out += " . ";
    out += s.name;
    if (s.call) {
      out += "(";
      for (const auto& a : s.args) out += show(a) + ", ";
      for (const auto& [k, v] : s.kwargs) out += k + "=" + show(v) + ", ";
      out += ")";
    }
    for (long long i : s.subscripts) out += "[" + std::to_string(i) + "]";
  }
  return out;
}

// Compares types as well as values, since two variants are equal only when they hold the same
// alternative: 1 and 1.0 differ. Keyword arguments are compared as a list, so their order counts
// too. Doubles must match exactly, which also lets infinity equal infinity.
bool same(const std::vector<ExpressionStep>& a, const std::vector<ExpressionStep>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].call != b[i].call || a[i].args != b[i].args ||
        a[i].kwargs != b[i].kwargs || a[i].subscripts != b[i].subscripts)
      return false;
  }
  return true;
}

struct Accepted {
  std::string text;
  // True when the text continues from a control already at hand, false when it starts from the
  // module's names.
  bool anchored;
  std::vector<ExpressionStep> steps;
};

// Each text must give exactly the listed steps, down to the type of each argument.
TEST(TargetExpression, ParsesAcceptedTexts) {
  // Some expected values take working out. 0x1A2b is 6699. In 1_0.2_5e0_1 the underscores drop
  // out, leaving 10.25e01 = 102.5. The lowest integer, -9223372036854775808, must pass although
  // its digits without the sign are one above the highest. In a raw string a backslash keeps the
  // next quote from ending the text but stays in it, so R'\'' holds two characters, a backslash
  // and a quote.
  const std::vector<Accepted> cases = {
      {R"(WindowControl(Name="Sample").ButtonControl(Name="OK", foundIndex=2))",
       false,
       {call("WindowControl", {}, {{"Name", S("Sample")}}),
        call("ButtonControl", {}, {{"Name", S("OK")}, {"foundIndex", I(2)}})}},
      {"GetRootControl()", false, {call("GetRootControl")}},
      {"GetForegroundControl().GetChildren()[2][0].Name",
       false,
       {call("GetForegroundControl"), call("GetChildren", {}, {}, {2, 0}), attr("Name")}},
      {"ControlFromHandle(0x1A2b).BoundingRectangle",
       false,
       {call("ControlFromHandle", {I(0x1a2b)}), attr("BoundingRectangle")}},
      {"Keys", false, {attr("Keys")}},
      {"PropertyId", false, {attr("PropertyId")}},
      {"GetFocusedControl().GetTopLevelControl()",
       false,
       {call("GetFocusedControl"), call("GetTopLevelControl")}},
      // With an anchor the first step is the control's own.
      {"GetParentControl().Name", true, {call("GetParentControl"), attr("Name")}},
      {"ButtonControl(Name='OK')", true, {call("ButtonControl", {}, {{"Name", S("OK")}})}},
      {"Control()", true, {call("Control")}},
      {"Control[3]", true, {attr("Control", {3})}},
      // White space anywhere between tokens, a trailing comma in a call.
      {" \tWindowControl ( Name = 'x' ,\n searchDepth = 1 , ) . GetParentControl ( ) ",
       false,
       {call("WindowControl", {}, {{"Name", S("x")}, {"searchDepth", I(1)}}),
        call("GetParentControl")}},
      {"Control(1,)", true, {call("Control", {I(1)})}},
      // Keyword arguments keep their order, whatever the names.
      {"Control(b=1, a=2, anything_goes=3)",
       true,
       {call("Control", {}, {{"b", I(1)}, {"a", I(2)}, {"anything_goes", I(3)}})}},
      {"Control('p', 2, Name='k')", true, {call("Control", {S("p"), I(2)}, {{"Name", S("k")}})}},
      // Integers in every form.
      {"Control(0, 00, 0_0, 7, 1_000_000, 0x_fF, 0XFF, 0o17, 0O1_7, 0b1010, 0B1_1, "
       "9223372036854775807, -9223372036854775808, -5, - 7, -0x10)",
       true,
       {call("Control", {I(0), I(0), I(0), I(7), I(1000000), I(255), I(255), I(15), I(15), I(10),
                         I(3), I(LLONG_MAX), I(LLONG_MIN), I(-5), I(-7), I(-16)})}},
      // Floats in every form; huge ones become infinity as the host reads them.
      {"Control(1.5, 1., .5, 1e3, 1E-3, 1.e2, 1_0.2_5e0_1, -2.5, - .25, 0e0, 1e999)",
       true,
       {call("Control", {F(1.5), F(1.0), F(0.5), F(1000.0), F(0.001), F(100.0), F(102.5), F(-2.5),
                         F(-0.25), F(0.0), F(HUGE_VAL)})}},
      {"Control(True, False, None, searchDepth=None)",
       true,
       {call("Control", {B(true), B(false), N}, {{"searchDepth", N}})}},
      // Strings: both quotes, every escape, raw strings, non-ASCII text.
      {R"(Control("a\\b", 'it\'s', "say \"hi\"", '"', "'", "\n\t\r", "", 'ünï'))",
       true,
       {call("Control", {S("a\\b"), S("it's"), S("say \"hi\""), S("\""), S("'"), S("\n\t\r"), S(""),
                         S("ünï")})}},
      {R"(Control("\x41\xe9", "\u00e9\u20AC", "\U0001F600"))",
       true,
       {call("Control", {S("A\xc3\xa9"), S("\xc3\xa9\xe2\x82\xac"), S("\xf0\x9f\x98\x80")})}},
      {R"(Control(r"C:\dir\new", R'\'', r"\"", r'\\'))",
       true,
       {call("Control", {S("C:\\dir\\new"), S("\\'"), S("\\\""), S("\\\\")})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ExpressionStep> got;
    // A text that is refused ends the whole test here, while a wrong result below is only recorded
    // and the loop goes on.
    ASSERT_NO_THROW(got = parse_target_expression(c.text, c.anchored));
    EXPECT_TRUE(same(got, c.steps)) << "got      " << show(got) << "\nexpected " << show(c.steps);
  }
}

struct Refused {
  std::string text;
  bool anchored;
  std::string reason;  // a part of the error text
  int column;          // 0: the text names none
};

// A refused text must throw core::InvalidArgument with the right reason at the right place, so a
// parser that fails for some other reason does not pass.
TEST(TargetExpression, RefusesTextsWithReasonAndColumn) {
  // Columns start at 1 and point at the offending token or character, so in WindowControl().Foo()
  // the name Foo is at 17. An error at the end of the text points one past it: "Control(" has 8
  // characters and fails at 9. For a number out of range the column is that of the digits, not the
  // sign, hence 10 for Control(-9223372036854775809). A bad character is reported ahead of an
  // earlier error in the grammar: Control(lambda x: 1) names the ':' at 17, not the word at 9. In
  // """x""" the first two quotes close a string, so the third opens a second one at 11.
  const std::vector<Refused> cases = {
      {"", false, "empty", 0},
      {" \n\t ", true, "empty", 0},
      // Names that are not offered where they stand.
      {"Foo", false, "'Foo' is not offered by the module", 1},
      {"WindowControl().Foo()", false, "'Foo' is not offered by a control", 17},
      {"GetParentControl()", false, "not offered by the module", 1},
      {"GetRootControl()", true, "not offered by a control", 1},
      {"Control().Keys", true, "'Keys' is not offered by a control", 11},
      {"True", false, "'True' is not offered", 1},
      {"os.system('x')", false, "'os' is not offered", 1},
      // Dunder and private names, as steps and as keywords.
      {"__import__('os')", false, "'__import__'", 1},
      {"WindowControl().__class__", false, "'__class__'", 17},
      {"Control()._private", true, "'_private'", 11},
      {"Control(_x=1)", true, "keyword '_x'", 9},
      {"Control(__class__=1)", true, "keyword '__class__'", 9},
      {"Control(class=1)", true, "reserved word", 9},
      {"Control(True=1)", true, "reserved word", 9},
      {"Control(Name='a', Name='b')", true, "repeated", 19},
      // Only literals as arguments: no calls, names, containers or operators.
      {"Control(Name=open('f'))", true, "expected a literal", 14},
      {"Control(Name=str(1))", true, "expected a literal", 14},
      {"Control(Name=x)", true, "found name 'x'", 14},
      {"Control(lambda x: 1)", true, "unexpected character ':'", 17},
      {"Control(lambda)", true, "expected a literal", 9},
      {"Control(Name=[1])", true, "found '['", 14},
      {"Control(*args)", true, "unexpected character '*'", 9},
      {"Control(**{})", true, "unexpected character '*'", 9},
      {"Control(+1)", true, "unexpected character '+'", 9},
      {"Control(--1)", true, "expected a number after '-'", 10},
      {"Control(-True)", true, "expected a number after '-'", 10},
      {"Control(Name==1)", true, "found '='", 14},
      {"Control(Name='a' 'b')", true, "expected ',' or ')'", 18},
      // Attribute access on literals.
      {"Control(Name='a'.upper())", true, "expected ',' or ')', found '.'", 17},
      {"Control(Name=1 .real)", true, "found '.'", 16},
      {"Control(Name=1.real)", true, "invalid decimal literal", 16},
      {"Control(Name=1.5.hex())", true, "found '.'", 17},
      // Unbalanced brackets, doubled or missing pieces.
      {"Control(Name='x'", true, "expected ',' or ')', found end of text", 17},
      {"Control(Name='x'))", true, "expected '.' or end of text, found ')'", 18},
      {"Control(", true, "found end of text", 9},
      {"Control)", true, "found ')'", 8},
      {"GetChildren()[0", true, "expected ']'", 16},
      {"GetChildren()0]", true, "found an integer", 14},
      {"GetChildren()[]", true, "expected an integer index", 15},
      {"GetChildren()[-1]", true, "expected an integer index, found '-'", 15},
      {"GetChildren()['a']", true, "expected an integer index", 15},
      {"GetChildren()[1.0]", true, "expected an integer index", 15},
      {"Control(,)", true, "expected a literal", 9},
      {"Control(1,,)", true, "expected a literal", 11},
      {"Control()()", true, "expected '.' or end of text", 10},
      {"Control[0]()", true, "expected '.' or end of text", 11},
      {"Control.", true, "expected a name, found end of text", 9},
      {".Control", true, "expected a name, found '.'", 1},
      {"Control..Name", true, "expected a name, found '.'", 9},
      {"Control(1, Name='a', 2)", true, "positional argument follows keyword argument", 22},
      // Trailing junk.
      {"Control() x", true, "expected '.' or end of text, found name 'x'", 11},
      {"Control() # note", true, "unexpected character '#'", 11},
      {"Control(); import os", true, "unexpected character ';'", 10},
      {"Control(Name='\xc3\xa9') x", true, "found name 'x'", 19},  // columns count characters
      {"Control(\x01)", true, "unexpected character '\\x01'", 9},
      {"Control(\xc3\xa9)", true, "unexpected character '\xc3\xa9'", 9},
      // Strings: bad escapes, prefixes, unterminated.
      {R"(Control('\d'))", true, "unknown escape '\\d'", 10},
      {R"(Control('\0'))", true, "unknown escape '\\0'", 10},
      {R"(Control('\x4'))", true, "truncated \\x escape", 10},
      {R"(Control('\u12g4'))", true, "truncated \\u escape", 10},
      {R"(Control('\U0011000'))", true, "truncated \\U escape", 10},
      {R"(Control('\U00110000'))", true, "\\U escape out of range", 10},
      {R"(Control('\ud800'))", true, "surrogate", 10},
      {"Control('a\\\nb')", true, "unknown escape: backslash before '\\x0a'", 11},
      {"Control(f'{x}')", true, "string prefix 'f'", 9},
      {"Control(b'x')", true, "string prefix 'b'", 9},
      {"Control(rb'x')", true, "string prefix 'rb'", 9},
      {"Control('abc)", true, "unterminated string", 9},
      {"Control(Name='a\nb')", true, "unterminated string", 14},
      {R"(Control(r"\"))", true, "unterminated string", 9},
      {R"(Control("""x"""))", true, "expected ',' or ')', found a string", 11},
      // Numbers outside their forms or range.
      {"Control(1_)", true, "invalid decimal literal", 11},
      {"Control(1__0)", true, "invalid decimal literal", 11},
      {"Control(1e)", true, "invalid decimal literal", 11},
      {"Control(0x)", true, "invalid hexadecimal literal", 11},
      {"Control(0b102)", true, "invalid digit '2' in binary literal", 13},
      {"Control(0o8)", true, "invalid octal literal", 11},
      {"Control(0x1g)", true, "invalid digit 'g'", 12},
      {"Control(012)", true, "leading zeros", 9},
      {"Control(9223372036854775808)", true, "out of range", 9},
      {"Control(-9223372036854775809)", true, "out of range", 10},
      {"Control(0x1_0000_0000_0000_0000)", true, "out of range", 9},
      {"GetChildren()[9223372036854775808]", true, "out of range", 15},
  };
  for (const auto& c : cases) {
    // Adds the text to any failure below, since the reason and column alone would not tell which
    // row failed.
    SCOPED_TRACE(c.text);
    try {
      parse_target_expression(c.text, c.anchored);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const core::InvalidArgument& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
      // A column of 0 marks the texts that are empty or all white space; their message must not
      // mention a column at all.
      if (c.column > 0)
        EXPECT_NE(what.find("at column " + std::to_string(c.column)), std::string::npos) << what;
      else
        EXPECT_EQ(what.find("column"), std::string::npos) << what;
    }
  }
}

// Each name the layer offers parses where it belongs and nowhere else.
TEST(TargetExpression, OffersModuleAndControlNamesWhereTheyBelong) {
  // Names that may only start an unanchored text. Control types such as WindowControl are in
  // neither list, because they are accepted in both positions; the last loop covers them.
  const std::vector<std::string> module_only = {
      "ControlFromHandle",    "GetRootControl", "GetFocusedControl",
      "GetForegroundControl", "Keys",           "PropertyId"};
  const std::vector<std::string> control_only = {"GetParentControl",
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
                                                 "BoundingRectangle"};
  for (const auto& name : module_only) {
    SCOPED_TRACE(name);
    // The bare name is enough: the parser checks where a name stands, and it accepts a method's
    // name without its parentheses.
    EXPECT_NO_THROW(parse_target_expression(name, false));
    EXPECT_THROW(parse_target_expression(name, true), core::InvalidArgument);
    // After the first step each further name is looked up as a control's, even in a text without
    // an anchor.
    EXPECT_THROW(parse_target_expression("GetRootControl()." + name, false), core::InvalidArgument);
  }
  for (const auto& name : control_only) {
    SCOPED_TRACE(name);
    // The mirror of the loop above: refused at the start without an anchor, accepted with one, and
    // accepted after a step that gives a control.
    EXPECT_THROW(parse_target_expression(name, false), core::InvalidArgument);
    EXPECT_NO_THROW(parse_target_expression(name, true));
    EXPECT_NO_THROW(parse_target_expression("GetRootControl()." + name, false));
  }
  // With an empty list the loop below would run no checks and still pass.
  ASSERT_FALSE(elements::control_type_names().empty());
  for (const auto& name : elements::control_type_names()) {
    SCOPED_TRACE(name);
    // The names come from the elements layer itself, so a control type added there is tested here
    // without a change to this file. Each must parse as a first step with and without an anchor,
    // and as a later step.
    EXPECT_NO_THROW(parse_target_expression(name + "(Name='x')", false));
    EXPECT_NO_THROW(parse_target_expression(name + "(Name='x')", true));
    EXPECT_NO_THROW(parse_target_expression("GetRootControl()." + name + "()", false));
  }
}

}  // namespace
}  // namespace qv::desktop::lookup
