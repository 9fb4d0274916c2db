/*
 * Runs the process lookup and kill functions against real children and checks names, listing,
 * liveness and the wait status each child ends with. Children are either copies of /bin/sleep
 * under a chosen file name or forks of the test itself that change only their comm. Names meant to
 * be killed contain the test's pid, so a kill by name reaches only children made here. Where a
 * forked child does the killing, its count comes back through a pipe.
 */
#include "system/processes.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "child_process.hpp"
#include "temp_folder.hpp"

namespace qv::system {
namespace {

namespace fs = std::filesystem;
using qv::testing::ChildProcess;
using qv::testing::TempFolder;
using qv::testing::this_program_name;

// Differs from root, under which the one test using it must run, so the child really belongs to
// another user.
constexpr uid_t kNobody = 65534;

// Longer than the kernel's 15 characters of comm. The pid comes first so that
// even the cut comm is unique to this test process: parallel runs never end
// each other's children.
std::string long_name() { return "qv" + std::to_string(::getpid()) + "_a_very_long_program_name"; }

// A process started from the copy has `name` as its executable's file name, whatever its argv[0]
// says. The file lives in `folder`, which must exist until the program has started.
std::string copy_of_sleep(const TempFolder& folder, const std::string& name) {
  std::string path = folder / name;
  fs::copy_file("/bin/sleep", path);
  fs::permissions(path, fs::perms(0755));
  return path;
}

// A forked copy of this process that takes `name` as its comm (and `uid` as
// its user), signals that it is ready, then runs `body` or waits to be killed.
template <typename Body>
pid_t fork_renamed(const std::string& name, std::optional<uid_t> uid, Body body) {
  // The pipe makes the parent wait until user and name are set; without it a test could look up
  // the child while it still has the old name.
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test program.
    if (uid && ::setresuid(*uid, *uid, *uid) != 0) ::_exit(120);
    // The kernel keeps 15 characters, so names passed here must be short: "qvk" and a seven-digit
    // pid make 10. Executable and argv[0] stay those of the test program.
    if (::prctl(PR_SET_NAME, name.c_str()) != 0) ::_exit(121);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(122);
    ::_exit(body());
  }
  ::close(ready[1]);
  char byte = 0;
  // A child that fails before its write closes the last write end, so read returns 0 instead of
  // blocking. That works because the parent has closed its own copy first.
  bool ok = pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!ok) throw std::runtime_error("renamed child did not start");
  return pid;
}

// pause returns after a handled signal, hence the loop. The int return type only lets it serve as
// a `body`.
int wait_forever() {
  for (;;) ::pause();
}

bool killed_by_sigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

TEST(ProcessesImageName, OfTheCurrentProcess) {
  EXPECT_EQ(image_name(::getpid()), this_program_name());
}

TEST(ProcessesImageName, LongNamesAreTakenWhole) {
  struct Case {
    const char* what;
    bool argv0_is_path;  // else argv[0] says nothing about the program
    bool remove_program;
    std::string expected;
  };
  // With pid 1234 the name is "qv1234_a_very_long_program_name" and the comm "qv1234_a_very_l", so
  // the comm alone can't give the expected result.
  const std::string name = long_name();
  const Case cases[] = {
      {"from argv[0]", true, false, name},
      {"from the executable", false, false, name},
      {"from a removed executable", false, true, name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::string program = copy_of_sleep(folder, name);
    ChildProcess child(program, {c.argv0_is_path ? program : "x", "1000"});
    // The process runs on without its file, but the kernel then adds " (deleted)" to the target of
    // /proc/<pid>/exe; the expected name has no such ending.
    if (c.remove_program) fs::remove(program);
    EXPECT_EQ(image_name(child.pid()), c.expected);
  }
}

TEST(ProcessesImageName, CutCommStaysWhenNothingLongerMatches) {
  // Through a link the kernel names the process after the link, while its
  // executable is /bin/sleep: no longer name begins with that comm.
  TempFolder folder;
  std::string link = folder / long_name();
  fs::create_symlink("/bin/sleep", link);
  ChildProcess child(link, {"x", "1000"});
  EXPECT_EQ(image_name(child.pid()), long_name().substr(0, 15));
}

TEST(ProcessesImageName, NoneForProcessesThatDoNotExist) {
  ChildProcess ended("/bin/sleep", {"sleep", "0"});
  int ended_pid = ended.pid();
  ended.reap();
  // 1 << 30 lies above the highest pid Linux hands out, and ended_pid was real until reap()
  // removed its last trace.
  for (int pid : {0, -1, 1 << 30, ended_pid}) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(image_name(pid), std::nullopt);
  }
}

TEST(ProcessesList, HoldsTheCurrentProcessAndAChild) {
  TempFolder folder;
  ChildProcess child(copy_of_sleep(folder, long_name()), {"x", "1000"});
  auto all = processes();
  auto find = [&](int pid) {
    return std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.pid == pid; });
  };
  auto self = find(::getpid());
  // Must stop the test on failure, since the next lines dereference the iterator.
  ASSERT_NE(self, all.end());
  EXPECT_EQ(self->uid, ::getuid());
  EXPECT_EQ(self->name, this_program_name());
  auto listed = find(child.pid());
  ASSERT_NE(listed, all.end());
  EXPECT_EQ(listed->name, long_name());
}

