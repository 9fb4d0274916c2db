/*
 * Runs copy_file, copy_tree, move_into and names_clash on real folders and checks what the disk
 * holds afterwards. The fixture gives a test its own tree `t` and a fixed umask, and clears
 * injected failures when the test ends. In the copy_tree calls the third argument says whether
 * files of the same name are replaced, the fourth whether the source goes away (a move). Entries
 * that fail are gathered and thrown at the end as one TreeCopyError, so tests look at both the
 * error and what was copied all the same.
 */
#include "files/tree_copy.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "files/fault_hook.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

using testing::exists_entry;
using testing::read_file;

// Uses lstat, so a link is seen as itself and not as what it points to. A missing entry gives a
// zeroed struct.
struct stat stat_of(const std::string& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st;
}

// Acts on a link itself, never on its target. Call it after the content is in place, because
// writing a file or adding an entry to a folder moves the modification time again.
void set_times(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The umask belongs to the whole process, so it is saved and put back. With 022 a plain new file
// gets 0644 and a plain new folder 0755, which lets the tests tell a carried mode from a default
// one.
class TreeCopy : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override {
    ::umask(old_umask_);
    // Runs even when an ASSERT has left the test early, so no failure set for one test reaches the
    // next.
    clear_injected_failures();
  }
  testing::FileTree t;

 private:
  mode_t old_umask_ = 0;
};

TEST_F(TreeCopy, CopyFileCarriesModeAndOnlyWithTimesItsTimes) {
  const std::string src = t.file("src.txt", "content");
  ::chmod(src.c_str(), 0640);
  // A time in 2001 that no fresh copy can have by chance.
  set_times(src, 1000000000);
  t.folder("dst");
  copy_file(src, t / "dst", false);  // into the folder under its own name
  EXPECT_EQ(read_file(t / "dst/src.txt"), "content");
  // The mask drops the file type bits from st_mode. Had the mode not been carried, the copy would
  // have 0644 here.
  EXPECT_EQ(stat_of(t / "dst/src.txt").st_mode & 07777, 0640u);
  EXPECT_NE(stat_of(t / "dst/src.txt").st_mtime, 1000000000);
  copy_file(src, t / "dst/with_times.txt", true);
  EXPECT_EQ(stat_of(t / "dst/with_times.txt").st_mtime, 1000000000);
}

TEST_F(TreeCopy, CopyFileReplacesWholeOrNotAtAllAndNeverOntoItself) {
  const std::string src = t.file("src.txt", "new");
  const std::string dst = t.file("dst.txt", "old");
  // The disk is full only once the copy writes, so the old text survives only if dst.txt is not
  // emptied first.
  inject_failure(FileOp::write, dst, ENOSPC);
  EXPECT_THROW(copy_file(src, dst, true), core::SystemError);
  EXPECT_EQ(read_file(dst), "old");
  clear_injected_failures();
  copy_file(src, dst, true);
  EXPECT_EQ(read_file(dst), "new");
  EXPECT_THROW(copy_file(src, src, true), core::Error);
  // The alias is the same file under another path, so comparing path texts would not notice it. It
  // is also the third entry counted below, beside src.txt and dst.txt.
  EXPECT_THROW(copy_file(src, t.link("alias", src), true), core::Error);
  EXPECT_EQ(read_file(src), "new");
  // No temporary file is left behind by either outcome.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path()), {}), 3);
}

TEST_F(TreeCopy, MergesIntoTheTargetKeepingOrReplacingSameNames) {
  t.file("src/a.txt", "A");
  t.file("src/same.txt", "new");
  t.file("src/sub/b.txt", "B");
  t.folder("src/empty");
  t.file("dst/same.txt", "old");
  t.file("dst/own.txt", "mine");
  copy_tree(t / "src", t / "dst", false, false);
  EXPECT_EQ(read_file(t / "dst/a.txt"), "A");
  EXPECT_EQ(read_file(t / "dst/sub/b.txt"), "B");
  EXPECT_TRUE(std::filesystem::is_directory(t / "dst/empty"));
  EXPECT_EQ(read_file(t / "dst/same.txt"), "old");
  EXPECT_EQ(read_file(t / "dst/own.txt"), "mine");
  EXPECT_EQ(read_file(t / "src/a.txt"), "A");  // a copy leaves the source
  // The second run meets folders and files that the first one made, and an existing folder is no
  // error.
  copy_tree(t / "src", t / "dst", true, false);
  EXPECT_EQ(read_file(t / "dst/same.txt"), "new");
}

