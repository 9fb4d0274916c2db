#include "files/in_place_record.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unique_fd.hpp"
#include "files/torn_file_check.hpp"
#include "temp_folder.hpp"

namespace qv::files {
namespace {

const FileIdentity kId{2049, 123456, 1700000000, 999999999};

TEST(InPlaceRecord, ReadsBackWhatItWrote) {
  const std::string text = record_text(kId, 5000, 70000, "/srv/a\nb\\c.ini") + "old bytes";
  const auto rec = parse_record(text);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->id.dev, kId.dev);
  EXPECT_EQ(rec->id.ino, kId.ino);
  EXPECT_EQ(rec->id.born_sec, kId.born_sec);
  EXPECT_EQ(rec->id.born_nsec, kId.born_nsec);
  EXPECT_EQ(rec->old_size, 5000);
  EXPECT_EQ(rec->new_size, 70000);
  EXPECT_EQ(text.substr(static_cast<std::size_t>(rec->header)), "old bytes");
  // The old bytes, then 18 page digests of 8 bytes.
  EXPECT_EQ(backup_length(*rec), rec->header + 5000 + 18 * 8);
}

TEST(InPlaceRecord, ReadsBackARecordWhateverThePathsLength) {
  // The path is there for a reader; a long one (a deep working folder, a
  // name of escaped characters) must not make the record one that no
  // writer reads back.
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"a short path", "/srv/team.ini"},
      {"a path longer than a record", "/" + std::string(20000, 'a')},
      {"line ends that double when escaped", "/" + std::string(9000, '\n')},
      {"backslashes that double when escaped", "/" + std::string(9000, '\\')},
  };
  for (const auto& c : cases) {
    const std::string text = record_text(kId, 5000, 70000, c.path);
    const auto rec = parse_record(text + "old bytes");
    ASSERT_TRUE(rec) << c.what;
    EXPECT_EQ(rec->header, static_cast<off_t>(text.size())) << c.what;
    EXPECT_EQ(rec->old_size, 5000) << c.what;
    EXPECT_EQ(rec->new_size, 70000) << c.what;
  }
}

std::string record_with(const std::string& size, const std::string& new_size, const std::string& born = "5.000000001") {
  return "qvrpa in-place backup 2\nfile 1 2\nborn " + born + "\nsize " + size + "\nnew " + new_size +
         "\npath /a\n\n";
}

TEST(InPlaceRecord, RefusesWhatNoWriterMakes) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      // Sums past the largest file offset: the backup's length cannot be told.
      {"an old length near 2^63", record_with("9223372036854775800", "0")},
      {"old bytes and digests past 2^63 together", record_with("9223372036854000000", "9223372036854000000")},
      {"an old length past 2^63", record_with("9223372036854775808", "0")},
      {"a length of twenty nines", record_with("99999999999999999999", "0")},
      {"a negative length", record_with("-1", "0")},
      {"a signed length", record_with("+1", "0")},
      {"nanoseconds past a second", record_with("1", "1", "5.1000000000")},
      {"no empty line after it", record_with("1", "1").substr(0, record_with("1", "1").size() - 1)},
      {"a line too many", "qvrpa in-place backup 2\nfile 1 2\nborn 5.0\nsize 1\nnew 1\npath /a\nmore\n\n"},
      {"an earlier layout", "qvrpa in-place backup\nfile 1 2\nborn 5.0\nsize 00000000000000000001\npath /a\n\n"},
      {"another file's magic", "qvrpa in-place backup 3\nfile 1 2\nborn 5.0\nsize 1\nnew 1\npath /a\n\n"},
      {"nothing", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_record(c.text)) << c.what;
  // Large lengths whose sum still fits.
  EXPECT_TRUE(parse_record(record_with("4611686018427387904", "1000")));
}

// A file and its backup as a rewrite from `old` to `fresh` leaves them.
class TornFile {
 public:
  TornFile(const std::string& old, const std::string& fresh) {
    const std::string backup = record_text(kId, static_cast<off_t>(old.size()), static_cast<off_t>(fresh.size()), "/f") +
                               old + page_digests(fresh);
    testing::write_file(folder_ / "backup", backup);
    record_ = *parse_record(backup);
    backup_.reset(::open((folder_ / "backup").c_str(), O_RDONLY | O_CLOEXEC));
  }

  bool as_left(const std::string& now) {
    testing::write_file(folder_ / "file", now);
    core::UniqueFd fd(::open((folder_ / "file").c_str(), O_RDONLY | O_CLOEXEC));
    return as_left_by_stopped_rewrite(fd.get(), backup_.get(), record_);
  }

 private:
  testing::TempFolder folder_;
  BackupRecord record_;
  core::UniqueFd backup_;
};

// `count` bytes of a pattern that differs from page to page.
std::string pattern(char base, std::size_t count) {
  std::string s(count, base);
  for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>(base + (i / 4096) % 7 + (i % 3));
  return s;
}

TEST(InPlaceRecord, TellsATornFileFromOneChangedSince) {
  constexpr std::size_t P = 4096;
  const std::string old = pattern('a', 3 * P + 100);
  const std::string shorter = pattern('n', 2 * P + 10), longer = pattern('N', 5 * P + 1);
  const auto mix = [](const std::string& head, std::size_t n, const std::string& tail) {
    return head.substr(0, n) + tail.substr(std::min(n, tail.size()));
  };
  const struct {
    const char* what;
    const std::string& fresh;
    std::string now;
    bool as_left;
  } cases[] = {
      {"untouched", shorter, old, true},
      {"one page written", shorter, mix(shorter, P, old), true},
      // The page where the new content ends holds new bytes, then old ones.
      {"all new bytes written, the length not yet cut", shorter, mix(shorter, shorter.size(), old), true},
      {"cut to the new length", shorter, shorter, true},
      {"grown by two pages", longer, longer.substr(0, 5 * P), true},
      {"grown to the new length", longer, longer, true},
      // A power cut may keep the later page and lose the earlier one.
      {"the second page written, not the first", shorter, old.substr(0, P) + shorter.substr(P, P) + old.substr(2 * P),
       true},
      {"a byte changed in the old part", shorter, mix(shorter, P, old).replace(3 * P, 1, "?"), false},
      {"a byte changed in the new part", shorter, mix(shorter, P, old).replace(10, 1, "?"), false},
      {"repaired by its owner", shorter, "[a]\nkey = repaired\n", false},
      {"repaired to a length in the range", shorter, std::string(old.size(), 'r'), false},
      {"added to after the tear", shorter, mix(shorter, P, old) + "tail\n", false},
      {"added to after growing", longer, longer.substr(0, 4 * P) + "tail\n", false},
      {"cut in the middle of a new page", longer, longer.substr(0, 4 * P - 10), false},
      {"emptied", shorter, "", false},
  };
  for (const auto& c : cases) {
    TornFile torn(old, c.fresh);
    EXPECT_EQ(torn.as_left(c.now), c.as_left) << c.what;
  }
  TornFile to_nothing(old, "");
  EXPECT_TRUE(to_nothing.as_left(""));
  EXPECT_TRUE(to_nothing.as_left(old));
}

}  // namespace
}  // namespace qv::files
