/*
 * Checks which processes count as a link's browser and which as its hosts. The first test feeds
 * made-up process tables to link_browsers and link_hosts; the second starts a real process and
 * lets take_snapshot read the lock in the profile folder. A browser is found either by the pid
 * that the link started or by the lock's owner, and what runs below it is gathered from there.
 */
#include "web/browser_processes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <filesystem>

#include "child_process.hpp"
#include "temp_folder.hpp"

namespace qv::web {
namespace {

namespace fs = std::filesystem;
using qv::testing::ChildProcess;
using qv::testing::TempFolder;

// User and process ids for the made-up tables; kSelf is the caller's pid there, not this test's
// real one.
constexpr unsigned kUs = 1000;
constexpr unsigned kOther = 65534;
constexpr int kSelf = 50;

// A started_pid of 0 means that the link started no browser. The list at the end also names
// browsers of other kinds, so that a host below one of them is not taken for an orphan.
LinkBrowser chromium_link(int started_pid = 0) {
  return {"chromium", "/p/link", started_pid, "qvchrome", {"chrome", "chromium", "msedge", "360se"}};
}

// State 'Z' is a process that has ended but is still in the table; the rows treat it as gone.
system::ProcessInfo process(int pid, unsigned uid, const char* name, int ppid, char state = 'S') {
  return {pid, uid, name, ppid, state};
}

// Sorted, so the order in which processes are found doesn't matter.
std::vector<int> pids(const std::vector<system::ProcessInfo>& set) {
  std::vector<int> found;
  for (const auto& p : set) found.push_back(p.pid);
  std::sort(found.begin(), found.end());
  return found;
}

TEST(LinkProcesses, OnlyTheStartedBrowserAndOursOnTheLinksProfile) {
  struct Case {
    const char* what;
    int started_pid;
    // 0 when no process holds the lock.
    int lock_owner;  // the process the lock of the link's folder names
    std::vector<system::ProcessInfo> processes;
    // Includes the processes below the browser, hosts among them.
    std::vector<int> browsers;
    std::vector<int> hosts;
  };
  // Parent of processes that have lost their own, so a host directly below it has no browser any
  // more.
  const system::ProcessInfo init = process(1, 0, "init", 0);
  // In the third row 104 is ours but hangs below 103, another user's, so the walk from 100 ends
  // there and yields 100, 101 and 102. In the row with 402 the host has a shell between it and its
  // browser and still belongs to that browser.
  const Case cases[] = {
      {"another user's browser on the link's profile, and its host", 0, 100,
       {init, process(100, kOther, "chromium", 1), process(101, kOther, "qvchrome", 100)},
       {}, {}},
      {"our browser on another profile keeps its host", 0, 0,
       {init, process(100, kUs, "chromium", 1), process(101, kUs, "qvchrome", 100)},
       {}, {}},
      {"our browser on the link's profile with what runs below it of ours", 0, 100,
       {init, process(100, kUs, "chromium", 1), process(101, kUs, "chromium", 100),
        process(102, kUs, "qvchrome", 100), process(103, kOther, "helper", 100),
        process(104, kUs, "helper", 103)},
       {100, 101, 102}, {102}},
      {"the started browser, whatever its profile", 200, 0,
       {init, process(200, kUs, "chromium", kSelf), process(201, kUs, "chromium", 200),
        process(202, kUs, "qvchrome", 200)},
       {200, 201, 202}, {202}},
      {"a host whose browser is gone", 0, 0, {init, process(300, kUs, "qvchrome", 1)}, {}, {300}},
      {"a host of a browser of another kind", 0, 0,
       {init, process(400, kUs, "chrome", 1), process(401, kUs, "sh", 400), process(402, kUs, "qvchrome", 401)},
       {}, {}},
      {"a host below an ended browser", 0, 0,
       {init, process(450, kUs, "chromium", 1, 'Z'), process(451, kUs, "qvchrome", 450)}, {}, {451}},
      {"another user's host", 0, 0, {init, process(500, kOther, "qvchrome", 1)}, {}, {}},
      {"an ended lock owner", 0, 600, {init, process(600, kUs, "chromium", 1, 'Z')}, {}, {}},
      {"the caller holding the lock", 0, kSelf, {init, process(kSelf, kUs, "chromium", 1)}, {}, {}},
      {"a lock owner of another kind", 0, 650,
       {init, process(650, kUs, "chrome", 1), process(651, kUs, "qvchrome", 650)}, {}, {}},
      {"a browser that holds no lock of the link's", 0, 0, {init, process(700, kUs, "chromium", 1)}, {}, {}},
      {"a started pid that is another user's", 800, 0, {init, process(800, kOther, "chromium", kSelf)},
       {}, {}},
      {"the image name whole, letter case counted", 0, 900,
       {init, process(900, kUs, "Chromium", 1), process(901, kUs, "chromium-x", 1)},
       {}, {}},
      {"nothing of ours", 0, 0, {init}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessSnapshot snapshot{c.processes, c.lock_owner, kUs, kSelf};
    const auto link = chromium_link(c.started_pid);
    EXPECT_EQ(pids(link_browsers(snapshot, link)), c.browsers);
    EXPECT_EQ(pids(link_hosts(snapshot, link)), c.hosts);
  }
}

std::string this_host() {
  // Zeroed and filled to one byte less than its size, so the text ends in a zero even if the name
  // is cut.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

TEST(LinkProcesses, TheBrowserOnTheFolderIsTheOneItsLockNames) {
  // Declared before the child, so it is destroyed after it.
  TempFolder folder;
  // A shell under a name of this test's own (parallel runs never meet) that
  // stops itself at once.
  const std::string name = "qvbp" + std::to_string(::getpid());
  // With a pid of seven digits the name has 11 characters, within the 15 that Linux keeps of a
  // process name.
  const std::string program = folder / name;
  fs::copy_file("/bin/sh", program);
  ChildProcess child(program, {program, "-c", "kill -STOP $$"});
  // Once stopped, the child surely runs the copied program; before that it could still show under
  // the test's own name.
  child.wait_stopped();
  const std::string user_data = folder / "profile";
  fs::create_directory(user_data);
  LinkBrowser link = chromium_link();
  link.image_name = name;
  link.user_data = user_data;

  const std::string lock_path = folder / "profile/SingletonLock";
  // The lock is a symbolic link whose target is no path but the text "host-pid".
  const std::string its_lock = this_host() + "-" + std::to_string(child.pid());
  struct Case {
    const char* what;
    std::string lock;  // what SingletonLock names; empty: no lock
    std::vector<int> browsers;
    long age = 0;         // how many seconds ago the lock was made
    bool others = false;  // another user's lock (root only)
  };
  const Case cases[] = {
      {"the lock of the browser on the folder", its_lock, {child.pid()}},
      {"another machine's", "elsewhere-" + std::to_string(child.pid()), {}},
      {"not a pid", its_lock + "x", {}},
      {"the caller's", this_host() + "-" + std::to_string(::getpid()), {}},
      {"no lock", "", {}},
      // A browser that died left it; the pid has passed on since.
      {"a lock made before the process it names started", its_lock, {}, 3600},
      {"another user's lock", its_lock, {}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the link itself, and does nothing if there is none. Without it, making the next link
    // would fail.
    fs::remove(lock_path);
    if (!c.lock.empty()) fs::create_symlink(c.lock, lock_path);
    if (c.age != 0) {
      // An hour back is well before the child started, so the pid in the lock can't have meant
      // this process. The link's own time is set, as its target doesn't exist.
      const timespec times[2] = {{::time(nullptr) - c.age, 0}, {::time(nullptr) - c.age, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, lock_path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // Only root can give a link to another user.
    if (c.others && (::geteuid() != 0 || ::lchown(lock_path.c_str(), kOther, kOther) != 0)) continue;
    // A new snapshot per row, since the lock has changed. The stopped shell has no children, so
    // its pid stands alone.
    EXPECT_EQ(pids(link_browsers(take_snapshot(link), link)), c.browsers);
  }
  // A link with no folder has only its started browser.
  link.user_data = "";
  // started_pid is still 0, so with the folder gone too nothing is left to find the running child
  // by.
  EXPECT_EQ(pids(link_browsers(take_snapshot(link), link)), std::vector<int>{});
}

}  // namespace
}  // namespace qv::web
