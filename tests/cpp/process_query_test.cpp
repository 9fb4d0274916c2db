#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <future>
#include <thread>

#include "child_process.hpp"
#include "core/errors.hpp"
#include "system/processes.hpp"
#include "system/protected_processes.hpp"
#include "temp_folder.hpp"

namespace qv::system {
namespace {

namespace fs = std::filesystem;
using qv::testing::ChildProcess;
using qv::testing::TempFolder;

std::string copy_of_sleep(const TempFolder& folder, const std::string& name) {
  std::string path = folder / name;
  fs::copy_file("/bin/sleep", path);
  fs::permissions(path, fs::perms(0755));
  return path;
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool found(const ProcessTarget& target, ProcessStatus status = ProcessStatus::Any) {
  return !find_processes(target, status).empty();
}

TEST(ProcessQuery, NamesWholeAndWithoutLetterCase) {
  TempFolder folder;
  const std::string short_name = "qq" + std::to_string(::getpid());
  const std::string long_name = "qv" + std::to_string(::getpid()) + "_a_long_program_name";
  ChildProcess a(copy_of_sleep(folder, short_name), {"x", "1000"});
  ChildProcess b(copy_of_sleep(folder, long_name), {"x", "1000"});
  struct Case {
    std::string name;
    bool expected;
  };
  const Case cases[] = {
      {short_name, true},          {upper(short_name), true},    {short_name + "x", false},
      {short_name.substr(1), false}, {short_name + "*", false},  {long_name, true},
      {upper(long_name), true},    {long_name.substr(0, 15), false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found({0, c.name}), c.expected);
  }
  auto both = find_processes({0, short_name}, ProcessStatus::Any);
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].pid, a.pid());
  EXPECT_EQ(both[0].ppid, ::getpid());
}

TEST(ProcessQuery, StatusFilters) {
  ChildProcess child("/bin/sleep", {"sleep", "1000"});
  ProcessTarget target{child.pid(), {}};
  EXPECT_TRUE(found(target, ProcessStatus::Running));
  EXPECT_FALSE(found(target, ProcessStatus::Suspended));
  ::kill(child.pid(), SIGSTOP);
  for (int i = 0; i < 500 && !found(target, ProcessStatus::Suspended); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(found(target, ProcessStatus::Suspended));
  EXPECT_FALSE(found(target, ProcessStatus::Running));
  EXPECT_FALSE(found(target, ProcessStatus::NotResponding));
  EXPECT_FALSE(found(target, ProcessStatus::Unknown));
  ::kill(child.pid(), SIGKILL);
  child.wait_zombie();
  EXPECT_FALSE(found(target)) << "a zombie is not a process that runs";
}

TEST(ProcessQuery, KillEndsTheTreeAndSparesTheRest) {
  TempFolder folder;
  const std::string name = "qk" + std::to_string(::getpid());
  std::string program = copy_of_sleep(folder, name);
  // A shell whose two children carry the name; the shell itself does not.
  ChildProcess shell("/bin/sh", {"sh", "-c", "\"$0\" 1000 & \"$0\" 1000 & wait", program});
  ChildProcess other("/bin/sleep", {"sleep", "1000"});
  for (int i = 0; i < 1000 && find_processes({0, name}, ProcessStatus::Any).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(find_processes({0, name}, ProcessStatus::Any).size(), 2u);
  EXPECT_EQ(kill_process_tree({shell.pid(), {}}), 3);
  int status = shell.reap();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (int i = 0; i < 1000 && found({0, name}); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(found({0, name}));
  EXPECT_TRUE(found({other.pid(), {}}));
  EXPECT_EQ(kill_process_tree({0, name}), 0);
}

TEST(ProcessQuery, TerminateAsksTheTopOfTheTreeAndWaitsForAllOfIt) {
  TempFolder folder;
  const std::string name = "qt" + std::to_string(::getpid());
  std::string program = copy_of_sleep(folder, name);
  struct Case {
    const char* script;  // the top of the tree: a shell with one child
    bool ends;
  };
  const Case cases[] = {
      // Ends its child itself, then exits normally (quietly: the shell would
      // report the child it ended, "Terminated", in the test's output).
      {"\"$0\" 1000 & c=$!; trap 'kill $c; wait $c 2>/dev/null; exit 0' TERM; wait", true},
      // Ignores the request (and so does its child).
      {"trap '' TERM; \"$0\" 1000 & wait", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess shell("/bin/sh", {"sh", "-c", c.script, program});
    for (int i = 0; i < 1000 && !found({0, name}); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(found({0, name}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(terminate_process_tree({shell.pid(), {}}, 0.5, nullptr), c.ends);
    if (c.ends) {
      // The shell is our child: a zombie until reaped, and gone all the same.
      const int status = shell.reap();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
      EXPECT_TRUE(found({shell.pid(), {}}));
      EXPECT_TRUE(found({0, name}));
      kill_process_tree({shell.pid(), {}});
    }
    for (int i = 0; i < 1000 && found({0, name}); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(found({0, name}));
  }
  EXPECT_TRUE(terminate_process_tree({0, name}, 0.5, nullptr)) << "nothing to end";
}

// A process listed, then gone, its pid taken by another: what the list names
// is gone, and the pid's new owner is neither signalled nor waited for. The
// pid's next owner is this test's child; the list's entry is the same pid
// with another start.
TEST(ProcessQuery, APidTakenByANewProcessIsNotTheOneListed) {
  struct Case {
    const char* what;
    std::function<bool(const std::vector<ProcessInfo>&)> call;
  };
  const Case cases[] = {
      {"kill", [](const auto& set) { return kill_processes(set) == 0; }},
      {"terminate", [](const auto& set) { return terminate_processes(set, 5, nullptr); }},
      {"end", [](const auto& set) { return end_processes(set, 5, 5, nullptr); }},
      {"wait", [](const auto& set) { return wait_until_gone(set, 5, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess next_owner("/bin/sleep", {"sleep", "1000"});
    auto listed = find_processes({next_owner.pid(), {}}, ProcessStatus::Any);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].start_ticks, start_ticks(next_owner.pid()));
    listed[0].start_ticks -= 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.call(listed));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waited for the new owner";
    EXPECT_TRUE(found({next_owner.pid(), {}}));
  }
}

// Makes pidfd_open fail with `error` in this process from now on, as the
// syscall filters of some container runtimes do.
bool refuse_pidfds(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Without pidfds the listed process still ends, and a pid a new process took
// is still spared.
TEST(ProcessQuery, ProcessesEndWhereNoPidfdCanBeOpened) {
  for (const int error : {ENOSYS, EPERM}) {
    SCOPED_TRACE(error);
    ChildProcess listed_one("/bin/sleep", {"sleep", "1000"});
    const auto listed = find_processes({listed_one.pid(), {}}, ProcessStatus::Any);
    ASSERT_EQ(listed.size(), 1u);
    auto taken = listed;
    taken[0].start_ticks -= 1;
    const pid_t checker = ::fork();
    if (checker == 0) {
      if (!refuse_pidfds(error) || ::syscall(SYS_pidfd_open, ::getpid(), 0) != -1) ::_exit(10);
      if (kill_processes(taken) != 0) ::_exit(11);
      ::_exit(kill_processes(listed) == 1 ? 0 : 12);
    }
    ChildProcess reaped(checker);
    const int status = reaped.reap();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int i = 0; i < 1000 && found({listed_one.pid(), {}}); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(found({listed_one.pid(), {}})) << "the listed process still runs";
  }
}

// Init, the caller and every process it runs under are never ended; a set
// that holds one is refused whole, and nothing of it is signalled.
TEST(ProcessQuery, InitAndTheCallersOwnLineAreNeverEnded) {
  const int self = static_cast<int>(::getpid());
  const int parent = static_cast<int>(::getppid());
  const auto line = own_line();
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line[0], self);
  EXPECT_EQ(line[1], parent);
  ChildProcess child("/bin/sleep", {"sleep", "1000"});
  struct Case {
    const char* what;
    int pid;
    bool may;
  };
  const Case cases[] = {
      {"init", 1, false},
      {"no process", 0, false},
      {"a process group", -1, false},
      {"the caller", self, false},
      {"its parent", parent, false},
      {"the farthest it runs under", line.back(), false},
      {"a child", child.pid(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(may_end(c.pid, line), c.may) << c.what;

  const auto refusal = [](const std::vector<ProcessInfo>& set) -> std::string {
    try {
      refuse_protected(set);
    } catch (const core::InvalidArgument& e) {
      return e.what();
    }
    return "not refused";
  };
  EXPECT_EQ(refusal({{1, 0, "init"}}),
            "process 1 (init) is init, which every process runs under: ending it would end them all; "
            "nothing was ended");
  EXPECT_EQ(refusal({{self, 0, "me"}}),
            "process " + std::to_string(self) + " (me) is this script's own process; nothing was ended");
  EXPECT_EQ(refusal({{child.pid(), 0, "sleep"}, {parent, 0, "runner"}}),
            "process " + std::to_string(parent) +
                " (runner) runs this script (the script is one of the processes below it): ending it would "
                "end the script; nothing was ended");
  EXPECT_EQ(refusal({{child.pid(), 0, "sleep"}}), "not refused");

  // Every way of ending refuses before it signals anything.
  auto set = find_processes({child.pid(), {}}, ProcessStatus::Any);
  ASSERT_EQ(set.size(), 1u);
  set.push_back(find_processes({self, {}}, ProcessStatus::Any).at(0));
  EXPECT_THROW(kill_processes(set), core::InvalidArgument);
  EXPECT_THROW(terminate_processes(set, 0.1, nullptr), core::InvalidArgument);
  EXPECT_THROW(end_processes(set, 0.1, 0.1, nullptr), core::InvalidArgument);
  EXPECT_THROW(kill_process_tree({self, {}}), core::InvalidArgument);
  EXPECT_THROW(terminate_process_tree({self, {}}, 0.1, nullptr), core::InvalidArgument);
  EXPECT_TRUE(found({child.pid(), {}}));
  EXPECT_EQ(kill_process_tree({child.pid(), {}}), 1);
}

// A PID namespace that kept the machine's /proc: a number read there names
// the machine's process of that number, not the caller's, and nothing is
// signalled by it. Here the machine's process 2 is matched by name while the
// namespace's own process 2 is a sleeper of the test.
TEST(ProcessQuery, APidReadFromAnotherNamespacesProcIsNotBelieved) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to make a PID namespace";
  constexpr int kNoProcessTwo = 77;
  const pid_t outer = ::fork();
  if (outer == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(20);
    const pid_t init = ::fork();
    if (init == 0) {
      const pid_t sleeper = ::fork();
      if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const auto name = image_name(sleeper);
      const int signalled = name ? kill_process_tree({0, *name}) : 0;
      ::kill(sleeper, SIGTERM);
      int status = 0;
      ::waitpid(sleeper, &status, 0);
      if (sleeper != 2 || !name) ::_exit(kNoProcessTwo);
      ::_exit(signalled == 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : 30 + signalled);
    }
    int status = 0;
    ::waitpid(init, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 40);
  }
  ChildProcess reaped(outer);
  const int status = reaped.reap();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kNoProcessTwo) GTEST_SKIP() << "no process 2 in the machine's /proc";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "30 and more: the sleeper was signalled by the machine's number";
}

// A thread's id opens /proc/ID as its process's does, but names no process:
// a signal to it would end the whole process the thread belongs to.
TEST(ProcessQuery, AThreadIdNamesNoProcess) {
  std::promise<int> id;
  std::promise<void> done;
  std::thread thread([&] {
    id.set_value(static_cast<int>(::gettid()));
    done.get_future().wait();
  });
  const int tid = id.get_future().get();
  EXPECT_FALSE(found({tid, {}}));
  EXPECT_TRUE(found({static_cast<int>(::getpid()), {}}));
  done.set_value();
  thread.join();
}

TEST(ProcessQuery, BootTimeLiesInThePast) {
  double boot = boot_time();
  double now = static_cast<double>(::time(nullptr));
  EXPECT_GT(boot, 0);
  EXPECT_LE(boot, now);
}

TEST(ProcessQuery, AProcessStartedWhenItWasStarted) {
  const double before = static_cast<double>(::time(nullptr));
  ChildProcess child("/bin/sh", {"sh", "-c", "kill -STOP $$"});
  child.wait_stopped();
  const auto started = start_time(child.pid());
  ASSERT_TRUE(started);
  // The boot time is read in whole seconds: the start may seem a second early.
  EXPECT_GE(*started, before - 1);
  EXPECT_LE(*started, static_cast<double>(::time(nullptr)) + 1);
  EXPECT_LE(*start_time(static_cast<int>(::getpid())), *started);
  EXPECT_FALSE(start_time(0));
}

}  // namespace
}  // namespace qv::system
