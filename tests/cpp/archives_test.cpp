/*
 * Packs small file trees with the real 7zz program through compress, unpacks them with
 * extract_archive and checks what ends up on disk. The two helpers run 7zz directly through
 * run_piped, so an archive is also judged by the archiver's own listing and test. Each test that
 * touches files works in its own FileTree, which supplies the paths of sources, archives and
 * output folders. Failure has two forms here: compress returns false when a swap or a run fails,
 * while refused arguments, an archiver that cannot be started and a failed extraction arrive as
 * exceptions.
 */
#include "files/archives.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "files/piped_run.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

using testing::exists_entry;
using testing::read_file;
using testing::sorted;

const std::string archiver = "/usr/bin/7zz";

// What the archiver itself says is in an archive, with the password on its
// command line as only a test may put it.
std::vector<std::string> entries_of(const std::string& archive, const std::string& password = "") {
  // With -slt each entry is listed as property lines, and -ba drops the heading, whose own "Path =
  // " line would name the archive and count as an entry. The "--" ends the switches.
  const PipedRun run = run_piped({archiver, "l", "-ba", "-slt", "-p" + password, "--", archive}, "");
  std::vector<std::string> names;
  // The prefix is seven characters long, so "Path = two.txt" yields "two.txt".
  for (const auto& line : run.out)
    if (line.rfind("Path = ", 0) == 0) names.push_back(line.substr(7));
  return sorted(names);
}

// The t command decodes the entries without writing them out. A wrong password may show in the
// exit code or on the error stream, so both are checked.
bool archiver_accepts(const std::string& archive, const std::string& password) {
  const PipedRun run = run_piped({archiver, "t", "-p" + password, "--", archive}, "");
  return run.exit_code == 0 && run.err.empty();
}

TEST(Archives, PackArgumentsPerTypeLevelAndPassword) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pack_arguments(".zip", "standard", false), (V{"a", "-mmt=on", "-bso0", "-tzip", "-mx5"}));
  // The type is matched without regard to case. A bare -p carries no password, which keeps the
  // secret out of the argument list that other processes can read. AES256 has to be named for zip,
  // where 7-Zip otherwise uses ZipCrypto; the 7z format has AES-256 as its own cipher, so the next
  // case has no -mem.
  EXPECT_EQ(pack_arguments(".ZIP", "best", true),
            (V{"a", "-mmt=on", "-bso0", "-tzip", "-p", "-mx7", "-mem=AES256"}));
  EXPECT_EQ(pack_arguments(".7z", "fastest", true), (V{"a", "-mmt=on", "-bso0", "-t7z", "-p", "-mx1"}));
  // An unknown type or level is refused, not replaced by a default.
  EXPECT_THROW(pack_arguments(".tar", "best", false), core::InvalidArgument);
  EXPECT_THROW(pack_arguments(".zip", "ultra", false), core::InvalidArgument);
}

