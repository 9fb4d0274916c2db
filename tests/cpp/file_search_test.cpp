/*
 * Covers two ways to find paths by pattern: search_tree matches single names at every depth below
 * a top folder, while expand_pattern matches a whole path level by level. For search_tree the
 * order of results is part of the contract, so some tests compare unsorted lists, one of them
 * against a plain walk_tree. Where the order does not matter, both sides are sorted first, since a
 * file system lists entries in no fixed order. Both report links as entries, broken ones included.
 */
#include "files/file_search.hpp"

#include <gtest/gtest.h>

#include "files/fault_hook.hpp"
#include "files/path_rules.hpp"
#include "files/tree_walk.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

using testing::sorted;

std::vector<std::string> found_paths(const std::string& top, const std::string& pattern) {
  return search_tree(top, pattern).to_vector();
}

TEST(SearchTree, EachFoldersFilesComeBeforeItsFoldersTopDown) {
  testing::FileTree t;
  t.file("a.txt");
  t.file("sub/b.TXT");
  t.file("sub/c.txt");
  t.folder("sub/old.txt");
  t.file("sub/old.txt/deep.txt");
  t.file("other/z.log");
  const auto found = found_paths(t.path(), "*.txt");
  // Read by index below, to check that the list itself gives the same paths as its copy in a
  // vector.
  const PathList list = search_tree(t.path(), "*.txt");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], t / "sub/c.txt");
  // In sub, the file c.txt comes before the folder old.txt, although the folder matches too; the
  // folder is then entered, and deep.txt follows it.
  const std::vector<std::string> expected = {t / "a.txt", t / "sub/c.txt", t / "sub/old.txt",
                                             t / "sub/old.txt/deep.txt"};
  EXPECT_EQ(found, expected);  // b.TXT: names keep their case
}

TEST(SearchTree, SideBySideSubTreesKeepTheOrderOfOneWalk) {
  testing::FileTree t;
  t.file("top.txt");
  // Each of the 24 folders adds four matches: a.txt, inner/b.txt, the folder inner/deeper.txt and
  // the c.txt in it. With top.txt that makes 1 + 24 * 4 = 97.
  for (int i = 0; i < 24; ++i) {
    const std::string d = "d" + std::to_string(i);
    t.file(d + "/a.txt");
    t.file(d + "/inner/b.txt");
    t.folder(d + "/inner/deeper.txt");
    t.file(d + "/inner/deeper.txt/c.txt");
  }
  std::vector<std::string> one_walk;
  // Builds the reference order: for each folder visited, matching files first, then matching
  // folders. Nothing is sorted, so results of sub-trees joined in another order would fail the
  // comparison.
  walk_tree(t.path(), [&](const std::string& folder, int, const std::vector<WalkEntry>& entries) {
    for (const bool folders : {false, true})
      for (const auto& e : entries)
        if (e.is_folder == folders && e.name.ends_with(".txt")) one_walk.push_back(join(folder, e.name));
  });
  ASSERT_EQ(one_walk.size(), 1u + 24 * 4);
  EXPECT_EQ(found_paths(t.path(), "*.txt"), one_walk);
}

TEST(SearchTree, LinksMatchButAreNotEnteredAndLoopsEnd) {
  testing::FileTree t;
  t.file("real/inner.txt");
  t.link("loop", t.path());  // a link back to the top
  t.link("elsewhere", t / "real");
  t.link("broken.txt", t / "nothing");
  EXPECT_EQ(sorted(found_paths(t.path(), "*")),
            sorted({t / "real", t / "real/inner.txt", t / "loop", t / "elsewhere", t / "broken.txt"}));
  // The file can also be reached through loop and elsewhere; a single result shows that neither
  // was entered.
  EXPECT_EQ(found_paths(t.path(), "inner.txt"), std::vector<std::string>{t / "real/inner.txt"});
}

TEST(SearchTree, HiddenNamesSlashesAndUnlistableFolders) {
  testing::FileTree t;
  t.file(".hidden");
  t.file("locked/secret.txt");
  t.file("sub/x.txt");
  EXPECT_EQ(found_paths(t.path(), ".*"), std::vector<std::string>{t / ".hidden"});
  // The pattern is held against one name at a time, and no name contains a slash, so this finds
  // nothing although sub/x.txt exists.
  EXPECT_TRUE(found_paths(t.path(), "sub/*.txt").empty());
  EXPECT_TRUE(found_paths(t.path(), "").empty());
  // A folder that cannot be listed is passed over without an error, and the search goes on with
  // the others. The same holds for the top folder below, which leaves an empty result.
  inject_failure(FileOp::list, "locked", EACCES);
  EXPECT_EQ(sorted(found_paths(t.path(), "*.txt")), std::vector<std::string>{t / "sub/x.txt"});
  inject_failure(FileOp::list, t.path(), EACCES);
  EXPECT_TRUE(found_paths(t.path(), "*").empty());
  clear_injected_failures();
}

TEST(ExpandPattern, OneLevelWithHiddenNamesLeftOut) {
  testing::FileTree t;
  t.file("a.txt");
  t.file(".b.txt");
  t.folder("c.txt");
  t.file("sub/d.txt");
  t.link("broken", t / "none");
  struct Case {
    std::string pattern;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {t / "*.txt", {t / "a.txt", t / "c.txt"}},
      {t / ".*", {t / ".b.txt"}},
      {t / "a.txt", {t / "a.txt"}},
      {t / "missing.txt", {}},
      {t / "broken", {t / "broken"}},  // the link itself is there
      {t.path() + "/", {t.path() + "/"}},
      {t / "sub/*.txt", {t / "sub/d.txt"}},
      {t / "s*/*.txt", {t / "sub/d.txt"}},
      {t / "*/d.txt", {t / "sub/d.txt"}},
      {t.path() + "//*.txt", {t / "a.txt", t / "c.txt"}},  // the folder part loses its slashes
      {t / "**", {t / "a.txt", t / "c.txt", t / "sub", t / "broken"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(sorted(expand_pattern(c.pattern)), sorted(c.found));
  }
}

TEST(ExpandPattern, AFolderNameWithBracketsIsReadAsAPattern) {
  testing::FileTree t;
  t.file("data[1]/in_brackets.txt");
  t.file("data1/in_plain.txt");
  // [1] is a set holding the character 1, so the folder part matches data1 and not the folder
  // literally named data[1].
  EXPECT_EQ(expand_pattern(t / "data[1]/*.txt"), std::vector<std::string>{t / "data1/in_plain.txt"});
}

TEST(ExpandPattern, RelativePatternsStayRelative) {
  testing::FileTree t;
  t.file("r.txt");
  // The working folder belongs to the whole process, so it is saved here and put back at the end
  // for the tests that follow.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(t.path().c_str()), 0);
  EXPECT_EQ(expand_pattern("*.txt"), std::vector<std::string>{"r.txt"});
  // The leading ./ comes back in the result as it was typed.
  EXPECT_EQ(expand_pattern("./*.txt"), std::vector<std::string>{"./r.txt"});
  ASSERT_EQ(::chdir(old), 0);
}

}  // namespace
}  // namespace qv::files
