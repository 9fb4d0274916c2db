#pragma once
// The GTK3 sample window (tests/apps/sample_app.py, or another app there that
// takes the same options) as a test fixture:
// spawned without a shell, waited for until it prints "ready", killed and
// reaped when the fixture ends. Made for tests run under scripts/desktop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/elements/element.hpp"
#include "desktop/elements/search.hpp"

extern char** environ;

namespace qv::testing {

struct SampleOptions {
  std::string title = "qvworker sample";
  int x = 100;
  int y = 100;
  bool wait_ready = true;
  std::string script = "sample_app.py";  // in tests/apps; takes the same options
};

class SampleApp {
 public:
  explicit SampleApp(SampleOptions o = {}) : title_(o.title) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    out_ = fds[0];
    std::vector<std::string> args = {"/usr/bin/python3", std::string(QV_TEST_APPS_DIR) + "/" + o.script,
                                     "--title", o.title, "--x", std::to_string(o.x),
                                     "--y", std::to_string(o.y)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(out_);
      throw std::runtime_error("could not start the sample app");
    }
    if (o.wait_ready) wait_ready();
  }
  SampleApp(const SampleApp&) = delete;
  SampleApp& operator=(const SampleApp&) = delete;
  ~SampleApp() {
    kill();
    if (out_ >= 0) ::close(out_);
  }

  const std::string& title() const { return title_; }
  int pid() const { return static_cast<int>(pid_); }

  // Reads the child's output until its "ready" line.
  void wait_ready(double seconds = 30) {
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (seen.find("ready\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("the sample app did not get ready");
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n == 0) throw std::runtime_error("the sample app ended before it was ready");
      if (n > 0) seen.append(buf, static_cast<size_t>(n));
    }
  }

  // Kills and reaps the app now.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait_exit();
  }

  // Reaps the app once it ends by itself.
  void wait_exit() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  // Its top-level window among the root's children.
  desktop::elements::Element window(double seconds = 15) const {
    desktop::elements::Criteria c;
    c.control_type = "WindowControl";
    c.name = title_;
    auto w =
        desktop::elements::find(desktop::elements::Element::root(), c, 1, 1, seconds, 0.05, {});
    if (!w) throw std::runtime_error("the sample window is not on the desktop: " + title_);
    return *w;
  }

  // A widget of the window by its accessible id.
  desktop::elements::Element widget(const std::string& automation_id, double seconds = 10) const {
    desktop::elements::Criteria c;
    c.automation_id = automation_id;
    auto w = desktop::elements::find(window(), c, desktop::elements::kUnlimitedDepth, 1, seconds,
                                     0.05, {});
    if (!w) throw std::runtime_error("no widget " + automation_id + " in " + title_);
    return *w;
  }

 private:
  std::string title_;
  pid_t pid_ = -1;
  int out_ = -1;
};

// Titles of their own for the windows of each test, so that tests never
// mistake another test's window for theirs.
inline std::string unique_title(const std::string& stem) {
  static std::atomic<int> counter{0};
  return stem + " " + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace qv::testing
