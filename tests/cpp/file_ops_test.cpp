/*
 * Checks creating, deleting and renaming on real trees, both by the errno each refusal carries and
 * by what is left on disk afterwards. Most refusals pass through error_of, which turns a thrown
 * SystemError into a number to compare. Errors that are hard to provoke for real are injected by
 * entry name and cleared once the call has failed. Links are looked at as entries of their own, so
 * a link counts as present even when its target is missing.
 */
#include "files/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/errors.hpp"
#include "files/fault_hook.hpp"
#include "files/rename_no_replace.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

using testing::exists_entry;

// Gives 0 when the action succeeds, so an expected errno also fails the test if nothing was
// thrown. Exceptions of other types pass through to the test framework.
int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const core::SystemError& e) {
    return e.code();
  }
  return 0;
}

TEST(CreateFolders, MakesEveryMissingLevel) {
  testing::FileTree t;
  create_folders(t / "a/b/c");
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/b/c"));
  EXPECT_EQ(error_of([&] { create_folders(t / "a/b/c"); }), EEXIST);
  // With true, a folder that is already there is accepted; without it, the same call just gave
  // EEXIST.
  create_folders(t / "a/b/c", true);
  // The closing slash must not count as one more level, which would be found existing and refused.
  create_folders(t / "x/y/", false);
  EXPECT_TRUE(std::filesystem::is_directory(t / "x/y"));
  EXPECT_EQ(error_of([&] { create_folders(""); }), ENOENT);
  t.file("plain");
  EXPECT_EQ(error_of([&] { create_folders(t / "plain/below"); }), ENOTDIR);
  // The length of 3 keeps the zero byte inside the string. A system call would stop at it and make
  // "a", so the path has to be refused as an argument.
  EXPECT_THROW(create_folders(std::string("a\0b", 3)), core::InvalidArgument);
}

TEST(CreateFolders, AFailureKeepsTheLevelsMadeBeforeIt) {
  testing::FileTree t;
  // Only the last level fails: a and a/b are made first and are not rolled back.
  inject_failure(FileOp::mkdir, "c", EACCES);
  EXPECT_EQ(error_of([&] { create_folders(t / "a/b/c"); }), EACCES);
  clear_injected_failures();
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/b"));
  EXPECT_FALSE(exists_entry(t / "a/b/c"));
}

TEST(DeleteTree, RemovesEverythingButNeverFollowsALink) {
  testing::FileTree t;
  const std::string keep = t.file("outside/keep.txt", "k");
  t.file("tree/a/b/c.txt");
  t.folder("tree/empty");
  // Following this link would delete outside/keep.txt, which lies beside the tree, not in it.
  t.link("tree/to_outside", t / "outside");
  t.link("tree/a/broken", t / "nothing");
  delete_tree(t / "tree");
  EXPECT_FALSE(exists_entry(t / "tree"));
  EXPECT_TRUE(exists_entry(keep));
  // A link in place of the folder is refused, its target untouched.
  t.link("alias", t / "outside");
  EXPECT_THROW(delete_tree(t / "alias"), core::SystemError);
  EXPECT_TRUE(exists_entry(keep));
}

TEST(DeleteTree, StopsAtTheFirstEntryThatCannotBeRemoved) {
  testing::FileTree t;
  t.file("tree/locked.txt");
  inject_failure(FileOp::unlink, "locked.txt", EACCES);
  EXPECT_EQ(error_of([&] { delete_tree(t / "tree"); }), EACCES);
  clear_injected_failures();
  EXPECT_TRUE(exists_entry(t / "tree/locked.txt"));
  // A missing top is an error, not a deletion already done.
  EXPECT_EQ(error_of([&] { delete_tree(t / "missing"); }), ENOENT);
}

TEST(DeleteFile, RemovesAFileOrALinkItself) {
  testing::FileTree t;
  const std::string target = t.file("target.txt");
  delete_file(t.link("link", target));
  EXPECT_TRUE(exists_entry(target));
  delete_file(target);
  EXPECT_FALSE(exists_entry(target));
  EXPECT_EQ(error_of([&] { delete_file(target); }), ENOENT);
  EXPECT_EQ(error_of([&] { delete_file(t.folder("dir")); }), EISDIR);
}

TEST(RenameNoReplace, NeverReplacesAFileAFolderOrALink) {
  testing::FileTree t;
  struct Case {
    std::string from, to;
  };
  t.file("f1", "one");
  t.file("f2", "two");
  t.folder("d1");
  t.folder("d2");  // empty: a plain rename would replace it
  t.link("l1", "f1");
  t.link("l2", "nowhere");
  // Each target exists as an entry. l2 points nowhere, so a check that follows links would take
  // its name for free and let the rename replace it.
  const Case cases[] = {{t / "f1", t / "f2"}, {t / "d1", t / "d2"}, {t / "l1", t / "l2"},
                        {t / "f1", t / "l2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(error_of([&] { rename_no_replace(c.from, c.to); }), EEXIST);
    EXPECT_TRUE(exists_entry(c.from));
  }
  EXPECT_EQ(testing::read_file(t / "f2"), "two");
  rename_no_replace(t / "l1", t / "l3");  // the link itself moves
  EXPECT_EQ(std::filesystem::read_symlink(t / "l3"), "f1");
  // A folder cannot move below itself; the target name is free, so the error is EINVAL and not
  // EEXIST.
  EXPECT_EQ(error_of([&] { rename_no_replace(t / "d1", t / "d1/inside"); }), EINVAL);
}

}  // namespace
}  // namespace qv::files
