/*
 * Starts a program in a session of its own with no input, then returns at once, when it seems
 * ready, or when it has ended. A started child is waited for either by the polling loops here or
 * by a detached thread, so that it leaves no zombie behind. The loops run the caller's check
 * between short sleeps, and a check that throws ends the wait but not the child. A second detached
 * thread may meanwhile change the state of the program's first window.
 */
#include "system/program_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "core/errors.hpp"
#include "core/spawn_setup.hpp"
#include "desktop/x11/windows.hpp"
#include "system/processes.hpp"

extern char** environ;

namespace qv::system {
namespace {

using Clock = std::chrono::steady_clock;

// Blocks in waitpid on a detached thread, so the caller goes on at once. The exit status is
// dropped, so use it only where nobody needs the code any more.
void reap_in_background(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The exit status once the child has ended (and is reaped), else none.
std::optional<int> try_reap(pid_t pid) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // With WNOHANG a child that still runs gives 0, not its pid.
  if (r != pid) return std::nullopt;
  return core::exit_code_of(status);
}

// The first client window of the process, 0 when it has none (or there is
// no display).
desktop::WindowId window_of(int pid) {
  try {
    for (const auto& window : desktop::x11::client_windows())
      if (window.pid == pid) return window.id;
  } catch (const core::Error&) {
  }
  return 0;
}

bool has_window(int pid) { return window_of(pid) != 0; }

enum class FirstShow { AsMade, Hidden, Maximized, Minimized };

// Several codes share one state. A code not listed gives AsMade, for which no window thread is
// started.
FirstShow first_show(int show) {
  switch (show) {
    case 0:
      return FirstShow::Hidden;
    case 3:
      return FirstShow::Maximized;
    case 2:
    case 6:
    case 7:
      return FirstShow::Minimized;
    default:
      return FirstShow::AsMade;
  }
}

// Waits for the program's first window and puts it in the state asked for.
void show_first_window_in_background(int pid, FirstShow state) {
  if (state == FirstShow::AsMade) return;
  std::thread([pid, state] {
    const auto end = Clock::now() + std::chrono::seconds(30);
    // Signal 0 is not delivered, it only tests the pid: the thread gives up once the child is
    // reaped, or after 30 seconds.
    while (Clock::now() < end && ::kill(pid, 0) == 0) {
      if (auto window = window_of(pid)) {
        try {
          if (state == FirstShow::Hidden) desktop::x11::unmap_window(window, 2.0);
          if (state == FirstShow::Maximized) desktop::x11::maximize(window, 2.0);
          if (state == FirstShow::Minimized) desktop::x11::minimize(window, 2.0);
        } catch (const core::Error&) {
          // The window went away meanwhile.
        }
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }).detach();
}

// An ended process gives '?' too, because find_processes leaves zombies out.
char state_of(int pid) {
  auto found = find_processes(ProcessTarget{pid, {}}, ProcessStatus::Any);
  return found.empty() ? '?' : found.front().state;
}

constexpr auto kSlice = std::chrono::milliseconds(20);
// A look goes through the list of client windows, so it is made about every fifth slice only.
constexpr auto kWindowLook = std::chrono::milliseconds(100);
constexpr auto kIdleFor = std::chrono::seconds(1);

// Waits while the child runs; gives its exit status once it ended during the
// wait. Throws what `check` throws, after handing the child to a reaper.
std::optional<int> wait_ready(pid_t pid, const core::InterruptCheck& check) {
  auto next_look = Clock::now();
  bool asleep = false;
  Clock::time_point asleep_since;
  for (;;) {
    if (auto code = try_reap(pid)) return code;
    const auto now = Clock::now();
    if (now >= next_look) {
      if (has_window(pid)) return std::nullopt;
      next_look = now + kWindowLook;
    }
    // Counts as ready after a second in which each sample found it sleeping. Another state starts
    // the count anew: asleep from 0 s, running at 0.6 s and asleep again at 0.62 s is ready at
    // about 1.62 s.
    if (state_of(pid) == 'S') {
      if (!asleep) asleep_since = now;
      asleep = true;
      if (now - asleep_since >= kIdleFor) return std::nullopt;
    } else {
      asleep = false;
    }
    try {
      if (check) check();
    } catch (...) {
      // The child runs on after the throw and this loop no longer polls it, so the reaper must
      // take over first.
      reap_in_background(pid);
      throw;
    }
    std::this_thread::sleep_for(kSlice);
  }
}

// Unlike wait_ready, only the child's end or a throwing check leaves this loop.
int wait_exit(pid_t pid, const core::InterruptCheck& check) {
  for (;;) {
    if (auto code = try_reap(pid)) return *code;
    try {
      if (check) check();
    } catch (...) {
      reap_in_background(pid);
      throw;
    }
    std::this_thread::sleep_for(kSlice);
  }
}

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Our environment with `extra` in place of the variables it names.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  for (const auto& e : extra) {
    // An empty entry has no '=', so the first test catches it before front() is called.
    if (e.find('=') == std::string::npos || e.front() == '=') {
      throw core::InvalidArgument("an environment entry must read NAME=value: " + e);
    }
  }
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Names are compared whole and with case: PATH=/b in `extra` drops an inherited PATH=/a but
    // keeps PATHS=/c.
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      return variable_name(x) == variable_name(entry);
    });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

StartedProgram start_program(const std::vector<std::string>& argv, const std::string& folder,
                             StartWait wait, const core::InterruptCheck& check, int show,
                             const std::vector<std::string>& extra_env) {
  if (argv.empty() || argv.front().empty()) throw core::InvalidArgument("the command line names no program");
  // A relative path to the program counts from our folder, not from `folder`,
  // which the child enters before it runs the program.
  std::vector<std::string> items = argv;
  // A bare name is left as it is for posix_spawnp to search in PATH; "bin/tool" started from /home
  // becomes "/home/bin/tool".
  if (items.front().find('/') != std::string::npos && items.front().front() != '/') {
    std::string here(4096, '\0');
    if (::getcwd(here.data(), here.size())) items.front() = std::string(here.c_str()) + "/" + items.front();
  }
  std::vector<char*> args;
  // These pointers lead into the strings of `items`, which must stay unchanged until the spawn.
  for (const auto& arg : items) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::vector<std::string> env_items;
  std::vector<char*> env;
  if (!extra_env.empty()) {
    env_items = environment_with(extra_env);
    for (auto& item : env_items) env.push_back(item.data());
    env.push_back(nullptr);
  }

  core::SpawnSetup setup(/*new_session=*/true);
  setup.input_from_null();
  setup.start_in(folder);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args.front(), setup.actions(), setup.attr(), args.data(),
                          extra_env.empty() ? environ : env.data());
  // posix_spawnp returns its error number, so the message is made from rc and not from errno.
  if (rc != 0) throw core::SystemError(rc, "cannot start " + argv.front() + ": " + std::strerror(rc));

  StartedProgram started;
  started.pid = static_cast<int>(pid);
  // Comes before the wait, so that the window is also handled while StartWait::Exit blocks here.
  show_first_window_in_background(started.pid, first_show(show));
  switch (wait) {
    case StartWait::None:
      reap_in_background(pid);
      break;
    case StartWait::Ready:
      // An exit code means that wait_ready has reaped the child already; only one that still runs
      // needs the reaper.
      if (!wait_ready(pid, check)) reap_in_background(pid);
      break;
    case StartWait::Exit:
      started.exit_code = wait_exit(pid, check);
      break;
  }
  return started;
}

}  // namespace qv::system
