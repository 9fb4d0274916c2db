/*
 * Checks list_folder, which returns one level of a folder as bare names or as full paths, filtered
 * by kind. The kind of a link is that of its target. A path that is no folder gives an empty list,
 * while a folder that exists but cannot be listed raises the system's error.
 */
#include "files/folder_listing.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "files/fault_hook.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

using testing::sorted;

TEST(FolderListing, KindsFollowLinksAndBrokenLinksAreNeither) {
  testing::FileTree t;
  t.file("a.txt");
  t.folder("sub");
  t.link("to_file", t / "a.txt");
  t.link("to_folder", t / "sub");
  t.link("broken", t / "missing");
  struct Case {
    Listing which;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {Listing::files_and_folders, {"a.txt", "sub", "to_file", "to_folder"}},
      {Listing::files, {"a.txt", "to_file"}},
      {Listing::folders, {"sub", "to_folder"}},
  };
  // The names in each case are already written in sorted order, so only the result is sorted; a
  // new case has to keep to that.
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(list_folder(t.path(), c.which, false)), c.names);
    std::vector<std::string> full;
    for (const auto& n : c.names) full.push_back(t.path() + "/" + n);
    EXPECT_EQ(sorted(list_folder(t.path(), c.which, true)), full);
  }
}

TEST(FolderListing, FullPathsKeepTheFolderTextAsGiven) {
  testing::FileTree t;
  t.file("sub/x.txt");
  EXPECT_EQ(list_folder(t.path() + "/sub/.", Listing::files, true),
            std::vector<std::string>{t.path() + "/sub/./x.txt"});
  // The name is joined to the text with a slash even after a closing slash, so "sub/" gives
  // "sub//x.txt".
  EXPECT_EQ(list_folder(t.path() + "//sub/", Listing::files, true),
            std::vector<std::string>{t.path() + "//sub//x.txt"});
  // The root is the exception: its entry is "/tmp", not "//tmp".
  const auto root = list_folder("/", Listing::folders, true);
  EXPECT_NE(std::find(root.begin(), root.end(), "/tmp"), root.end());
}

TEST(FolderListing, NoFolderGivesNothingAndAnUnlistableFolderRaises) {
  testing::FileTree t;
  EXPECT_TRUE(list_folder(t.file("f"), Listing::files_and_folders, true).empty());
  EXPECT_TRUE(list_folder(t / "missing", Listing::files, true).empty());
  EXPECT_TRUE(list_folder("", Listing::files, true).empty());
  inject_failure(FileOp::list, t.path(), EACCES);
  try {
    list_folder(t.path(), Listing::files, true);
    // Without this line the test would pass if the call returned normally, as the code is only
    // checked in the handler.
    ADD_FAILURE() << "listed a folder that may not be listed";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), EACCES);
  }
  clear_injected_failures();
}

TEST(FolderListing, ListingNames) {
  EXPECT_EQ(listing_from_name("file"), Listing::files);
  EXPECT_THROW(listing_from_name("Folder"), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::files
