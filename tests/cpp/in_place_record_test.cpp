#include "files/in_place_record.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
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
      {"the earlier layout with a new length", "qvrpa in-place backup\nfile 1 2\nborn 5.0\nsize 1\nnew 1\npath /a\n\n"},
      {"another file's magic", "qvrpa in-place backup 3\nfile 1 2\nborn 5.0\nsize 1\nnew 1\npath /a\n\n"},
      {"nothing", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_record(c.text)) << c.what;
  // Large lengths whose sum still fits.
  EXPECT_TRUE(parse_record(record_with("4611686018427387904", "1000")));
}

TEST(InPlaceRecord, ReadsTheEarlierLayout) {
  // Without the new content's length and digests: the old bytes end it.
  const std::string text = "qvrpa in-place backup\nfile 1 2\nborn 5.000000001\nsize 00000000000000000004\npath /a\n\n";
  const auto rec = parse_record(text + "oldb");
  ASSERT_TRUE(rec);
  EXPECT_FALSE(rec->traced);
  EXPECT_EQ(rec->old_size, 4);
  EXPECT_EQ(rec->new_size, 0);
  EXPECT_EQ(backup_length(*rec), static_cast<off_t>(text.size()) + 4);
  EXPECT_TRUE(parse_record(record_text(kId, 1, 1, "/a"))->traced);
}

// A file and its backup as a rewrite from `old` to `fresh` leaves them; a
// backup of the earlier layout where `fresh` is none.
class TornFile {
 public:
  TornFile(const std::string& old, const std::optional<std::string>& fresh) {
    const std::string backup =
        fresh ? record_text(kId, static_cast<off_t>(old.size()), static_cast<off_t>(fresh->size()), "/f") + old +
                    page_digests(*fresh)
              : "qvrpa in-place backup\nfile 1 2\nborn 5.0\nsize " + std::to_string(old.size()) + "\npath /f\n\n" + old;
    testing::write_file(folder_ / "backup", backup);
    record_ = *parse_record(backup);
    backup_.reset(::open((folder_ / "backup").c_str(), O_RDONLY | O_CLOEXEC));
  }

