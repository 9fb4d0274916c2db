/*
 * Checks how a command line is split into items by blanks, quotes and backslashes, with no shell
 * expansion.
 */
#include "system/command_line.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace qv::system {
namespace {

TEST(CommandLine, SplitsByItsQuotingRules) {
  struct Case {
    const char* line;
    std::vector<std::string> items;
  };
  // Inside double quotes a backslash escapes a quote or another backslash but stays in front of n.
  // Quoted text joins what it touches, and an empty pair of quotes still makes an item.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/bin/prog", {"/bin/prog"}},
      {"  prog  a\tb\nc  ", {"prog", "a", "b", "c"}},
      {"\"/opt/my app/prog\" --x", {"/opt/my app/prog", "--x"}},
      {"/opt/my app/prog", {"/opt/my", "app/prog"}},
      {"'a \"b\" c'", {"a \"b\" c"}},
      {R"("a \"b\" \\ \n")", {R"(a "b" \ \n)"}},
      {R"(a\ b c\\d \'e)", {"a b", R"(c\d)", "'e"}},
      {"\"\" ''", {"", ""}},
      {"x\"y z\"'w'", {"xy zw"}},
      {"$HOME * ~ `id` ;|&", {"$HOME", "*", "~", "`id`", ";|&"}},
      {"end\\", {"end\\"}},
      {"中文 \"带 空格\"", {"中文", "带 空格"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(split_command_line(c.line), c.items);
  }
}

TEST(CommandLine, UnclosedQuotesAreRefused) {
  // In the last line the backslash escapes the second quote, so the first stays open.
  for (const char* line : {"\"abc", "a 'b", "\"a\\\""}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(split_command_line(line), core::InvalidArgument);
  }
}

}  // namespace
}  // namespace qv::system
