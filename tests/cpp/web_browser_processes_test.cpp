#include "web/browser_processes.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "child_process.hpp"
#include "temp_folder.hpp"

namespace qv::web {
namespace {

namespace fs = std::filesystem;
using qv::testing::ChildProcess;
using qv::testing::TempFolder;

constexpr unsigned kUs = 1000;
constexpr unsigned kOther = 65534;
constexpr int kSelf = 50;

LinkBrowser chromium_link(int started_pid = 0) {
  return {"chromium", "chromium", "/p/link", started_pid, "qvchrome", {"chrome", "chromium", "msedge", "360se"}};
}

ProcessFacts process(int pid, unsigned uid, const char* name, int ppid,
                     std::optional<std::string> user_data = std::nullopt, char state = 'S') {
  return {{pid, uid, name, ppid, state}, std::move(user_data)};
}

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
    std::vector<ProcessFacts> processes;
    std::vector<int> browsers;
    std::vector<int> hosts;
  };
  const ProcessFacts init = process(1, 0, "init", 0);
  const Case cases[] = {
      {"another user's browser on the link's profile, and its host", 0,
       {init, process(100, kOther, "chromium", 1, "/p/link"), process(101, kOther, "qvchrome", 100)},
       {}, {}},
      {"our browser on another profile keeps its host", 0,
       {init, process(100, kUs, "chromium", 1, "/p/other"), process(101, kUs, "qvchrome", 100)},
       {}, {}},
      {"our browser on the link's profile with what runs below it of ours", 0,
       {init, process(100, kUs, "chromium", 1, "/p/link"), process(101, kUs, "chromium", 100, "/p/link"),
        process(102, kUs, "qvchrome", 100), process(103, kOther, "helper", 100),
        process(104, kUs, "helper", 103)},
       {100, 101, 102}, {102}},
      {"the started browser, whatever its profile", 200,
       {init, process(200, kUs, "chromium", kSelf, "/p/other"), process(201, kUs, "chromium", 200, "/p/other"),
        process(202, kUs, "qvchrome", 200)},
       {200, 201, 202}, {202}},
      {"a host whose browser is gone", 0, {init, process(300, kUs, "qvchrome", 1)}, {}, {300}},
      {"a host of a browser of another kind", 0,
       {init, process(400, kUs, "chrome", 1), process(401, kUs, "sh", 400), process(402, kUs, "qvchrome", 401)},
       {}, {}},
      {"a host below an ended browser", 0,
       {init, process(450, kUs, "chromium", 1, "/p/other", 'Z'), process(451, kUs, "qvchrome", 450)}, {}, {451}},
      {"another user's host", 0, {init, process(500, kOther, "qvchrome", 1)}, {}, {}},
      {"ended processes and the caller", 0,
       {init, process(600, kUs, "chromium", 1, "/p/link", 'Z'), process(kSelf, kUs, "chromium", 1, "/p/link")},
       {}, {}},
      {"a browser whose profile cannot be told", 0, {init, process(700, kUs, "chromium", 1)}, {}, {}},
      {"a started pid that is another user's", 800, {init, process(800, kOther, "chromium", kSelf, "/p/link")},
       {}, {}},
      {"the image name whole, letter case counted", 0,
       {init, process(900, kUs, "Chromium", 1, "/p/link"), process(901, kUs, "chromium-x", 1, "/p/link")},
       {}, {}},
      {"nothing of ours", 0, {init}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessSnapshot snapshot{c.processes, "/p/link", kUs, kSelf};
    const auto link = chromium_link(c.started_pid);
    EXPECT_EQ(pids(link_browsers(snapshot, link)), c.browsers);
    EXPECT_EQ(pids(link_hosts(snapshot, link)), c.hosts);
  }
}

// Sets an environment variable for one scope; the children spawned meanwhile
// inherit it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LinkProcesses, ReadsEachBrowsersUserDataFolder) {
  TempFolder folder;
  // A shell under a name of this test's own (parallel runs never meet) that
  // stops itself at once: the switches after it are only its arguments.
  const std::string name = "qvbp" + std::to_string(::getpid());
  const std::string program = folder / name;
  fs::copy_file("/bin/sh", program);
  fs::create_directory(folder / "real");
  fs::create_directory_symlink(folder / "real", folder / "link");
  const std::string config = folder / "config";
  const ScopedVariable xdg("XDG_CONFIG_HOME", config);
  const auto canonical = [](const std::string& path) { return fs::weakly_canonical(path).string(); };

  struct Case {
    std::vector<std::string> switches;
    std::string user_data;
  };
  const Case cases[] = {
      {{"--user-data-dir=" + folder / "real"}, folder / "real"},
      {{"--user-data-dir=" + folder / "link" + "/./x"}, folder / "real/x"},
      {{"-user-data-dir=" + folder / "real"}, folder / "real"},
      {{"--user-data-dir=relative/x"}, (fs::current_path() / "relative/x").string()},
      {{"--user-data-dir=/a", "--user-data-dir=/b"}, "/b"},
      {{"--user-data-dir=/a", "--user-data-dir="}, config + "/chromium"},
      {{"--", "--user-data-dir=/a"}, config + "/chromium"},
      {{"--other=1", "x"}, config + "/chromium"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches.front());
    std::vector<std::string> args{program, "-c", "kill -STOP $$", "x"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ChildProcess child(program, args);
    child.wait_stopped();
    LinkBrowser link = chromium_link();
    link.image_name = name;
    link.user_data = c.user_data;
    const auto snapshot = take_snapshot(link);
    const auto found = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                                    [&](const ProcessFacts& p) { return p.info.pid == child.pid(); });
    ASSERT_NE(found, snapshot.processes.end());
    EXPECT_EQ(found->user_data, canonical(c.user_data));
    EXPECT_EQ(pids(link_browsers(snapshot, link)), std::vector<int>{child.pid()});
  }
}

}  // namespace
}  // namespace qv::web
