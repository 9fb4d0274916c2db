/*
 * Runs replace_file, append_file and files::read_file against real files in a temporary tree and
 * checks the bytes that remain after success and after failure. Failures come in two ways: a
 * lowered file size limit makes the kernel refuse a write part way, and an injected failure gives
 * one operation on one path a chosen error. The limit holds for the whole process, so it lives in
 * an inner scope that ends before the file is checked.
 */
#include "files/file_contents.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/errors.hpp"
#include "files/fault_hook.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

using testing::read_file;

// Files may not grow past `bytes` while it lives: writes beyond fail with
// EFBIG, the real refusal of a full disk or quota.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Ignored before the limit drops: the default action of SIGXFSZ ends the process, while an
    // ignored signal lets write return EFBIG.
    old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit moves, because an unprivileged process could not raise a lowered hard
    // limit again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  sighandler_t old_signal_;
};

TEST(FileContents, ReplaceNeverLeavesAHalfWrittenFile) {
  testing::FileTree t;
  const std::string path = t.file("notes.txt", "old content");
  ::chmod(path.c_str(), 0600);
  {
    FileSizeLimit limit(100);
    EXPECT_THROW(replace_file(path, std::string(1000, 'x')), core::SystemError);
  }
  EXPECT_EQ(read_file(path), "old content");
  replace_file(path, "new");
  EXPECT_EQ(read_file(path), "new");
  struct stat st{};
  ::stat(path.c_str(), &st);
  // The mode set before both calls must survive them; a replacement file made with default
  // permissions would show here.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // One entry means that neither the failed nor the successful call left a temporary file beside
  // notes.txt.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path()), {}), 1);
}

TEST(FileContents, ReplaceFollowsALinkAndRefusesFolders) {
  testing::FileTree t;
  const std::string real = t.file("real.txt", "old");
  const std::string link = t.link("link.txt", "real.txt");
  replace_file(link, "through the link");
  EXPECT_EQ(read_file(real), "through the link");
  // Renaming a new file over the link's own path would pass the content check through the link,
  // but not this one.
  EXPECT_EQ(std::filesystem::read_symlink(link), "real.txt");
  EXPECT_THROW(replace_file(t.folder("dir"), "x"), core::SystemError);
  EXPECT_THROW(replace_file(t / "missing/f.txt", "x"), core::SystemError);
  EXPECT_THROW(replace_file("", "x"), core::SystemError);
  replace_file(t / "fresh.txt", "");
  EXPECT_EQ(read_file(t / "fresh.txt"), "");
}

TEST(FileContents, AppendSkipsTheMarkOnANonEmptyFileAndUndoesAFailedWrite) {
  testing::FileTree t;
  const std::string path = t / "log.txt";
  // The explicit length keeps the closing zero byte. The last argument counts the leading bytes to
  // drop when the file already has content, so two appends of 4 bytes leave 4 + 2 = 6.
  append_file(path, std::string("\xff\xfe" "a\0", 4), 2);  // new file: the mark stays
  append_file(path, std::string("\xff\xfe" "b\0", 4), 2);  // goes on: no second mark
  EXPECT_EQ(read_file(path), std::string("\xff\xfe" "a\0" "b\0", 6));
  const std::string before = read_file(path);
  {
    // The file holds 6 bytes, so the limit is 16: there is room for 10 of the 100 new bytes, and
    // whatever lands must be taken back.
    FileSizeLimit limit(before.size() + 10);
    EXPECT_THROW(append_file(path, std::string(100, 'x')), core::SystemError);
  }
  EXPECT_EQ(read_file(path), before);
  inject_failure(FileOp::write, path, EROFS);
  EXPECT_THROW(append_file(path, "y"), core::SystemError);
  clear_injected_failures();
}

TEST(FileContents, ReadGivesTheBytesOrAnOsError) {
  testing::FileTree t;
  const std::string bytes("\x00\xff\xfe text \r\n", 10);
  // Qualified, because plain read_file means the test helper here.
  EXPECT_EQ(files::read_file(t.file("b.bin", bytes)), bytes);
  EXPECT_THROW(files::read_file(t / "none"), core::SystemError);
  EXPECT_THROW(files::read_file(t.folder("d")), core::SystemError);
  inject_failure(FileOp::read, "b.bin", EACCES);
  EXPECT_THROW(files::read_file(t / "b.bin"), core::SystemError);
  clear_injected_failures();
}

}  // namespace
}  // namespace qv::files
