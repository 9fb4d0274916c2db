/*
 * Starts real programs through start_program and checks their exit codes, surroundings and errors,
 * and that they get reaped under each way of waiting. /proc serves as the witness: an ended
 * program keeps its entry there until it is reaped, so a vanished entry proves both. Tests that
 * change the signal setting or current folder of this process put it back before checking results.
 */
#include "system/program_start.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/errors.hpp"
#include "temp_folder.hpp"

namespace qv::system {
namespace {

using qv::testing::TempFolder;

bool exists(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// True once /proc has no entry for `pid`: ended and reaped by someone.
bool gone_within(int pid, std::chrono::seconds limit) {
  // The steady clock keeps the limit true even if the system time is changed meanwhile.
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!exists(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProgramStart, ExitCodes) {
  struct Case {
    std::vector<std::string> argv;
    // An exit status is given as it is, a death by signal as the negative signal number: "exit 7"
    // gives 7, "kill -9" gives -9.
    int code;
  };
  const Case cases[] = {
      {{"true"}, 0},
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"/bin/sh", "-c", "kill -9 $$"}, -SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.back());
    auto started = start_program(c.argv, "", StartWait::Exit, nullptr);
    EXPECT_EQ(started.exit_code, c.code);
    EXPECT_FALSE(exists(started.pid));
  }
}

TEST(ProgramStart, RunsInTheFolderWithQuietInputAndDefaultSignals) {
  TempFolder folder;
  // SIGPIPE ignored here must not reach the program.
  struct sigaction ignore {};
  // An ignored signal stays ignored across exec, while a handler would be reset, so only SIG_IGN
  // can show whether the setting leaks.
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  sigaction(SIGPIPE, &ignore, &old);
  // The cat ends only when its input does, so an input left open would keep this start waiting.
  auto started = start_program(
      {"/bin/sh", "-c", "pwd > out; cat >> out; grep SigIgn /proc/self/status >> out; ps -o sid= -p $$ >> out"},
      folder.path(), StartWait::Exit, nullptr);
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_EQ(started.exit_code, 0);
  std::string out = read_file(folder / "out");
  EXPECT_EQ(out.substr(0, out.find('\n')), std::filesystem::canonical(folder.path()).string());
  auto at = out.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << out;
  // "SigIgn:" and its tab take 8 characters, then come 16 hex digits. Signal n is bit n - 1, so
  // SIGPIPE, 13, is 0x1000.
  unsigned long long ignored = std::stoull(out.substr(at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << out;
  std::string sid = out.substr(out.find('\n', at) + 1);
  sid.erase(0, sid.find_first_not_of(' '));
  EXPECT_EQ(sid, std::to_string(started.pid) + "\n") << "a session of its own";
}

TEST(ProgramStart, ARelativeProgramPathCountsFromOurFolder) {
  TempFolder here, there;
  std::string program = here / "prog";
  {
    // The inner block closes the file before the start; Linux refuses to execute a file still open
    // for writing.
    std::ofstream script(program);
    script << "#!/bin/sh\nexit 3\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  // Only `here` contains prog, so exit code 3 shows that the path was resolved before the change
  // to `there`.
  auto started = start_program({"./prog"}, there.path(), StartWait::Exit, nullptr);
  std::filesystem::current_path(old);
  EXPECT_EQ(started.exit_code, 3);
}

TEST(ProgramStart, ProgramsNotWaitedForAreReaped) {
  auto started = start_program({"sleep", "0.1"}, "", StartWait::None, nullptr);
  EXPECT_TRUE(exists(started.pid));
  EXPECT_TRUE(gone_within(started.pid, std::chrono::seconds(10)));
}

TEST(ProgramStart, ReadyReturnsForAnIdleProgram) {
  // Sleeps longer than the 10 seconds allowed below, so its disappearance must come from the kill.
  auto started = start_program({"sleep", "30"}, "", StartWait::Ready, nullptr);
  EXPECT_TRUE(exists(started.pid));
  ::kill(started.pid, SIGKILL);
  EXPECT_TRUE(gone_within(started.pid, std::chrono::seconds(10)));
}

TEST(ProgramStart, AnInterruptedWaitLeavesTheProgramRunningAndReapsItLater) {
  int calls = 0;
  auto check = [&] {
    // The first three calls pass and the fourth throws, which has to happen before the 0.3 seconds
    // are over.
    if (++calls > 3) throw core::Interrupted();
  };
  EXPECT_THROW(start_program({"sleep", "0.3"}, "", StartWait::Exit, check), core::Interrupted);
  // Which pid it was is not known here; a second start shows the reaper keeps working.
  auto started = start_program({"sleep", "0.1"}, "", StartWait::None, nullptr);
  EXPECT_TRUE(gone_within(started.pid, std::chrono::seconds(10)));
}

TEST(ProgramStart, ExtraEnvironmentIsAddedOrReplacesOurs) {
  // HOME is ours and stays; LANG is replaced; QV_EXTRA is new.
  const std::vector<std::string> check = {
      "/bin/sh", "-c", "test -n \"$HOME\" && test \"$LANG\" = C.extra && test \"$QV_EXTRA\" = 'a=b'"};
  // Only the first "=" separates name from value, so "QV_EXTRA=a=b" sets "a=b".
  auto started = start_program(check, "", StartWait::Exit, nullptr, 1, {"LANG=C.extra", "QV_EXTRA=a=b"});
  EXPECT_EQ(started.exit_code, 0);
  EXPECT_THROW(start_program({"true"}, "", StartWait::Exit, nullptr, 1, {"NO_VALUE"}),
               core::InvalidArgument);
  EXPECT_THROW(start_program({"true"}, "", StartWait::Exit, nullptr, 1, {"=x"}), core::InvalidArgument);
}

TEST(ProgramStart, Failures) {
  try {
    start_program({"/no/such/program"}, "", StartWait::Exit, nullptr);
    FAIL();
  } catch (const core::SystemError& e) {
    // A program that can't be executed is reported as an exception with the system's error code,
    // not as an exit code.
    EXPECT_EQ(e.code(), ENOENT);
  }
  EXPECT_THROW(start_program({}, "", StartWait::None, nullptr), core::InvalidArgument);
  EXPECT_THROW(start_program({"true"}, "/no/such/folder", StartWait::Exit, nullptr), core::SystemError);
}

}  // namespace
}  // namespace qv::system
