/*
 * Checks executable_path against the kernel's own link for the running process, and its error code
 * for pids that name no process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/errors.hpp"
#include "system/process_executable.hpp"

using qv::system::executable_path;

namespace {

// Gives 0 when no SystemError is thrown, so a lookup that succeeds cannot pass for ESRCH.
int error_of(int pid) {
  try {
    executable_path(pid);
  } catch (const qv::core::SystemError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace

TEST(ProcessExecutable, OwnProgramIsTheLinkTarget) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(executable_path(static_cast<int>(::getpid())), std::string(buf, static_cast<size_t>(n)));
}

TEST(ProcessExecutable, AProcessThatIsGoneOrNeverWasIsNoSuchProcess) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  // Reaping matters: until then the child would remain a zombie that still holds its pid.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int pid : {static_cast<int>(child), 0, -4}) {
    EXPECT_EQ(error_of(pid), ESRCH) << pid;
  }
}