TEST_F(TreeCopy, FolderModeOnlyOntoFoldersItMadeTimesOntoAll) {
  t.file("src/sub/f", "x");
  ::chmod((t / "src/sub").c_str(), 0700);
  ::chmod((t / "src").c_str(), 0750);
  // The two folders get different times, so a time set on the wrong one would show.
  set_times(t / "src/sub", 1100000000);
  set_times(t / "src", 1200000000);
  const std::string dst = t.folder("dst");
  ::chmod(dst.c_str(), 0755);
  copy_tree(t / "src", dst, false, false);
  EXPECT_EQ(stat_of(dst).st_mode & 07777, 0755u);  // existed: keeps its bits
  // Creating entries in a folder changes its time, so the copy has to set a folder's times after
  // filling it.
  EXPECT_EQ(stat_of(dst).st_mtime, 1200000000);
  EXPECT_EQ(stat_of(t / "dst/sub").st_mode & 07777, 0700u);  // made by the copy
  EXPECT_EQ(stat_of(t / "dst/sub").st_mtime, 1100000000);
}

TEST_F(TreeCopy, AFolderLoopIsAFailureNotAnEndlessCopy) {
  t.file("src/a.txt", "A");
  // Followed, the link leads to src/sub/back/sub/back and so on without end.
  t.link("src/sub/back", t / "src");
  t.file("src/sub/b.txt", "B");
  try {
    copy_tree(t / "src", t / "dst", false, false);
    ADD_FAILURE() << "a loop went unnoticed";
  } catch (const TreeCopyError& e) {
    // ASSERT, as the next line would read past the end of an empty list.
    ASSERT_EQ(e.failures().size(), 1u);
    EXPECT_EQ(e.failures()[0].source, t / "src/sub/back");
  }
  // Everything else was copied all the same.
  EXPECT_EQ(read_file(t / "dst/a.txt"), "A");
  EXPECT_EQ(read_file(t / "dst/sub/b.txt"), "B");
}

TEST_F(TreeCopy, OneFailedEntryDoesNotStopTheOthers) {
  t.file("src/a.txt", "A");
  t.file("src/bad.txt", "X");
  // With a.txt before bad.txt and z.txt after it, one file still follows the failure, in name
  // order or in reverse.
  t.file("src/z.txt", "Z");
  inject_failure(FileOp::read, "bad.txt", EACCES);
  try {
    copy_tree(t / "src", t / "dst", false, false);
    ADD_FAILURE();
  } catch (const TreeCopyError& e) {
    ASSERT_EQ(e.failures().size(), 1u);
    EXPECT_EQ(e.failures()[0].target, t / "dst/bad.txt");
  }
  EXPECT_EQ(read_file(t / "dst/a.txt"), "A");
  EXPECT_EQ(read_file(t / "dst/z.txt"), "Z");
}

TEST_F(TreeCopy, MoveMergesRemovesWhatItEmptiedAndKeepsWhatItSkipped) {
  t.file("src/moved.txt", "m");
  t.file("src/clash.txt", "src");
  t.file("src/sub/deep.txt", "d");
  t.file("dst/clash.txt", "dst");
  // clash.txt is not replaced, so it stays in src, and src with it; sub loses its one file and
  // goes.
  copy_tree(t / "src", t / "dst", false, true);
  EXPECT_EQ(read_file(t / "dst/moved.txt"), "m");
  EXPECT_EQ(read_file(t / "dst/sub/deep.txt"), "d");
  EXPECT_EQ(read_file(t / "dst/clash.txt"), "dst");
  EXPECT_FALSE(exists_entry(t / "src/moved.txt"));
  EXPECT_FALSE(exists_entry(t / "src/sub"));  // emptied, so removed
  EXPECT_EQ(read_file(t / "src/clash.txt"), "src");  // skipped, so kept
}

