#include "files/path_rules.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "temp_folder.hpp"

namespace qv::files {
namespace {

TEST(PathRules, NamesAndExtensions) {
  struct Case {
    const char* path;
    const char* base;
    const char* stripped;
    const char* ext;
  };
  const Case cases[] = {
      {"/data/report.final.xlsx", "report.final.xlsx", "report.final", ".xlsx"},
      {"/data/archive.tar.gz", "archive.tar.gz", "archive.tar", ".gz"},
      {"/data/README", "README", "README", ""},
      {"/data/.profile", ".profile", "", ""},
      {"/data/..hidden", "..hidden", ".", ""},
      {"/data/notes.", "notes.", "notes", "."},
      {"/a.b/README", "README", "README", ""},
      {"/data/folder/", "", "", ""},
      {"back\\slash.txt", "back\\slash.txt", "back\\slash", ".txt"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(base_name(c.path), c.base);
    EXPECT_EQ(strip_last_extension(base_name(c.path)), c.stripped);
    EXPECT_EQ(extension(c.path), c.ext);
  }
}

TEST(PathRules, SplitKeepsTheRootAndDropsTrailingSlashesOfTheHead) {
  struct Case {
    const char* path;
    const char* head;
    const char* tail;
  };
  const Case cases[] = {{"/home/user", "/home", "user"}, {"/home/user/", "/home/user", ""},
                        {"/", "/", ""},                  {"//x", "//", "x"},
                        {"notes.txt", "", "notes.txt"},  {"a//b", "a", "b"},
                        {"/x", "/", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [head, tail] = split(c.path);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(tail, c.tail);
  }
}

TEST(PathRules, JoinNormalizeAndMerge) {
  EXPECT_EQ(join("/a", "b"), "/a/b");
  EXPECT_EQ(join("/a/", "b"), "/a/b");
  EXPECT_EQ(join("", "b"), "b");
  EXPECT_EQ(join("/a", "/b"), "/b");

  struct Case {
    const char* path;
    const char* normal;
  };
  const Case cases[] = {{"", "."},         {"/", "/"},           {"//", "//"},
                        {"///a//b", "/a/b"}, {"//a/b", "//a/b"},  {"a/./b/../c", "a/c"},
                        {"../a/..", ".."},  {"/../a", "/a"},      {"a/..", "."},
                        {"./", "."},        {"a/b/", "a/b"},      {"../../x/../y", "../../y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize(c.path), c.normal);
  }

  EXPECT_EQ(merge({"/home/user", "Desktop"}), "/home/user/Desktop");
  EXPECT_EQ(merge({"/a/", "../b"}), "/b");
  EXPECT_EQ(merge({"/home/user", "/x"}), "/x");
  EXPECT_EQ(merge({""}), ".");
  EXPECT_EQ(merge({"a", "", "b"}), "a/b");
}

TEST(PathRules, AbsolutePathsStartAtTheCurrentFolder) {
  testing::TempFolder folder;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  EXPECT_EQ(current_folder(), folder.path());
  EXPECT_EQ(absolute("./data"), folder.path() + "/data");
  EXPECT_EQ(absolute("/x/./y/../z"), "/x/z");
  // A current folder that was removed has no path any more.
  ASSERT_EQ(::rmdir(folder.path().c_str()), 0);
  EXPECT_THROW(current_folder(), core::SystemError);
  EXPECT_THROW(absolute("a"), core::SystemError);
  EXPECT_EQ(absolute("/a"), "/a");
  ASSERT_EQ(::chdir(old), 0);
}

TEST(PathRules, LastNameIgnoresTrailingSlashes) {
  EXPECT_EQ(last_name("/a/b/"), "b");
  EXPECT_EQ(last_name("/a/b"), "b");
  EXPECT_EQ(last_name("/"), "");
}

}  // namespace
}  // namespace qv::files
