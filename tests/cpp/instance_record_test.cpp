/*
 * Checks how the program records its one running instance: the JSON text read and written, the
 * guard that decides whether the recorded process still runs, and the choice of the folder that
 * holds the record. The helpers build record texts that match the writer's output byte for byte,
 * so one string serves both to prepare a file and to check it. Most tests walk a table of cases,
 * each preparing real files, links or FIFOs in temporary folders before the call under test. The
 * guard tests share a fixture that points XDG_RUNTIME_DIR at such a folder, and they need real
 * live and ended processes to record. Steps that give a file or folder to another user run only as
 * root.
 */
#include "system/instance_record.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "child_process.hpp"
#include "core/errors.hpp"
#include "system/processes.hpp"
#include "temp_folder.hpp"

namespace qv::system {
namespace {

namespace fs = std::filesystem;
using qv::testing::ChildProcess;
using qv::testing::read_file;
using qv::testing::TempFolder;
using qv::testing::write_file;
using qv::testing::this_program_name;

// An owner other than root, passed as both user and group to chown. Each use sits behind a check
// for root, since an ordinary user may not give files away.
constexpr uid_t kNobody = 65534;

// The spacing and member order must stay those of write_instance_record, because tests compare
// this text with whole files. The name goes in unescaped, so pass none with a quote, a backslash
// or non-ASCII characters: the writer would escape those and the comparison would fail.
std::string record_text(int pid, const std::string& name) {
  return "{\"pid\": " + std::to_string(pid) + ", \"name\": \"" + name + "\"}";
}

// Has no start or boot, so on its own it cannot tell this process from an earlier one that had the
// same pid and name.
std::string self_record() { return record_text(::getpid(), this_program_name()); }

// A record with the start and boot members.
std::string record_text(int pid, const std::string& name, unsigned long long start, const std::string& boot) {
  return "{\"pid\": " + std::to_string(pid) + ", \"name\": \"" + name + "\", \"start\": " + std::to_string(start) +
         ", \"boot\": \"" + boot + "\"}";
}

// The record the current process writes of itself.
std::string current_record() {
  // If the start could not be determined, value() throws and the test fails here instead of
  // comparing against a made-up number.
  const InstanceRecord current = current_instance();
  return record_text(current.pid, current.name, current.start.value(), current.boot);
}

// A pid that surely names no process: one of a reaped child.
int ended_pid() {
  // The pid is copied before the reaping, and the reaping is what frees it: an ended child that
  // nobody has waited for still holds its pid.
  ChildProcess child("/bin/sleep", {"sleep", "0"});
  int pid = child.pid();
  child.reap();
  return pid;
}

// Returns the permission bits with setuid, setgid and sticky, but without the file type. It uses
// lstat, so a link reports its own mode and not its target's. A missing path gives 0, which fails
// a comparison with 0600 or 0700.
mode_t mode_of(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // A null value unsets the variable for the test, which is not the same as setting it to an empty
  // string.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = ::getenv(name);
      // The old value is copied into a string before the change, as setenv may invalidate what
      // getenv returned. Since emplace keeps an existing entry, a name listed twice still gets
      // back the value it had before the first change.
      saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
  }
  // A variable that was unset before is unset again, not left empty.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Turns a raised SystemError into its code, and gives 0 when the call returns normally. Exceptions
// of other types pass through and fail the test.
int errno_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const core::SystemError& e) {
    return e.code();
  }
  return 0;
}