TEST(Archives, RoundTripsWithAndWithoutPasswordInBothTypes) {
  testing::FileTree t;
  t.file("src/plain.txt", "plain");
  t.file("src/名字 with blanks.txt", "cjk");
  // To 7-Zip a leading "-" marks a switch and a leading "@" a list file; these two names must come
  // back as ordinary files.
  t.file("src/-dash.txt", "dash");
  t.file("src/@at.txt", "at");
  t.file("src/sub/deep.txt", "deep");
  struct Case {
    std::string name, password;
  };
  // 7-Zip takes only ASCII passwords for zip; 7z takes any.
  const Case cases[] = {{"a.zip", ""}, {"b.zip", "two words"}, {"c.7z", "密码 secret"}, {"d.7z", " "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = t / c.name;
    // Each source is stored under its own last name, so plain.txt goes in twice: once at the top
    // and once below src.
    ASSERT_TRUE(compress(archiver, {t / "src/plain.txt", t / "src"}, archive, "standard", c.password));
    EXPECT_TRUE(archiver_accepts(archive, c.password));
    // An archive without a password would pass the test with any password, so the wrong one is
    // tried only on encrypted archives. The single blank of d.7z counts as a password here.
    if (!c.password.empty()) {
      EXPECT_FALSE(archiver_accepts(archive, "wrong"));
    }
    const std::string out = t.folder("out_" + c.name);
    // The result holds the full paths of files only: the folders src and src/sub are not in it.
    // Both sides are sorted because the order is not part of the check.
    const auto files = extract_archive(archiver, archive, out, c.password);
    EXPECT_EQ(sorted(files), sorted({out + "/plain.txt", out + "/src/plain.txt",
                                     out + "/src/名字 with blanks.txt", out + "/src/-dash.txt",
                                     out + "/src/@at.txt", out + "/src/sub/deep.txt"}));
    EXPECT_EQ(read_file(out + "/src/-dash.txt"), "dash");
    EXPECT_EQ(read_file(out + "/src/@at.txt"), "at");
  }
  // No private folder or half archive is left beside the archives.
  for (const auto& entry : std::filesystem::directory_iterator(t.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".qvworker", 0), std::string::npos);
}

TEST(Archives, TheWrongPasswordFailsTheTestBeforeAnythingIsExtracted) {
  testing::FileTree t;
  t.file("secret.txt", "s");
  ASSERT_TRUE(compress(archiver, {t / "secret.txt"}, t / "s.zip", "fastest", "right"));
  const std::string out = t.folder("out");
  // The empty password must fail like a wrong one when the archive is encrypted.
  for (const std::string password : {"wrong", ""}) {
    try {
      extract_archive(archiver, t / "s.zip", out, password);
      ADD_FAILURE() << "extracted with the password '" << password << "'";
    } catch (const core::Error& e) {
      // rfind with position 0 matches only at the start, so this asks whether the message begins
      // with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Execute decompress command failed: ", 0), 0u) << e.what();
    }
  }
  // Covers both attempts above: neither may leave even an empty or partial file behind.
  EXPECT_TRUE(std::filesystem::is_empty(out));
  EXPECT_THROW(compress(archiver, {t / "secret.txt"}, t / "n.zip", "best", "two\nlines"),
               core::InvalidArgument);
}

TEST(Archives, ReplacingAnArchiveLeavesOnlyTheNewSourcesAndNoBackup) {
  testing::FileTree t;
  t.file("one.txt", "1");
  t.file("two.txt", "2");
  ASSERT_TRUE(compress(archiver, {t / "one.txt"}, t / "x.7z", "standard", ""));
  // The archiver's a command adds to an archive that already exists, so running it straight on
  // x.7z would leave one.txt beside two.txt.
  ASSERT_TRUE(compress(archiver, {t / "two.txt"}, t / "x.7z", "standard", ""));
  EXPECT_EQ(entries_of(t / "x.7z"), std::vector<std::string>{"two.txt"});
  EXPECT_FALSE(exists_entry(t / "x.7z-bak"));
}

TEST(Archives, AFailedSwapOrRunLeavesTheOldArchiveUntouched) {
  testing::FileTree t;
  t.file("one.txt", "1");
  ASSERT_TRUE(compress(archiver, {t / "one.txt"}, t / "x.zip", "standard", ""));
  // The whole content is kept, so that the comparison after the failed swap notices any changed
  // byte.
  const std::string old = read_file(t / "x.zip");
  // A backup left over from before is never replaced: no swap then.
  t.file("x.zip-bak", "leftover");
  t.file("two.txt", "2");
  EXPECT_FALSE(compress(archiver, {t / "two.txt"}, t / "x.zip", "standard", ""));
  EXPECT_EQ(read_file(t / "x.zip"), old);
  EXPECT_EQ(read_file(t / "x.zip-bak"), "leftover");
  // No source at all: nothing is packed, least of all the current folder.
  EXPECT_FALSE(compress(archiver, {}, t / "none.zip", "standard", ""));
  EXPECT_FALSE(exists_entry(t / "none.zip"));
  // An archiver that fails: a source gone after the checks.
  EXPECT_FALSE(compress(archiver, {t / "gone.txt"}, t / "y.zip", "standard", ""));
  EXPECT_FALSE(exists_entry(t / "y.zip"));
  // After three failed runs the folder holds just the two sources, the first archive and the
  // leftover backup, so no temporary entry stayed behind.
  EXPECT_EQ(sorted({"one.txt", "two.txt", "x.zip", "x.zip-bak"}),
            [&] {
              std::vector<std::string> names;
              for (const auto& e : std::filesystem::directory_iterator(t.path()))
                names.push_back(e.path().filename().string());
              return sorted(names);
            }());
  // An archiver that cannot be started throws with the system's error code, unlike one that ran
  // and failed, which gives false. The try block is needed to look at that code.
  try {
    compress("/nonexistent/7zz", {t / "one.txt"}, t / "z.zip", "standard", "");
    ADD_FAILURE();
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
}

TEST(Archives, ExtractionKeepsEveryEntryInsideTheDestination) {
  testing::FileTree t;
  // An archive made by a hostile hand: names that climb out and a root path.
  const std::string maker =
      "import zipfile, sys\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('../escaped.txt', 'e')\n"
      "    z.writestr('sub/../../also.txt', 'a')\n"
      "    z.writestr('/rooted.txt', 'r')\n"
      "    z.writestr('good.txt', 'g')\n";
  // Python's zipfile stores the names as given, including the ".." parts and the leading slash.
  ASSERT_EQ(run_piped({"/usr/bin/python3", "-c", maker, t / "evil.zip"}, "").exit_code, 0);
  // The destination lies two levels down, so that a climb of one level lands in deep, still inside
  // the test's tree, where the checks below can see it. Both "../escaped.txt" and
  // "sub/../../also.txt" would end there.
  const std::string out = t.folder("deep/out");
  const auto files = extract_archive(archiver, t / "evil.zip", out, "");
  for (const auto& f : files) EXPECT_EQ(f.rfind(out + "/", 0), 0u) << f;
  EXPECT_NE(std::find(files.begin(), files.end(), out + "/good.txt"), files.end());
  EXPECT_FALSE(exists_entry(t / "deep/escaped.txt"));
  EXPECT_FALSE(exists_entry(t / "escaped.txt"));
  EXPECT_FALSE(exists_entry(t / "deep/also.txt"));
  EXPECT_FALSE(exists_entry("/rooted.txt"));
}

TEST(Archives, NotAnArchiveFailsWithTheArchiversWords) {
  testing::FileTree t;
  try {
    test_archive(archiver, t.file("plain.zip", "not an archive"), "");
    ADD_FAILURE();
  } catch (const core::Error& e) {
    // Only the length is compared: the message must be longer than the bare prefix, whatever words
    // the archiver adds.
    EXPECT_GT(std::string(e.what()).size(), std::string("Execute decompress command failed: ").size());
  }
}

}  // namespace
}  // namespace qv::files
