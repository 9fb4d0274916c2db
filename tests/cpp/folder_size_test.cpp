/*
 * Checks the byte total that folder_size gives for a tree. Links to files count with their
 * target's size, and links to folders add nothing. A folder that cannot be listed is left out of
 * the sum, but an entry whose size cannot be read ends the call with an error.
 */
#include "files/folder_size.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "files/fault_hook.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

TEST(FolderSize, AddsFilesBelowAndLinkedFilesButNotLinkedFolders) {
  testing::FileTree t;
  EXPECT_EQ(folder_size(t.path()), 0u);
  t.file("a", std::string(10, 'a'));
  t.file("b", std::string(20, 'b'));
  t.file("sub/c", std::string(5, 'c'));
  EXPECT_EQ(folder_size(t.path()), 35u);
  t.link("to_a", t / "a");           // counts with a's size
  t.link("to_sub", t / "sub");       // adds nothing
  t.link("loop", t.path());          // nor is it entered
  // 10 + 20 + 5 for the files and 10 more for to_a; entering to_sub would have added another 5.
  EXPECT_EQ(folder_size(t.path()), 45u);
}

TEST(FolderSize, SkipsUnlistableFoldersButFailsOnUnreadableSizes) {
  testing::FileTree t;
  t.file("a", "12345");
  t.file("locked/b", "123");
  inject_failure(FileOp::list, "locked", EACCES);
  // Only a's 5 bytes count; the 3 in locked/b are left out without an error.
  EXPECT_EQ(folder_size(t.path()), 5u);
  clear_injected_failures();
  t.link("broken", t / "nothing");
  try {
    folder_size(t.path());
    ADD_FAILURE() << "a broken link was sized";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
    // The message has to name the entry that failed, not just the folder being sized.
    EXPECT_NE(std::string(e.what()).find(t / "broken"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv::files