TEST(InstanceRecordRead, AcceptsOnlyAWellFormedRecordOfTheUser) {
  // An empty `expected` means that the reader must refuse what `prepare` left at the path.
  struct Case {
    const char* what;
    std::function<void(const std::string& path, const TempFolder& folder)> prepare;
    std::optional<InstanceRecord> expected;
  };
  // The content is captured by value, because the returned function runs in the loop below, long
  // after this parameter is gone.
  auto text = [](std::string content) {
    return [content](const std::string& path, const TempFolder&) { write_file(path, content); };
  };
  // Only pid and name decide whether a record is accepted. A bad start or boot is dropped and the
  // rest kept: start -3 with boot 4 still gives pid 12 and "python3". The pid must be a JSON
  // integer that fits an int, so 12.0 is refused though it is whole, and so is 99999999999, which
  // is above 2147483647.
  const Case cases[] = {
      {"a record", text("{\"pid\": 12, \"name\": \"python3\"}"), InstanceRecord{12, "python3", {}, ""}},
      {"a record with its start", text("{\"pid\": 12, \"name\": \"python3\", \"start\": 345, \"boot\": \"b-1\"}"),
       InstanceRecord{12, "python3", 345, "b-1"}},
      {"a start that is no count", text("{\"pid\": 12, \"name\": \"python3\", \"start\": -3, \"boot\": 4}"),
       InstanceRecord{12, "python3", {}, ""}},
      {"escaped non-ASCII", text("{\"pid\": 7, \"name\": \"\\u00e9t\\u00e9\"}"),
       InstanceRecord{7, "\xc3\xa9t\xc3\xa9", {}, ""}},
      {"other members, other order", text("{\"x\": [1], \"name\": \"a\", \"pid\": 3}"),
       InstanceRecord{3, "a", {}, ""}},
      {"missing file", [](const std::string&, const TempFolder&) {}, std::nullopt},
      {"empty file", text(""), std::nullopt},
      {"empty object", text("{}"), std::nullopt},
      {"not JSON", text("pid=12 name=python3"), std::nullopt},
      {"cut short", text("{\"pid\": 12, \"name\": \"pyth"), std::nullopt},
      {"an array", text("[12, \"python3\"]"), std::nullopt},
      {"pid as text", text("{\"pid\": \"12\", \"name\": \"python3\"}"), std::nullopt},
      {"pid as bool", text("{\"pid\": true, \"name\": \"python3\"}"), std::nullopt},
      {"pid as float", text("{\"pid\": 12.0, \"name\": \"python3\"}"), std::nullopt},
      {"pid too large", text("{\"pid\": 99999999999, \"name\": \"python3\"}"), std::nullopt},
      {"name not text", text("{\"pid\": 12, \"name\": 5}"), std::nullopt},
      {"no name", text("{\"pid\": 12}"), std::nullopt},
      {"a symlink to a good record",
       [](const std::string& path, const TempFolder& folder) {
         // The target holds a good record, so the link itself is the only reason to refuse it.
         write_file(folder / "elsewhere", "{\"pid\": 12, \"name\": \"python3\"}");
         fs::create_symlink(folder / "elsewhere", path);
       },
       std::nullopt},
      {"a folder", [](const std::string& path, const TempFolder&) { fs::create_directory(path); },
       std::nullopt},
      {"a FIFO", [](const std::string& path, const TempFolder&) { ::mkfifo(path.c_str(), 0600); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since some cases leave a folder, a link or a FIFO at the path.
    TempFolder folder;
    std::string path = instance_record_path(folder.path());
    c.prepare(path, folder);
    auto record = read_instance_record(path);
    // An ASSERT, because it leaves the test on a mismatch: the checks below dereference
    // c.expected, which must hold a value whenever the record does.
    ASSERT_EQ(record.has_value(), c.expected.has_value());
    if (record) {
      EXPECT_EQ(record->pid, c.expected->pid);
      EXPECT_EQ(record->name, c.expected->name);
      EXPECT_EQ(record->start, c.expected->start);
      EXPECT_EQ(record->boot, c.expected->boot);
    }
  }
}

TEST(InstanceRecordRead, RefusesAnotherUsersFile) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempFolder folder;
  std::string path = instance_record_path(folder.path());
  write_file(path, "{\"pid\": 12, \"name\": \"python3\"}");
  // The content is well formed and root could read it whatever its mode, so a refusal can come
  // only from the owner.
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  EXPECT_FALSE(read_instance_record(path).has_value());
}

TEST(InstanceRecordWrite, ExactTextPrivateFileNothingLeftBehind) {
  struct Case {
    InstanceRecord record;
    std::string expected;
  };
  const Case cases[] = {
      {{1234, "python3", {}, ""}, "{\"pid\": 1234, \"name\": \"python3\"}"},
      {{1234, "python3", 987, "b-1"}, "{\"pid\": 1234, \"name\": \"python3\", \"start\": 987, \"boot\": \"b-1\"}"},
      {{5, "\xc3\xa9t\xc3\xa9", {}, ""}, "{\"pid\": 5, \"name\": \"\\u00e9t\\u00e9\"}"},
      {{6, "a\"b\\c", {}, ""}, "{\"pid\": 6, \"name\": \"a\\\"b\\\\c\"}"},
      {{7, "\xff", {}, ""}, "{\"pid\": 7, \"name\": \"\\ufffd\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TempFolder folder;
    std::string path = instance_record_path(folder.path());
    // An existing file makes the write a replacement, so the mode and the content checked below
    // must hold for that case too.
    write_file(path, "old");
    write_instance_record(path, c.record);
    EXPECT_EQ(read_file(path), c.expected);
    EXPECT_EQ(mode_of(path), 0600u);
    // One entry means the record alone; a temporary file left beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  }
}

TEST(InstanceRecordWrite, ReplacesALinkAndNotWhatItPointsAt) {
  TempFolder folder;
  std::string path = instance_record_path(folder.path());
  write_file(folder / "victim", "untouched");
  fs::create_symlink(folder / "victim", path);
  // Opening the path for writing would follow the link and overwrite "victim". Renaming a finished
  // file onto the path replaces the link itself.
  write_instance_record(path, {1, "x", {}, ""});
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(read_file(path), record_text(1, "x"));
  EXPECT_EQ(read_file(folder / "victim"), "untouched");
}

TEST(InstanceRecordWrite, FailuresRaiseAndRemoveTheTemporaryFile) {
  TempFolder folder;
  EXPECT_EQ(errno_of([&] { write_instance_record(folder / "missing/record.json", {1, "x", {}, ""}); }),
            ENOENT);
  // A folder in place of the record: the temporary file is written, the
  // rename fails, and nothing of the attempt stays.
  std::string path = instance_record_path(folder.path());
  fs::create_directory(path);
  EXPECT_NE(errno_of([&] { write_instance_record(path, {1, "x", {}, ""}); }), 0);
  // The one entry is the folder made above, so the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(path));
}

class InstanceRecordGuard : public ::testing::Test {
 protected:
  // The order of these members matters: the folder must exist before `env` and `path` are built
  // from it, and as members are destroyed in reverse, the variable is restored before the folder
  // goes.
  TempFolder runtime;
  ScopedEnv env{{"XDG_RUNTIME_DIR", runtime.path().c_str()}};
  std::string path = instance_record_path(runtime.path());
};

TEST_F(InstanceRecordGuard, RecordsTheCurrentProcessUnlessTheRecordedOneRuns) {
  ChildProcess sleeper("/bin/sleep", {"sleep", "1000"});
  const int dead = ended_pid();
  const InstanceRecord current = current_instance();
  // The kernel's start time of the live child. Recorded one tick lower, as in the "a later start"
  // case, it describes an earlier process whose pid has since passed to this one.
  const unsigned long long sleeper_start = start_ticks(sleeper.pid()).value();
  // Were the link followed, this live record would answer AlreadyRunning.
  const std::string elsewhere = record_text(sleeper.pid(), "sleep");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    GuardResult expected;
  };
  auto text = [&](std::string content) { return [this, content] { write_file(path, content); }; };
  // AlreadyRunning needs a live pid, a matching name and, where the record has them, the same
  // start and boot. A record without a start counts as running for another pid, but not for the
  // current pid, which the calling process itself now holds.
  const Case cases[] = {
      {"no record", [] {}, GuardResult::Recorded},
      {"empty record", text(""), GuardResult::Recorded},
      {"empty object", text("{}"), GuardResult::Recorded},
      {"corrupt record", text("{\"pid\": 1"), GuardResult::Recorded},
      {"dead pid", text(record_text(dead, this_program_name())), GuardResult::Recorded},
      {"live pid, other name", text(record_text(sleeper.pid(), "python3")),
       GuardResult::Recorded},
      {"symlink to a live record",
       [&] {
         write_file(runtime / "elsewhere", elsewhere);
         fs::create_symlink(runtime / "elsewhere", path);
       },
       GuardResult::Recorded},
      {"live child", text(record_text(sleeper.pid(), "sleep", sleeper_start, current.boot)),
       GuardResult::AlreadyRunning},
      // An older version's record, which cannot tell.
      {"live child, no start", text(record_text(sleeper.pid(), "sleep")), GuardResult::AlreadyRunning},
      // The pid now names a process that started after the record was made,
      // or in another boot.
      {"live child, a later start", text(record_text(sleeper.pid(), "sleep", sleeper_start - 1, current.boot)),
       GuardResult::Recorded},
      {"live child, another boot", text(record_text(sleeper.pid(), "sleep", sleeper_start, "another-boot")),
       GuardResult::Recorded},
      // The current pid, left by an earlier process (in a PID namespace every
      // run gets the same pids), or recorded by the current process itself
      // (a second import after a start-up that failed).
      {"the current pid, no start", text(self_record()), GuardResult::Recorded},
      {"the current pid, a later start", text(record_text(current.pid, current.name, *current.start - 1, current.boot)),
       GuardResult::Recorded},
      {"the current process", text(current_record()), GuardResult::AlreadyRunning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left. For a link this removes the link and not its target, which
    // is why "elsewhere" can still be read after the loop.
    fs::remove(path);
    c.prepare();
    std::string before = fs::exists(path) ? read_file(path) : "";
    std::string current_name;
    EXPECT_EQ(check_single_instance(current_name), c.expected);
    // The name is filled in for both results, not just when another instance is found.
    EXPECT_EQ(current_name, this_program_name());
    if (c.expected == GuardResult::AlreadyRunning) {
      // A refused start must leave the running instance's record untouched.
      EXPECT_EQ(read_file(path), before);
    } else {
      EXPECT_FALSE(fs::is_symlink(path));
      EXPECT_EQ(read_file(path), current_record());
    }
  }
  EXPECT_EQ(read_file(runtime / "elsewhere"), elsewhere) << "a link's target is not written";
}

TEST_F(InstanceRecordGuard, ReplacesALiveRecordOwnedByAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  // The same text gives AlreadyRunning in the table above when the user owns the file, so here the
  // owner alone changes the answer.
  write_file(path, current_record());
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  std::string current;
  EXPECT_EQ(check_single_instance(current), GuardResult::Recorded);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Replacing the file makes a new one owned by the caller; writing into the old one would have
  // kept its owner.
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(InstanceRecordGuard, FailsWhenTheRecordCannotBeWritten) {
  fs::create_directory(path);
  std::string current;
  // The guard must raise here: returning Recorded would claim a record that does not exist.
  EXPECT_NE(errno_of([&] { check_single_instance(current); }), 0);
}

// The guard's turn is an flock of a file beside the record: the user's own,
// made 0600, never a link or anything but a regular file.
TEST_F(InstanceRecordGuard, TakesItsTurnOnALockFileOfTheUsersOwn) {
  const std::string lock = runtime / "qvrpa_running_status.lock";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    // False means that the guard must raise and write no record.
    bool recorded;
  };
  const Case cases[] = {
      {"no lock file", [] {}, true},
      {"a lock file left by an earlier guard",
       [&] {
         write_file(lock, "");
         ::chmod(lock.c_str(), 0600);
       },
       true},
      {"a link in its place", [&] { fs::create_symlink(runtime / "elsewhere", lock); }, false},
      {"a FIFO in its place", [&] { ::mkfifo(lock.c_str(), 0600); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    fs::remove(lock);
    c.prepare();
    std::string current;
    if (c.recorded) {
      EXPECT_EQ(check_single_instance(current), GuardResult::Recorded);
      // Holds both for a lock file the guard made and for one that was already there.
      EXPECT_EQ(mode_of(lock), 0600u);
    } else {
      EXPECT_NE(errno_of([&] { check_single_instance(current); }), 0);
      EXPECT_FALSE(fs::exists(path));
      // The link dangles, so an open that creates files and follows links would make its target.
      EXPECT_FALSE(fs::exists(runtime / "elsewhere")) << "a link's target is not made";
    }
  }
}

TEST(InstanceRecordFolder, RuntimeFolderWhenUsableElseAPrivateCacheFolder) {
  TempFolder home;
  TempFolder runtime;
  const bool root = ::getuid() == 0;
  fs::create_directory(home / "not-mine");
  if (root) {
    ASSERT_EQ(::chown((home / "not-mine").c_str(), kNobody, kNobody), 0);
  }
  struct Case {
    const char* what;
    std::optional<std::string> runtime_dir;
    std::optional<std::string> cache_home;
    std::string expected;
  };
  // A runtime folder is used only if it is an absolute path to an existing folder of the user's
  // own; otherwise the choice falls to "qvrpa" under the cache folder. A relative cache path is
  // ignored as well: "cache" leads to .cache/qvrpa in the home folder.
  const Case cases[] = {
      {"runtime folder", runtime.path(), home / "xdg", runtime.path()},
      {"relative runtime folder", "run", home / "xdg", home / "xdg/qvrpa"},
      {"missing runtime folder", home / "gone", home / "xdg", home / "xdg/qvrpa"},
      {"runtime folder is a file", home / "file", home / "xdg", home / "xdg/qvrpa"},
      {"no runtime folder", std::nullopt, home / "xdg", home / "xdg/qvrpa"},
      {"relative cache folder", std::nullopt, "cache", home / ".cache/qvrpa"},
      {"no cache folder", std::nullopt, std::nullopt, home / ".cache/qvrpa"},
      {"runtime folder of another user", root ? home / "not-mine" : "", home / "xdg",
       home / "xdg/qvrpa"},
  };
  write_file(home / "file", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cache folders go before each case, so that the modes checked below are those of folders
    // this call created.
    fs::remove_all(home / "xdg");
    fs::remove_all(home / ".cache");
    ScopedEnv env{{"XDG_RUNTIME_DIR", c.runtime_dir ? c.runtime_dir->c_str() : nullptr},
                  {"XDG_CACHE_HOME", c.cache_home ? c.cache_home->c_str() : nullptr},
                  {"HOME", home.path().c_str()}};
    EXPECT_EQ(instance_record_folder(), c.expected);
    if (c.expected != runtime.path()) {
      EXPECT_EQ(mode_of(c.expected), 0700u);
      EXPECT_EQ(mode_of(fs::path(c.expected).parent_path()), 0700u)
          << "a missing cache folder is made private too";
    }
  }
}

TEST(InstanceRecordFolder, RefusesACacheFolderOthersCanUse) {
  TempFolder home;
  ScopedEnv env{{"XDG_RUNTIME_DIR", nullptr}, {"XDG_CACHE_HOME", nullptr},
                {"HOME", home.path().c_str()}};
  std::string folder = home / ".cache/qvrpa";
  fs::create_directories(folder);

  ::chmod(folder.c_str(), 0750);
  // Group access alone is enough for a refusal. The mode is set with chmod because
  // create_directories depends on the umask.
  EXPECT_EQ(errno_of([] { instance_record_folder(); }), EACCES);
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(instance_record_folder(), folder);
  if (::getuid() == 0) {
    // The mode is still 0700, so now the owner is the only reason for the refusal.
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(errno_of([] { instance_record_folder(); }), EACCES);
  }
}

}  // namespace
}  // namespace qv::system