TEST_F(TreeCopy, MoveTakesLinksAsLinks) {
  const std::string outside = t.file("outside/data.txt", "keep");
  // Followed on a move, this link would have the files of outside/ copied and then deleted where
  // they really are.
  t.link("src/to_outside", t / "outside");
  t.link("src/to_file", outside);
  t.link("src/broken", "nowhere");
  t.folder("dst");
  copy_tree(t / "src", t / "dst", false, true);
  for (const std::string name : {"to_outside", "to_file", "broken"}) {
    EXPECT_TRUE(S_ISLNK(stat_of(t / ("dst/" + name)).st_mode)) << name;
  }
  EXPECT_EQ(std::filesystem::read_symlink(t / "dst/broken"), "nowhere");
  EXPECT_EQ(read_file(outside), "keep");  // never emptied through the link
  // With all three links moved, src is empty and is removed as well.
  EXPECT_FALSE(exists_entry(t / "src"));
}

TEST_F(TreeCopy, MoveIntoIsOneRenameWhenNothingIsInTheWay) {
  t.file("src/sub/f.txt", "f");
  t.folder("src/empty");
  // A rename keeps the inode, while a copy gets a new one. It has to be read before the move, when
  // the path still exists.
  const auto inode = stat_of(t / "src").st_ino;
  t.folder("dst");
  move_into(t / "src", t / "dst", false);
  EXPECT_EQ(stat_of(t / "dst/src").st_ino, inode);
  EXPECT_TRUE(std::filesystem::is_directory(t / "dst/src/empty"));
  EXPECT_FALSE(exists_entry(t / "src"));
}

TEST_F(TreeCopy, MoveIntoReplacesAFileByCopyAndRefusesItsOwnSubfolder) {
  t.file("a.txt", "new");
  t.file("dst/a.txt", "old");
  move_into(t / "a.txt", t / "dst", true);
  EXPECT_EQ(read_file(t / "dst/a.txt"), "new");
  EXPECT_FALSE(exists_entry(t / "a.txt"));

  t.file("tree/sub/x", "x");
  // A folder can't go below itself: a rename is refused by the system, and a copy would meet its
  // own output. The check after this one makes sure that no half-made tree/sub/tree is left.
  EXPECT_THROW(move_into(t / "tree", t / "tree/sub", false), core::Error);
  EXPECT_EQ(read_file(t / "tree/sub/x"), "x");
  EXPECT_FALSE(exists_entry(t / "tree/sub/tree"));
}

TEST_F(TreeCopy, MoveIntoALinkItselfMovesTheLink) {
  const std::string target = t.file("real/f", "f");
  t.link("alias", t / "real");
  t.folder("dst");
  // The source path is itself a link to a folder. The link moves, and real/ stays where it is.
  move_into(t / "alias", t / "dst", false);
  EXPECT_TRUE(S_ISLNK(stat_of(t / "dst/alias").st_mode));
  EXPECT_EQ(read_file(target), "f");
}

TEST_F(TreeCopy, HooksChooseWhatIsSkippedAndHowFilesAreCopied) {
  t.file("src/a.txt", "A");
  t.file("src/a.log", "L");
  t.file("src/bad.txt", "B");
  t.file("src/sub/c.log", "C");
  TreeCopyHooks hooks;
  // Gets a folder and the names in it and answers which to leave out. It is asked for subfolders
  // too, as sub/c.log shows.
  hooks.ignore = [](const std::string&, const std::vector<std::string>& names) {
    std::vector<std::string> skip;
    // The length is tested first, because size() - 4 would wrap around for a shorter name. A file
    // called just ".log" is not skipped.
    for (const auto& name : names)
      if (name.size() > 4 && name.substr(name.size() - 4) == ".log") skip.push_back(name);
    return skip;
  };
  std::vector<std::string> copied;
  hooks.copy = [&](const std::string& from, const std::string& to) {
    // Thrown before the target is recorded, so `copied` lists only files that were really handed
    // to copy_file.
    if (from.find("bad") != std::string::npos) throw core::SystemError(EACCES, "refused " + from);
    copied.push_back(to);
    copy_file(from, to, true);
  };
  try {
    copy_tree(t / "src", t / "dst", false, true, {}, hooks);
    FAIL() << "the refused copy was not reported";
  } catch (const TreeCopyError& e) {
    ASSERT_EQ(e.failures().size(), 1u);
    // The reason is the hook's own text with nothing added.
    EXPECT_EQ(e.failures()[0].reason, "refused " + (t / "src/bad.txt"));
  }
  EXPECT_EQ(copied, std::vector<std::string>{t / "dst/a.txt"});
  // Skipped and failed entries stay, and so do their folders.
  EXPECT_EQ(read_file(t / "src/a.log"), "L");
  EXPECT_EQ(read_file(t / "src/bad.txt"), "B");
  EXPECT_EQ(read_file(t / "src/sub/c.log"), "C");
  EXPECT_FALSE(exists_entry(t / "src/a.txt"));
  EXPECT_FALSE(exists_entry(t / "dst/sub/c.log"));
}