TEST(ProcessesIsRunning, NeedsTheExactNameOfALiveProcess) {
  TempFolder folder;
  const std::string name = long_name();
  ChildProcess child(copy_of_sleep(folder, name), {"x", "1000"});
  struct Case {
    std::string name;
    bool expected;
  };
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const Case cases[] = {
      {name, true},  {upper, false}, {name.substr(0, 15), false},
      {name + "x", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_running(child.pid(), c.name), c.expected);
  }
  // For ::kill these values mean a process group or every process; here they must match nothing,
  // even with a name that is in use.
  EXPECT_FALSE(is_running(0, name));
  EXPECT_FALSE(is_running(-1, name));
}

TEST(ProcessesIsRunning, FalseOnceTheProcessEnded) {
  ChildProcess child("/bin/sleep", {"sleep", "1000"});
  ASSERT_TRUE(is_running(child.pid(), "sleep"));
  ::kill(child.pid(), SIGKILL);
  // The child has ended but isn't reaped, so /proc still lists it under its name: the name alone
  // doesn't prove that it runs.
  child.wait_zombie();
  EXPECT_FALSE(is_running(child.pid(), "sleep")) << "a zombie is not running";
  int pid = child.pid();
  child.reap();
  EXPECT_FALSE(is_running(pid, "sleep"));
}

TEST(ProcessesKill, EndsEveryProcessOfThatNameAndSparesOthers) {
  TempFolder folder;
  const std::string name = long_name();
  std::string program = copy_of_sleep(folder, name);
  ChildProcess first(program, {program, "1000"});
  // Unlike the first, this one can't be named from argv[0], so the count of 2 below needs both
  // ways of finding the name.
  ChildProcess second(program, {"x", "1000"});
  ChildProcess other("/bin/sleep", {"sleep", "1000"});

  EXPECT_EQ(kill_by_image_name(name.substr(0, 15)), 0) << "the cut comm is not the name";
  EXPECT_EQ(kill_by_image_name(name), 2);
  EXPECT_TRUE(killed_by_sigkill(first.reap()));
  EXPECT_TRUE(killed_by_sigkill(second.reap()));
  EXPECT_TRUE(is_running(other.pid(), "sleep"));
}

TEST(ProcessesKill, NeverTheCaller) {
  const std::string name = "qvk" + std::to_string(::getpid());
  ChildProcess sibling(fork_renamed(name, std::nullopt, wait_forever));
  // Made after the sibling is forked, so the sibling holds no write end. If the caller died before
  // writing, the read below would meet the end of the pipe instead of hanging.
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  ChildProcess caller(fork_renamed(name, std::nullopt, [&] {
    // Caller and sibling both carry the name, so a count of 1 means that the caller left itself
    // out. The count goes through the pipe because a fork shares no variables with the test.
    int count = kill_by_image_name(name);
    return ::write(result[1], &count, sizeof count) == sizeof count ? 0 : 1;
  }));
  ::close(result[1]);
  int count = -1;
  ASSERT_EQ(::read(result[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
  ::close(result[0]);

  EXPECT_EQ(count, 1);
  int status = caller.reap();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the caller survives";
  EXPECT_TRUE(killed_by_sigkill(sibling.reap()));
}

// The caller runs under a process of the name (a runner, a shell of that
// name): that one is spared, as init would be, and the others still end.
TEST(ProcessesKill, NeverAProcessTheCallerRunsUnder) {
  const std::string name = "qvp" + std::to_string(::getpid());
  ChildProcess sibling(fork_renamed(name, std::nullopt, wait_forever));
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  ChildProcess runner(fork_renamed(name, std::nullopt, [&] {
    // The caller has a different name, so only its place below the runner can spare the runner.
    // The nested fork_renamed returns in the runner alone; the caller leaves through _exit.
    const pid_t caller = fork_renamed("qvcaller", std::nullopt, [&] {
      int count = kill_by_image_name(name);
      return ::write(result[1], &count, sizeof count) == sizeof count ? 0 : 1;
    });
    int status = 0;
    ::waitpid(caller, &status, 0);
    // The runner has to stay alive after reaping the caller, or the last check would find it ended
    // for an unrelated reason.
    return wait_forever();
  }));
  ::close(result[1]);
  int count = -1;
  ASSERT_EQ(::read(result[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
  ::close(result[0]);

  EXPECT_EQ(count, 1);
  EXPECT_TRUE(killed_by_sigkill(sibling.reap()));
  EXPECT_TRUE(is_running(runner.pid(), name)) << "the caller's parent survives";
}

TEST(ProcessesKill, OnlyTheCurrentUsersProcesses) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  const std::string name = "qvu" + std::to_string(::getpid());
  ChildProcess foreign(fork_renamed(name, kNobody, wait_forever));
  // Root may signal any user's process, so a count of 0 comes from the comparison of users and not
  // from a refused signal.
  EXPECT_EQ(kill_by_image_name(name), 0);
  EXPECT_TRUE(is_running(foreign.pid(), name));
}

TEST(ProcessesKill, EmptyNameEndsNothing) {
  // A process can blank its own comm; an empty name still selects nothing.
  ChildProcess blank(fork_renamed("", std::nullopt, wait_forever));
  // The process exists and has a name, though a blank one, unlike the nullopt for a pid without a
  // process.
  ASSERT_EQ(image_name(blank.pid()), "");
  EXPECT_EQ(kill_by_image_name(""), 0);
  EXPECT_TRUE(is_running(blank.pid(), ""));
}

}  // namespace
}  // namespace qv::system
