/*
 * Checks copy_span on real descriptors: sparse files, a target with old contents, a /proc file, a
 * pipe and a target that cannot be written. The calls give a source and its offset, a target and
 * its offset, a length where -1 means up to the end, and a flag that is true where the target
 * holds no old bytes to overwrite. Results are judged by the bytes, the length and the disk space
 * of the target.
 */
#include "files/stream_copy.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unique_fd.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

constexpr off_t kMiB = 1 << 20;

// A file of `size` bytes whose only data are `text` at each offset of `at`:
// the rest is holes.
std::string sparse_file(testing::FileTree& t, const std::string& name, off_t size, const std::string& text,
                        std::initializer_list<off_t> at) {
  const std::string path = t.file(name);
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  // What is never written between the offsets stays a hole, and the ftruncate below stretches the
  // file to `size` with one more.
  for (off_t offset : at) EXPECT_EQ(::pwrite(fd.get(), text.data(), text.size(), offset), ssize_t(text.size()));
  EXPECT_EQ(::ftruncate(fd.get(), size), 0);
  return path;
}

std::string bytes_of(const std::string& path) { return testing::read_file(path); }

off_t allocated(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  // st_blocks counts units of 512 bytes whatever the file system's block size, and holes take
  // none.
  return static_cast<off_t>(st.st_blocks) * 512;
}

TEST(StreamCopy, HolesStayHolesInABlankTargetAndTheLengthIsKept) {
  testing::FileTree t;
  // Data at the start and in the middle; a hole at the end.
  const std::string source = sparse_file(t, "sparse", 64 * kMiB, "data", {0, 32 * kMiB});
  const std::string target = t.file("copy");
  core::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  core::UniqueFd to(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  const CopyResult r = copy_span(from.get(), 0, to.get(), 100, -1, true);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.copied, 64 * kMiB);
  const std::string copied = bytes_of(target);
  // The copy starts at offset 100, so the target is 100 bytes longer than the source.
  ASSERT_EQ(copied.size(), std::size_t(100 + 64 * kMiB));
  EXPECT_EQ(copied.substr(100), bytes_of(source));
  // Writing the zeros out would take about 64 MiB of disk space.
  EXPECT_LT(allocated(target), 4 * kMiB);
}

TEST(StreamCopy, HolesBecomeZerosOverATargetsOldBytes) {
  testing::FileTree t;
  const std::string source = sparse_file(t, "sparse", 3 * kMiB, "data", {kMiB});
  // The source's first megabyte is a hole: skipping it here would leave the old x bytes showing.
  const std::string target = t.file("full", std::string(4 * kMiB, 'x'));
  core::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  core::UniqueFd to(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  // Only the first two megabytes of the source, at the target's start.
  const CopyResult r = copy_span(from.get(), 0, to.get(), 0, 2 * kMiB, false);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.copied, 2 * kMiB);
  const std::string now = bytes_of(target);
  ASSERT_EQ(now.size(), std::size_t(4 * kMiB));
  EXPECT_EQ(now.substr(0, 2 * kMiB), bytes_of(source).substr(0, 2 * kMiB));
  EXPECT_EQ(now.substr(2 * kMiB), std::string(2 * kMiB, 'x'));
}

TEST(StreamCopy, AFileWhoseLengthSaysNothingIsReadToItsEnd) {
  testing::FileTree t;
  const std::string target = t.file("status");
  // Files in /proc report a size of 0, so only reading to the end finds their contents.
  core::UniqueFd from(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  core::UniqueFd to(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  const CopyResult r = copy_span(from.get(), 0, to.get(), 0, -1, true);
  EXPECT_EQ(r.err, 0);
  EXPECT_GT(r.copied, 0);
  EXPECT_NE(bytes_of(target).find("Name:"), std::string::npos);
}

TEST(StreamCopy, APipeIsReadInOrder) {
  testing::FileTree t;
  const std::string target = t.file("piped");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  core::UniqueFd from(ends[0]);
  {
    // The 14 bytes fit in the pipe's buffer, so the write does not block. The writer closes with
    // this scope; left open, it would keep the reader waiting for more.
    core::UniqueFd writer(ends[1]);
    ASSERT_EQ(::write(writer.get(), "through a pipe", 14), 14);
  }
  core::UniqueFd to(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  const CopyResult r = copy_span(from.get(), 0, to.get(), 0, -1, true);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(bytes_of(target), "through a pipe");
}

TEST(StreamCopy, AWriteThatFailsNamesTheTarget) {
  testing::FileTree t;
  const std::string source = t.file("source", "content");
  core::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  core::UniqueFd to(::open(source.c_str(), O_RDONLY | O_CLOEXEC));  // not open for writing
  const CopyResult r = copy_span(from.get(), 0, to.get(), 0, -1, true);
  EXPECT_EQ(r.err, EBADF);
  // The error code alone does not tell the two sides apart; false here puts the failure on the
  // target.
  EXPECT_FALSE(r.reading);
}

}  // namespace
}  // namespace qv::files
