// The key that seals the records a user's processes leave on the display:
// made once, readable by the user alone, found by every later process; a
// file in its place that is not such a key (open to others, a link, another
// length) is never used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/records_key.hpp"
#include "temp_folder.hpp"

namespace qv::core {
namespace {

using qv::testing::TempFolder;
using qv::testing::read_file;
using qv::testing::write_file;

const std::string kPlanted(32, 'k');

std::string bytes_of(const RecordsKey& key) { return std::string(key.begin(), key.end()); }

// The key file as the next process finds it: a file of the user's, 0600, of
// the key's bytes.
void expect_key_file(const std::string& path, const RecordsKey& key) {
  struct stat st{};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(path), bytes_of(key));
}

TEST(RecordsKey, IsMadeOnceAndFoundAgain) {
  TempFolder folder;
  const RecordsKey made = records_key_in(folder.path());
  expect_key_file(folder / "records-key", made);
  EXPECT_EQ(records_key_in(folder.path()), made);
  EXPECT_NE(bytes_of(made), std::string(32, '\0'));
}

struct Planted {
  const char* name;
  void (*plant)(const TempFolder& folder, const std::string& key_path);
};

class RecordsKeyPlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(RecordsKeyPlanted, IsReplaced) {
  TempFolder folder;
  const std::string path = folder / "records-key";
  GetParam().plant(folder, path);
  const RecordsKey key = records_key_in(folder.path());
  EXPECT_NE(bytes_of(key), kPlanted);
  expect_key_file(path, key);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordsKeyPlanted,
    ::testing::Values(
        Planted{"OpenToOthers",
                [](const TempFolder&, const std::string& path) {
                  write_file(path, kPlanted);
                  ::chmod(path.c_str(), 0644);
                }},
        Planted{"ALinkToAKeyElsewhere",
                [](const TempFolder& folder, const std::string& path) {
                  write_file(folder / "elsewhere", kPlanted);
                  ::chmod((folder / "elsewhere").c_str(), 0600);
                  ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), path.c_str()), 0);
                }},
        Planted{"Shorter",
                [](const TempFolder&, const std::string& path) {
                  write_file(path, kPlanted.substr(1));
                  ::chmod(path.c_str(), 0600);
                }},
        Planted{"Longer",
                [](const TempFolder&, const std::string& path) {
                  write_file(path, kPlanted + "k");
                  ::chmod(path.c_str(), 0600);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::core
