#pragma once
// A real child process for a test: spawned without a shell, and always killed
// and reaped by the end of the test.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qv::testing {

// The name of the running test program as the kernel knows it (short enough
// that comm holds it whole).
inline std::string this_program_name() {
  return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

class ChildProcess {
 public:
  // `program` is run with `args` as its argv (args[0] included).
  ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw std::runtime_error("posix_spawn " + program + " failed");
    wait_for_exec();
  }
  // posix_spawn returns once the child has left our memory, which the kernel
  // allows a moment before it renames the process: until then the child still
  // shows our name. Wait for its executable to be the new one.
  void wait_for_exec() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto exe = "/proc/" + std::to_string(pid_) + "/exe";
    for (int i = 0; i < 5000; ++i) {
      std::error_code ec;
      const auto now = std::filesystem::read_symlink(exe, ec);
      std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (!ec && now != self && name != self.filename().string().substr(0, 15)) return;
      ::usleep(1000);
    }
  }

  // Takes over a child made some other way (fork).
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }

  int pid() const { return static_cast<int>(pid_); }

  // Waits until the child has stopped itself (SIGSTOP). The kernel renames a
  // process before it lays out its arguments, so a child that only just
  // changed its name may still show an empty command line; one that stopped
  // itself has finished its start.
  void wait_stopped() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
  }

  // Waits until the child has ended but leaves it a zombie (not reaped).
  void wait_zombie() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
  }

  // Reaps the child and returns its wait status.
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace qv::testing
