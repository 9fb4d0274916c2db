#include "files/log_rotation.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "temp_folder.hpp"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_file;
using qv::testing::TempFolder;
using qv::testing::write_file;

mode_t mode_of(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The modes asked for at creation reach the disk unchanged.
class LogRotation : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override { ::umask(old_umask_); }

  TempFolder folder;
  std::string log = folder / "AutomationLog.txt";

 private:
  mode_t old_umask_ = 0;
};

TEST_F(LogRotation, RotatesOnlyAFileLargerThanTheLimit) {
  struct Case {
    std::size_t size;
    std::uintmax_t limit;
    bool rotates;
  };
  const Case cases[] = {{10, 10, false}, {11, 10, true}, {0, 0, false}, {1, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, limit " << c.limit);
    fs::remove(log);
    fs::remove(log + ".stamp");
    const std::string content(c.size, 'x');
    write_file(log, content);
    EXPECT_EQ(rotate_log(log, c.limit, "stamp"), c.rotates);
    if (c.rotates) {
      EXPECT_EQ(read_file(log + ".stamp"), content);
      EXPECT_EQ(read_file(log), "");
      EXPECT_EQ(mode_of(log), 0644u);
    } else {
      EXPECT_EQ(read_file(log), content);
      EXPECT_FALSE(fs::exists(log + ".stamp"));
    }
  }
}

TEST_F(LogRotation, LeavesMissingAndNonRegularPathsAlone) {
  EXPECT_FALSE(rotate_log(log, 0, "stamp"));
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(rotate_log(folder / "missing/AutomationLog.txt", 0, "stamp"));

  fs::create_directory(log);
  write_file(log + "/inside", "keeps the folder larger than nothing");
  EXPECT_FALSE(rotate_log(log, 0, "stamp"));
  EXPECT_TRUE(fs::is_directory(log));
  EXPECT_FALSE(fs::exists(log + ".stamp"));
}

TEST_F(LogRotation, NeverReplacesAnEarlierRotatedLog) {
  write_file(log, "current log");
  write_file(log + ".stamp", "earlier log");
  try {
    rotate_log(log, 0, "stamp");
    ADD_FAILURE() << "rotation over an existing file did not raise";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), EEXIST);
  }
  EXPECT_EQ(read_file(log), "current log");
  EXPECT_EQ(read_file(log + ".stamp"), "earlier log");
}

TEST_F(LogRotation, AppendLineCreatesThenAppends) {
  append_line(log, "first");
  EXPECT_EQ(mode_of(log), 0644u);
  append_line(log, "");
  append_line(log, "third");
  EXPECT_EQ(read_file(log), "first\n\nthird\n");
}

TEST_F(LogRotation, AppendLineFailureNamesThePath) {
  std::string path = folder / "missing/AutomationLog.txt";
  try {
    append_line(path, "line");
    ADD_FAILURE() << "appending in a missing folder did not raise";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

TEST_F(LogRotation, LinesFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  // Long lines, each of one letter, so that any split or interleaving shows.
  auto line_of = [](int thread, int n) {
    return std::string(1000 + n, static_cast<char>('a' + thread));
  };
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int n = 0; n < kLines; ++n) append_line(log, line_of(t, n));
    });
  for (auto& w : writers) w.join();

  std::istringstream lines(read_file(log));
  std::vector<int> next(kThreads, 0);
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    int t = line[0] - 'a';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 20);
    ASSERT_EQ(line, line_of(t, next[t])) << "thread " << t << " line " << next[t];
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

// A small file system of its own, filled up by the test (mounting needs
// root; elsewhere the test is skipped).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& where) : where_(where) {
    fs::create_directory(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

TEST_F(LogRotation, ALineThatDoesNotFitLeavesTheLogAsItWas) {
  SmallFileSystem disk(folder / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string path = folder / "disk/AutomationLog.txt";
  append_line(path, "first");
  // Part of the line fits before the disk is full.
  try {
    append_line(path, std::string(100000, 'x'));
    ADD_FAILURE() << "a line larger than the disk was written";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOSPC);
  }
  EXPECT_EQ(read_file(path), "first\n");
  append_line(path, "next");
  EXPECT_EQ(read_file(path), "first\nnext\n");
}

}  // namespace
}  // namespace qv::files