TEST_F(TreeCopy, MoveIntoAnswersWhereTheSourceWent) {
  t.file("a.txt", "new");
  t.file("dst/a.txt", "old");
  t.file("b.txt", "b");
  EXPECT_EQ(move_into(t / "b.txt", t / "dst", false), t / "dst/b.txt");
  int copies = 0;
  TreeCopyHooks hooks;
  hooks.copy = [&](const std::string& from, const std::string& to) {
    ++copies;
    copy_file(from, to, true);
  };
  EXPECT_EQ(move_into(t / "a.txt", t / "dst", true, {}, hooks), t / "dst/a.txt");
  // Replacing dst/a.txt goes through the hook, even within one file system.
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(read_file(t / "dst/a.txt"), "new");
  // A folder moved to where it already is gives an empty answer and no error, unlike a move into
  // its own subfolder, which throws.
  EXPECT_EQ(move_into(t / "dst", t / "dst", false), "");
}

// A move to another file system copies, then deletes: no source goes before
// its copy, and the copy's name in its folder, are on the disk. /dev/shm is a
// file system of its own beside /tmp. A flush that fails (EIO, the disk's
// own refusal) keeps the source.
TEST_F(TreeCopy, AMoveAcrossFileSystemsDeletesASourceOnlyOnceItsCopyIsOnDisk) {
  testing::FileTree shm("/dev/shm");
  // Within one file system a rename would do, and no flush would stand between copy and deletion.
  if (stat_of(shm.path()).st_dev == stat_of(t.path()).st_dev) GTEST_SKIP() << "one file system";
  struct Case {
    const char* what;
    std::string source;       // below shm
    std::string copy;         // where the copy of "kept.txt" lands, below t
    std::string unflushable;  // below t
  };
  const std::vector<Case> cases{
      {"a file", "kept.txt", "kept.txt", "kept.txt"},
      {"the folder of a file", "kept.txt", "kept.txt", ""},
      {"a file of a folder", "tree", "tree/kept.txt", "tree/kept.txt"},
      {"the folder a folder's file lands in", "tree", "tree/kept.txt", "tree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each round, since the round before has moved some of them away.
    shm.file("kept.txt", "K");
    shm.file("tree/kept.txt", "K");
    shm.file("tree/moved.txt", "M");
    // An empty name stands for t's own folder, which holds the name of the file copied into it.
    const std::string unflushable = c.unflushable.empty() ? t.path() : t / c.unflushable;
    inject_failure(FileOp::sync, unflushable, EIO);
    EXPECT_THROW(move_into(shm / c.source, t.path(), true), core::Error);
    // Only kept.txt is checked after the failure; moved.txt may have been copied, flushed and
    // deleted by then.
    EXPECT_EQ(read_file(shm / "kept.txt"), "K");
    EXPECT_EQ(read_file(shm / "tree/kept.txt"), "K");
    clear_injected_failures();
    // Flushed, it moves.
    EXPECT_EQ(move_into(shm / c.source, t.path(), true), t / c.source);
    EXPECT_FALSE(exists_entry(shm / c.source));
    EXPECT_EQ(read_file(t / c.copy), "K");
    // Clears the target, so the next round can't find a copy from this one.
    std::filesystem::remove_all(t / c.source);
  }
}

// Two files or two folders of one name can be merged; a file and a folder can't. Names are
// compared between the two lists as given, so only_a, absent from the second, is no clash.
TEST_F(TreeCopy, NamesClashOnlyFileAgainstSomethingElse) {
  t.file("a/same_file");
  t.file("b/same_file");
  t.folder("a/same_folder");
  t.folder("b/same_folder");
  t.file("a/only_a");
  EXPECT_FALSE(names_clash(t / "a", t / "b", {"same_file", "same_folder", "only_a"},
                           {"same_file", "same_folder"}));
  t.folder("b/x");
  t.file("a/x");
  EXPECT_TRUE(names_clash(t / "a", t / "b", {"x"}, {"x"}));
  EXPECT_FALSE(names_clash(t / "a", t / "b", {"x"}, {"X"}));  // case counts
}

}  // namespace
}  // namespace qv::files
