/*
 * Checks file name patterns with "*", "?" and bracket sets against whole names, never parts of
 * them. Matching goes by character, so a Chinese character is one step for "?", and a byte that is
 * not valid UTF-8 counts as a character too.
 */
#include "files/wildcard.hpp"

#include <gtest/gtest.h>

namespace qv::files {
namespace {

TEST(Wildcard, MatchesTheWholeNameByTheSetRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A "]" right after "[" or "[!" is a member, and so is a "-" at either end or after a range:
  // "[a-c-e]" holds a to c, "-" and "e". A backwards range holds nothing, so "[z-a]" matches no
  // character and "[!z-a]" any. "^" does not negate, and a "[" never closed stands for itself. The
  // long run of "a" has no "b" to end on, which costs a matcher that tries every split very many
  // steps.
  const Case cases[] = {
      {"*.txt", "a.txt", true},          {"*.txt", "a.TXT", false},  // case counts
      {"*.txt", "a.txt.bak", false},     {"*", "", true},
      {"*", ".hidden", true},            {"?", "a", true},
      {"?", "", false},                  {"?", "中", true},  // one character, not one byte
      {"??", "中", false},               {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},        {"a*b*c", "aXbYbZ", false},
      {"[abc]x", "bx", true},            {"[abc]x", "dx", false},
      {"[a-c]", "b", true},              {"[a-c]", "d", false},
      {"[!a-c]", "d", true},             {"[!a-c]", "b", false},
      {"[]]", "]", true},                {"[!]]", "a", true},
      {"[!]]", "]", false},              {"[-a]", "-", true},
      {"[a-]", "-", true},               {"[a-c-e]", "-", true},
      {"[a-c-e]", "d", false},           {"[a-c-e]", "e", true},
      {"[z-a]", "m", false},             {"[z-a]", "z", false},
      {"[!z-a]", "m", true},             {"[^a]", "^", true},
      {"[^a]", "b", false},              {"[", "[", true},
      {"[abc", "[abc", true},            {"a[", "a[", true},
      {"\\*", "\\x", true},              {"\\*", "*", false},  // no escapes
      {"**", "anything", true},          {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"报表*.xlsx", "报表2024.xlsx", true}, {"[报表]", "表", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(Wildcard(c.pattern).matches(c.name), c.match);
  }
}

TEST(Wildcard, BytesThatAreNotUtf8AreCharactersOfTheirOwn) {
  EXPECT_TRUE(Wildcard("?").matches("\xff"));
  // The literal is split because "\xe4c" would be read as one longer hex escape.
  EXPECT_TRUE(Wildcard("a?c").matches("a\xe4" "c"));
  EXPECT_FALSE(Wildcard("?").matches("\xe4\xb8"));  // a cut-off sequence: two characters
}

TEST(Wildcard, KnowsWhichTextsHoldWildcards) {
  EXPECT_TRUE(has_wildcards("a*"));
  EXPECT_TRUE(has_wildcards("a?"));
  // An opening bracket is enough to count, while a lone "]" below is plain text.
  EXPECT_TRUE(has_wildcards("data[1]"));
  EXPECT_FALSE(has_wildcards("plain.txt"));
  EXPECT_FALSE(has_wildcards("a]b"));
}

}  // namespace
}  // namespace qv::files