  SinceStop since(const std::string& now) {
    testing::write_file(folder_ / "file", now);
    core::UniqueFd fd(::open((folder_ / "file").c_str(), O_RDONLY | O_CLOEXEC));
    return since_stop(fd.get(), backup_.get(), record_);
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

using Kind = SinceStop::Kind;

TEST(InPlaceRecord, TellsATornFileFromOneAddedToOrChangedSince) {
  constexpr std::size_t P = 4096;
  const std::string old = pattern('a', 3 * P + 100);
  const std::string shorter = pattern('n', 2 * P + 10), longer = pattern('N', 5 * P + 1);
  const auto mix = [](const std::string& head, std::size_t n, const std::string& tail) {
    return head.substr(0, n) + tail.substr(std::min(n, tail.size()));
  };
  const std::string tail = "tail\n", zeros(P, '\0');
  const std::size_t O = old.size(), S = shorter.size(), L = longer.size();
  const struct {
    const char* what;
    const std::optional<std::string>& fresh;
    std::string now;
    Kind kind;
    std::size_t length;  // of what the rewrite left, where it was added to
  } cases[] = {
      {"untouched", shorter, old, Kind::as_left, O},
      {"one page written", shorter, mix(shorter, P, old), Kind::as_left, O},
      // The page where the new content ends holds new bytes, then old ones.
      {"all new bytes written, the length not yet cut", shorter, mix(shorter, S, old), Kind::as_left, O},
      {"cut to the new length", shorter, shorter, Kind::as_left, S},
      {"grown by two pages", longer, longer.substr(0, 5 * P), Kind::as_left, 5 * P},
      {"grown to the new length", longer, longer, Kind::as_left, L},
      // A power cut may keep the later page and lose the earlier one.
      {"the second page written, not the first", shorter, old.substr(0, P) + shorter.substr(P, P) + old.substr(2 * P),
       Kind::as_left, O},
      // A put-back makes a cut file long at once, then copies the old bytes.
      {"made long again by a put-back", shorter, old.substr(0, P) + shorter.substr(P) + std::string(O - S, '\0'),
       Kind::as_left, O},
      {"put back past the new end", shorter, old.substr(0, 3 * P) + std::string(O - 3 * P, '\0'), Kind::as_left, O},
      {"added to after the tear", shorter, mix(shorter, P, old) + tail, Kind::added_to, O},
      {"added to after the cut", shorter, shorter + tail, Kind::added_to, S},
      {"added to, untouched", shorter, old + tail, Kind::added_to, O},
      {"added to after growing", longer, longer.substr(0, 4 * P) + tail, Kind::added_to, 4 * P},
      {"added a page to after growing", longer, longer.substr(0, 4 * P) + pattern('t', P + 1), Kind::added_to, 4 * P},
      {"added to after growing to the new length", longer, longer + tail, Kind::added_to, L},
      {"zeros added after the cut", shorter, shorter + zeros, Kind::added_to, S},
      {"added to after a put-back made it long again", shorter, shorter + std::string(O - S, '\0') + tail,
       Kind::added_to, O},
      {"a byte changed in the old part", shorter, mix(shorter, P, old).replace(3 * P, 1, "?"), Kind::changed, 0},
      {"a byte changed in the new part", shorter, mix(shorter, P, old).replace(10, 1, "?"), Kind::changed, 0},
      {"repaired by its owner", shorter, "[a]\nkey = repaired\n", Kind::changed, 0},
      {"repaired to a length in the range", shorter, std::string(O, 'r'), Kind::changed, 0},
      // A rewrite cuts from the old length to the new one in one step.
      {"torn, then cut between the lengths", shorter, mix(shorter, S, old).substr(0, 3 * P), Kind::changed, 0},
      {"untouched, then cut between the lengths", shorter, old.substr(0, 3 * P), Kind::changed, 0},
      {"grown, then cut in the middle of a new page", longer, longer.substr(0, 4 * P - 10), Kind::changed, 0},
      {"untouched, then cut below both lengths", shorter, old.substr(0, 100), Kind::changed, 0},
      {"emptied", shorter, "", Kind::changed, 0},
  };
  for (const auto& c : cases) {
    TornFile torn(old, c.fresh);
    const SinceStop since = torn.since(c.now);
    EXPECT_EQ(since.kind, c.kind) << c.what;
    if (c.kind == Kind::added_to) {
      EXPECT_EQ(since.length, static_cast<off_t>(c.length)) << c.what;
    }
  }
}

TEST(InPlaceRecord, JudgesByWhatABackupRecords) {
  const std::string old(300, 'o');
  const std::optional<std::string> none;
  const struct {
    const char* what;
    std::optional<std::string> fresh;
    std::string now;
    Kind kind;
  } cases[] = {
      {"cut to nothing", std::string(), "", Kind::as_left},
      {"added to after a cut to nothing", std::string(), "tail\n", Kind::added_to},
      {"untouched, cut to nothing meant", std::string(), old, Kind::as_left},
      // 50 new bytes over 300 old ones, cut to 150: no rewrite leaves that.
      {"torn by a short content, then cut between", std::string(50, 'n'), std::string(50, 'n') + std::string(100, 'o'),
       Kind::changed},
      // Without the new content's digests, only the old bytes tell.
      {"the earlier layout, untouched", none, old, Kind::as_left},
      {"the earlier layout, added to", none, old + "tail\n", Kind::added_to},
      {"the earlier layout, torn", none, "n" + old.substr(1), Kind::changed},
      {"the earlier layout, cut", none, old.substr(0, 200), Kind::changed},
  };
  for (const auto& c : cases) {
    TornFile torn(old, c.fresh);
    EXPECT_EQ(torn.since(c.now).kind, c.kind) << c.what;
  }
}

TEST(InPlaceRecord, LengthsNearTheLargestOffsetOverflowNothing) {
  // A record's numbers may describe a sparse backup of exabytes: no sum or
  // page end that the judgement makes may pass the largest file offset.
  testing::TempFolder folder;
  constexpr off_t kLargest = std::numeric_limits<off_t>::max();
  const off_t header = static_cast<off_t>(record_text(kId, 0, 0, "/f").size());
  const struct {
    const char* what;
    off_t old_size, new_size;
    std::string now;
    Kind kind;
  } cases[] = {
      {"old bytes up to the largest offset, the file as its start", kLargest - header, 0, "old", Kind::changed},
      {"old bytes up to the largest offset, cut to nothing", kLargest - header, 0, "", Kind::as_left},
      {"a new length of the largest offset, untouched", 3, kLargest, "old", Kind::as_left},
      {"a new length of the largest offset, added to", 3, kLargest, "old+", Kind::added_to},
  };
  for (const auto& c : cases) {
    const std::string text = record_text(kId, c.old_size, c.new_size, "/f");
    const auto rec = parse_record(text);
    ASSERT_TRUE(rec) << c.what;
    // Only the first bytes are there to read (the old ones, then a digest
    // where there are only three): the judgement needs no more.
    testing::write_file(folder / "backup", text + "old" + std::string(kDigestSize, '\0'));
    testing::write_file(folder / "file", c.now);
    core::UniqueFd backup(::open((folder / "backup").c_str(), O_RDONLY | O_CLOEXEC));
    core::UniqueFd fd(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(since_stop(fd.get(), backup.get(), *rec).kind, c.kind) << c.what;
  }
}

}  // namespace
}  // namespace qv::files
