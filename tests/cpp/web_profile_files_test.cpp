/*
 * Checks the repair of a browser profile folder before it is used again: Preferences is rewritten
 * so that the last exit counts as normal, session files are deleted on request, and the links left
 * by a browser that has ended are removed. Each case builds a temporary folder, makes one call and
 * looks at what is on disk afterwards. Repair and deletion go together: if Preferences cannot be
 * repaired, the session files must stay too. The lock cases use real sockets, symbolic links and
 * process ids, since the outcome depends on whether a process still runs.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "child_process.hpp"
#include "core/errors.hpp"
#include "temp_folder.hpp"
#include "web/profile_files.hpp"

namespace {

using qv::testing::ChildProcess;
using qv::testing::read_file;
using qv::testing::TempFolder;
using qv::testing::write_file;

// The whole text is compared, so the cases also fix the output form: no spaces, members in their
// old order, new ones at the end of their object, and non-ASCII text left unescaped.
TEST(ProfileFiles, RestoreRewritesPreferencesForEachBrowser) {
  struct Case {
    const char* key;
    const char* before;
    const char* after;
  };
  // The exit type is set for every browser, but the snooze entry only for "edge", where
  // "extensions" and "ui" are made if absent. Zoom levels are replaced as a whole, {"a":{"b":1}}
  // becoming {"x":{}}, and are not added to a "partition" that has none.
  const Case cases[] = {
      {"chromium", R"({"profile": {"exit_type": "Crashed", "name": "中文"}, "n": 1.5})",
       R"({"profile":{"exit_type":"Normal","name":"中文"},"n":1.5})"},
      {"chrome", R"({"extensions": {"a": 1}, "profile": {}})", R"({"extensions":{"a":1},"profile":{"exit_type":"Normal"}})"},
      {"edge", R"({"profile": {"exit_type": "x"}})",
       R"({"profile":{"exit_type":"Normal"},"extensions":{"ui":{"dev_mode_warning_snooze_end_time":"9223372036854775807"}}})"},
      {"edge", R"({"extensions": {"ui": {"k": 2}, "m": 3}, "profile": {}})",
       R"({"extensions":{"ui":{"k":2,"dev_mode_warning_snooze_end_time":"9223372036854775807"},"m":3},"profile":{"exit_type":"Normal"}})"},
      {"chromium", R"({"partition": {"per_host_zoom_levels": {"a": {"b": 1}}, "o": 1}, "profile": {}})",
       R"({"partition":{"per_host_zoom_levels":{"x":{}},"o":1},"profile":{"exit_type":"Normal"}})"},
      {"chromium", R"({"partition": {"o": 1}, "profile": {}})", R"({"partition":{"o":1},"profile":{"exit_type":"Normal"}})"},
      // Members of an unexpected type are left alone; the profile is still repaired.
      {"edge", R"({"extensions": [1], "profile": {}})", R"({"extensions":[1],"profile":{"exit_type":"Normal"}})"},
      {"edge", R"({"extensions": {"ui": "x"}, "profile": {}})",
       R"({"extensions":{"ui":"x"},"profile":{"exit_type":"Normal"}})"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    write_file(dir / "Preferences", c.before);
    qv::web::restore_profile(dir.path(), c.key, false);
    EXPECT_EQ(read_file(dir / "Preferences"), c.after) << c.before;
  }
}

TEST(ProfileFiles, NothingIsWrittenOrDeletedWhenPreferencesCannotBeRepaired) {
  // In turn: no "profile" member, a byte-order mark before otherwise good JSON, broken syntax, and
  // a top level that is not an object.
  const char* bad[] = {R"({"no_profile": 1})", "\xef\xbb\xbf{\"profile\": {}}", "{broken", "[1]"};
  for (const char* text : bad) {
    TempFolder dir;
    write_file(dir / "Preferences", text);
    std::filesystem::create_directory(dir / "Sessions");
    write_file(dir / "Sessions/Session_1", "s");
    // Clearing is asked for, so a deletion done ahead of the check on Preferences would show up
    // below.
    EXPECT_THROW(qv::web::restore_profile(dir.path(), "chromium", true), qv::core::Error) << text;
    EXPECT_EQ(read_file(dir / "Preferences"), text);
    EXPECT_TRUE(std::filesystem::exists(dir / "Sessions/Session_1"));
  }
  TempFolder empty;
  // With no Preferences file at all the error is the narrower SystemError.
  EXPECT_THROW(qv::web::restore_profile(empty.path(), "chromium", true), qv::core::SystemError);
}

TEST(ProfileFiles, ClearingTheSessionDeletesItsFilesButKeepsSubFolders) {
  for (bool clear : {false, true}) {
    TempFolder dir;
    write_file(dir / "Preferences", R"({"profile": {}})");
    // A folder inside Sessions, with a file of its own, shows that the deletion does not descend.
    std::filesystem::create_directories(dir / "Sessions/keep");
    write_file(dir / "Sessions/Session_1", "a");
    write_file(dir / "Sessions/Tabs_2", "b");
    write_file(dir / "Sessions/keep/inner", "c");
    qv::web::restore_profile(dir.path(), "chromium", clear);
    EXPECT_EQ(std::filesystem::exists(dir / "Sessions/Session_1"), !clear);
    EXPECT_EQ(std::filesystem::exists(dir / "Sessions/Tabs_2"), !clear);
    EXPECT_TRUE(std::filesystem::exists(dir / "Sessions/keep/inner"));
  }
}

TEST(ProfileFiles, ReadJsonFileReportsMissingFilesAsSystemErrors) {
  TempFolder dir;
  EXPECT_THROW(qv::web::read_json_file(dir / "none"), qv::core::SystemError);
  write_file(dir / "p", R"({"download": {"default_directory": "/x"}})");
  EXPECT_EQ(qv::web::read_json_file(dir / "p")["download"]["default_directory"], "/x");
}

namespace fs = std::filesystem;

// The buffer starts zeroed and its last byte is held back, because gethostname need not end a name
// that it cuts short.
std::string this_host() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// Leaves a socket file with no listener, as a browser that died does: bind creates the file and
// close does not remove it. The path has to fit sun_path, where snprintf would cut a longer one.
// ASSERT_EQ returns from this helper only, not from the calling test.
void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  ::close(fd);
}

TEST(ProfileFiles, AnInstanceLockLeftBehindIsRemovedWithItsSocketFolder) {
  struct Case {
    std::string lock;          // what SingletonLock names
    const char* socket_name;   // the file the socket link names
    bool other_file;           // the socket folder holds something else too
    bool removed;              // the links go
    bool folder_removed;
  };
  // A browser that was a child of ours and has ended is a zombie until reaped.
  ChildProcess ended("/bin/true", {"true"});
  // A probe with signal 0 still succeeds on a zombie, so this case tells "the process id exists"
  // from "the browser runs".
  ended.wait_zombie();
  // The lock reads "host-pid". 2147483647 lies above Linux's process id limit, so no process has
  // it. With a foreign host name the links go although the id is that of this live test: an id
  // means nothing on another machine. An extra file keeps the socket folder but not its socket and
  // cookie. A link that names something other than "SingletonSocket" leaves the folder untouched,
  // while the profile's own links still go.
  const Case cases[] = {
      {this_host() + "-2147483647", "SingletonSocket", false, true, true},
      {this_host() + "-" + std::to_string(ended.pid()), "SingletonSocket", false, true, true},
      {"elsewhere-" + std::to_string(::getpid()), "SingletonSocket", false, true, true},
      {this_host() + "-2147483647", "SingletonSocket", true, true, false},
      {this_host() + "-2147483647", "other", false, true, false},
      // A browser of this machine that still runs keeps everything.
      {this_host() + "-" + std::to_string(::getpid()), "SingletonSocket", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock + " " + c.socket_name);
    TempFolder profile;
    // The socket folder lies outside the profile and is reached only through the SingletonSocket
    // link.
    TempFolder temp;
    const std::string folder = temp / "org.chromium.Chromium.test";
    fs::create_directory(folder);
    make_socket(folder + "/SingletonSocket");
    // The cookie's target is plain text, not a file, so the link dangles on purpose.
    fs::create_symlink("12345", folder + "/SingletonCookie");
    if (c.other_file) write_file(folder + "/keep", "k");
    fs::create_symlink(c.lock, profile / "SingletonLock");
    fs::create_symlink(folder + "/" + c.socket_name, profile / "SingletonSocket");
    fs::create_symlink("12345", profile / "SingletonCookie");
    write_file(profile / "Local State", "{}");

    qv::web::remove_instance_lock(profile.path());
    // symlink_status looks at the link itself; exists() would follow it and call a dangling link
    // absent even while it is there.
    for (const char* link : {"SingletonLock", "SingletonSocket", "SingletonCookie"})
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(profile / link)), !c.removed) << link;
    EXPECT_EQ(fs::exists(folder), !c.folder_removed);
    // Made a std::string so that the characters are compared, not two pointers.
    if (c.socket_name == std::string("other") || !c.removed) {
      EXPECT_TRUE(fs::exists(folder + "/SingletonSocket"));
    } else {
      EXPECT_FALSE(fs::exists(folder + "/SingletonSocket"));
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder + "/SingletonCookie")));
    }
    // Other files of the profile stay, whether or not the lock went.
    EXPECT_TRUE(fs::exists(profile / "Local State"));
  }
  // No lock to remove, and a profile folder that does not exist, both pass without an exception.
  TempFolder empty;
  qv::web::remove_instance_lock(empty.path());
  qv::web::remove_instance_lock(empty / "missing");
}

}  // namespace
