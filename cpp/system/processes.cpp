#include "system/processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "system/process_context.hpp"
#include "system/process_executable.hpp"
#include "system/protected_processes.hpp"

namespace qv::system {
namespace {

// The kernel keeps at most this many characters of a program's name in comm.
constexpr std::size_t kCommLimit = 15;

std::string base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The value of one "Key:\t..." line of /proc/PID/status.
std::optional<std::string> status_field(const std::string& status, std::string_view key) {
  std::size_t pos = 0;
  while (pos < status.size()) {
    std::size_t end = status.find('\n', pos);
    if (end == std::string::npos) end = status.size();
    std::string_view line(status.data() + pos, end - pos);
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      line.remove_prefix(key.size() + 1);
      auto first = line.find_first_not_of(" \t");
      return first == std::string_view::npos ? std::string() : std::string(line.substr(first));
    }
    pos = end + 1;
  }
  return std::nullopt;
}

struct StatusInfo {
  unsigned uid = 0;
  int tgid = 0;  // the process that a thread id belongs to
  int ppid = 0;
  char state = '?';
  bool ended = false;  // a zombie, or on its way out
};

std::optional<StatusInfo> read_status(int pid) {
  auto status = read_proc_file(pid, "status");
  if (!status) return std::nullopt;
  auto uid = status_field(*status, "Uid");
  auto state = status_field(*status, "State");
  if (!uid || !state || state->empty()) return std::nullopt;
  StatusInfo info;
  info.uid = static_cast<unsigned>(std::strtoul(uid->c_str(), nullptr, 10));
  if (auto ppid = status_field(*status, "PPid")) info.ppid = std::atoi(ppid->c_str());
  if (auto tgid = status_field(*status, "Tgid")) info.tgid = std::atoi(tgid->c_str());
  info.state = (*state)[0];
  info.ended = info.state == 'Z' || info.state == 'X';
  return info;
}

std::optional<int> pid_of_entry(const char* name) {
  if (*name < '1' || *name > '9') return std::nullopt;
  long value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
    if (value > 0x7fffffff) return std::nullopt;
  }
  return static_cast<int>(value);
}

bool state_matches(char state, ProcessStatus status) {
  switch (status) {
    case ProcessStatus::Any:
      return true;
    case ProcessStatus::Running:
      return state == 'R' || state == 'S' || state == 'I';
    case ProcessStatus::Suspended:
      return state == 'T' || state == 't';
    case ProcessStatus::NotResponding:
      return state == 'D';
    case ProcessStatus::Unknown:
      return std::string_view("RSITtDZX").find(state) == std::string_view::npos;
  }
  return false;
}

// The process as a match of `status`, or none when it is gone or ended. A
// thread's id is no process's: /proc answers for it (the directory is only
// left out of the listing), and a signal to it would end its whole process.
std::optional<ProcessInfo> live_process(int pid, ProcessStatus status) {
  auto info = read_status(pid);
  if (!info || info->ended || info->tgid != pid || !state_matches(info->state, status)) return std::nullopt;
  auto name = image_name(pid);
  auto started = start_ticks(pid);
  if (!name || !started) return std::nullopt;
  return ProcessInfo{pid, info->uid, std::move(*name), info->ppid, info->state, *started};
}

// What /proc/PID/stat says of a process's state and start; none when it
// is gone.
struct StatFields {
  char state = '?';
  unsigned long long start_ticks = 0;
};

std::optional<StatFields> read_stat(int pid) {
  if (pid <= 0) return std::nullopt;
  const auto stat = read_proc_file(pid, "stat");
  if (!stat) return std::nullopt;
  // The fields after the name, which may hold blanks and parentheses itself:
  // the state is the first of them, the start, in clock ticks after boot,
  // the 20th.
  const auto name_end = stat->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(name_end + 1);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  if (rest.empty()) return std::nullopt;
  StatFields fields;
  fields.state = rest.front();
  for (int field = 0; field < 19; ++field) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    rest.remove_prefix(std::min(rest.find(' '), rest.size()));
  }
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), fields.start_ticks);
  if (err != std::errc() || end == rest.data()) return std::nullopt;
  return fields;
}

bool has_ended(char state) { return state == 'Z' || state == 'X'; }

// Whether `listed` still runs as the process that was listed.
bool still_listed(const ProcessInfo& listed) {
  const auto now = read_stat(listed.pid);
  return now && !has_ended(now->state) && now->start_ticks == listed.start_ticks;
}

// Clock ticks after boot now, the clock of processes' starts.
unsigned long long ticks_since_boot() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const auto hertz = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
  return static_cast<unsigned long long>(now.tv_sec) * hertz +
         static_cast<unsigned long long>(now.tv_nsec) / (1'000'000'000ull / hertz);
}

// `set` with the start of each process that the list left unread: one
// that has ended since, or whose pid a process that started after the
// listing now holds, is left out.
std::vector<ProcessInfo> with_starts(std::vector<ProcessInfo> set) {
  std::vector<ProcessInfo> kept;
  for (auto& process : set) {
    if (process.start_ticks == 0) {
      const auto now = read_stat(process.pid);
      if (!now || has_ended(now->state) || now->start_ticks > process.listed_at) continue;
      process.start_ticks = now->start_ticks;
    }
    kept.push_back(std::move(process));
  }
  return kept;
}

// Sends `sig` to `listed` when its pid still names that process. The pidfd
// holds on to the process that had the pid when it was opened: its start is
// checked after, so the signal cannot reach a process that took the pid
// meanwhile. Where pidfds are missing (a kernel before 5.3, a container
// whose syscall filter refuses them) the start is checked just before a
// plain kill, which narrows the window to that moment.
// (The C library's own pidfd header lacks C linkage in some releases: the
// calls are made directly.)
bool signal_listed(const ProcessInfo& listed, int sig) {
  // A PID namespace that kept the machine's /proc: pid N read there is
  // another process than the caller's pid N, whose start it cannot tell.
  if (proc_pid_of_caller() != static_cast<int>(::getpid())) return false;
  core::UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, listed.pid, 0)));
  if (!fd && errno != ENOSYS && errno != EPERM) return false;
  const auto started = start_ticks(listed.pid);
  if (!started || *started != listed.start_ticks) return false;
  if (!fd) return ::kill(listed.pid, sig) == 0;
  return ::syscall(SYS_pidfd_send_signal, fd.get(), sig, nullptr, 0) == 0;
}

// Whether comm can belong to a process of image name `name`: equal, or the
// kernel's cut of it.
bool comm_may_match(std::string_view comm, std::string_view name) {
  if (comm.size() < kCommLimit) return core::ascii_case_equal(comm, name);
  return name.size() >= kCommLimit && core::ascii_case_equal(comm, name.substr(0, kCommLimit));
}

}  // namespace

std::optional<std::string> image_name(int pid) {
  if (pid <= 0) return std::nullopt;
  auto comm = read_proc_file(pid, "comm");
  if (!comm) return std::nullopt;
  if (comm->ends_with('\n')) comm->pop_back();
  if (comm->size() != kCommLimit) return comm;

  if (auto cmdline = read_proc_file(pid, "cmdline")) {
    std::string argv0(cmdline->c_str());  // up to the first NUL
    std::string name = base_name(argv0);
    if (name.starts_with(*comm)) return name;
  }
  if (auto exe = read_executable_link(pid)) {
    std::string name = base_name(*exe);
    if (name.starts_with(*comm)) return name;
  }
  return comm;
}

std::optional<int> proc_pid_of_caller() {
  char link[32];
  const ssize_t n = ::readlink("/proc/self", link, sizeof link);
  int pid = 0;
  if (n <= 0) return std::nullopt;
  const auto [end, err] = std::from_chars(link, link + n, pid);
  if (err != std::errc() || end != link + n) return std::nullopt;
  return pid;
}

std::vector<ProcessInfo> processes() {
  const unsigned long long listed_at = ticks_since_boot();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), &::closedir);
  if (!dir) throw core::SystemError(errno, "cannot list /proc");
  std::vector<ProcessInfo> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    auto pid = pid_of_entry(entry->d_name);
    if (!pid) continue;
    // A process may end between any two reads; then it is simply not listed.
    auto status = read_status(*pid);
    if (!status) continue;
    auto name = image_name(*pid);
    if (!name) continue;
    found.push_back(ProcessInfo{*pid, status->uid, std::move(*name), status->ppid, status->state, 0, listed_at});
  }
  return found;
}

bool is_running(int pid, const std::string& name) {
  if (pid <= 0) return false;
  auto status = read_status(pid);
  if (!status || status->ended) return false;
  auto current = image_name(pid);
  return current && *current == name;
}

int kill_by_image_name(const std::string& name) {
  if (name.empty()) return 0;
  const auto line = own_line();
  const unsigned uid = ::getuid();
  int signalled = 0;
  std::vector<ProcessInfo> matches;
  for (auto& process : processes())
    if (may_end(process.pid, line) && process.uid == uid && process.name == name) matches.push_back(std::move(process));
  // A zombie has ended already: only the living are counted.
  for (const auto& process : with_starts(std::move(matches)))
    if (signal_listed(process, SIGKILL)) ++signalled;
  return signalled;
}

std::vector<ProcessInfo> find_processes(const ProcessTarget& target, ProcessStatus status) {
  std::vector<ProcessInfo> found;
  if (target.pid > 0) {
    if (auto info = live_process(target.pid, status)) found.push_back(std::move(*info));
    return found;
  }
  if (target.name.empty()) return found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), &::closedir);
  if (!dir) throw core::SystemError(errno, "cannot list /proc");
  while (const dirent* entry = ::readdir(dir.get())) {
    auto pid = pid_of_entry(entry->d_name);
    if (!pid) continue;
    auto comm = read_proc_file(*pid, "comm");
    if (!comm) continue;
    if (comm->ends_with('\n')) comm->pop_back();
    if (!comm_may_match(*comm, target.name)) continue;
    auto info = live_process(*pid, status);
    if (info && core::ascii_case_equal(info->name, target.name)) found.push_back(std::move(*info));
  }
  return found;
}

std::vector<ProcessInfo> with_descendants(std::vector<ProcessInfo> roots, const std::vector<ProcessInfo>& all) {
  const auto listed = [&roots](int pid) {
    return std::any_of(roots.begin(), roots.end(), [pid](const ProcessInfo& p) { return p.pid == pid; });
  };
  for (std::size_t i = 0; i < roots.size(); ++i) {
    for (const auto& process : all)
      if (process.ppid == roots[i].pid && !listed(process.pid)) roots.push_back(process);
  }
  return roots;
}

namespace {

// The matches and every process below them, found through the parent links
// of one scan; the matches come first. Matches by name that no command ends
// (the caller's own line, init) are left out with what runs below them; a
// pid target keeps its match, for the caller to refuse.
std::vector<ProcessInfo> process_tree(const ProcessTarget& target) {
  auto tree = find_processes(target, ProcessStatus::Any);
  if (target.pid <= 0 && !tree.empty()) {
    const auto line = own_line();
    std::erase_if(tree, [&line](const ProcessInfo& p) { return !may_end(p.pid, line); });
  }
  if (tree.empty()) return tree;
  return with_descendants(std::move(tree), processes());
}

}  // namespace

namespace {

// The set that the functions below act on: refused where it holds a process
// that no command ends, with the starts read once, so that a process that
// ends during a grace period is never read again as listed once a new
// program holds its pid.
std::vector<ProcessInfo> to_end(const std::vector<ProcessInfo>& listed) {
  refuse_protected(listed);
  return with_starts(listed);
}

int kill_started(const std::vector<ProcessInfo>& set) {
  int signalled = 0;
  for (const auto& process : set)
    if (signal_listed(process, SIGKILL)) ++signalled;
  return signalled;
}

bool wait_started(const std::vector<ProcessInfo>& set, double seconds, const core::InterruptCheck& check) {
  const int self = static_cast<int>(::getpid());
  const core::Deadline deadline(seconds);
  for (;;) {
    // Processes that refuse our signals (another user's) are not waited for.
    const bool alive = std::any_of(set.begin(), set.end(), [self](const ProcessInfo& p) {
      return p.pid != self && ::kill(p.pid, 0) == 0 && still_listed(p);
    });
    if (!alive) return true;
    if (deadline.expired()) return false;
    core::interruptible_sleep(std::min(0.05, deadline.remaining_seconds()), check);
  }
}

bool terminate_started(const std::vector<ProcessInfo>& set, double grace_seconds, const core::InterruptCheck& check) {
  const auto in_set = [&set](int pid) {
    return std::any_of(set.begin(), set.end(), [pid](const ProcessInfo& p) { return p.pid == pid; });
  };
  // Only the top of each tree is asked to end: a program ends its own
  // helpers in its own order (a browser its page processes).
  for (const auto& process : set)
    if (!in_set(process.ppid)) signal_listed(process, SIGTERM);
  return wait_started(set, grace_seconds, check);
}

}  // namespace

int kill_processes(const std::vector<ProcessInfo>& set) { return kill_started(to_end(set)); }

bool wait_until_gone(const std::vector<ProcessInfo>& listed, double seconds, const core::InterruptCheck& check) {
  return wait_started(with_starts(listed), seconds, check);
}

bool terminate_processes(const std::vector<ProcessInfo>& listed, double grace_seconds,
                         const core::InterruptCheck& check) {
  return terminate_started(to_end(listed), grace_seconds, check);
}

bool end_processes(const std::vector<ProcessInfo>& listed, double grace_seconds, double wait_seconds,
                   const core::InterruptCheck& check) {
  const auto set = to_end(listed);
  if (terminate_started(set, grace_seconds, check)) return true;
  kill_started(set);
  return wait_started(set, wait_seconds, check);
}

int kill_process_tree(const ProcessTarget& target) { return kill_processes(process_tree(target)); }

bool terminate_process_tree(const ProcessTarget& target, double grace_seconds, const core::InterruptCheck& check) {
  return terminate_processes(process_tree(target), grace_seconds, check);
}

double boot_time() {
  core::UniqueFd fd(::open("/proc/stat", O_RDONLY | O_CLOEXEC));
  auto stat = fd ? core::read_all(fd.get()) : std::nullopt;
  if (!stat) throw core::SystemError(errno, "cannot read /proc/stat");
  std::size_t pos = 0;
  while (pos < stat->size()) {
    std::size_t end = stat->find('\n', pos);
    if (end == std::string::npos) end = stat->size();
    std::string_view line(stat->data() + pos, end - pos);
    if (line.starts_with("btime ")) return std::strtod(std::string(line.substr(6)).c_str(), nullptr);
    pos = end + 1;
  }
  throw core::Error("/proc/stat has no boot time");
}

std::optional<unsigned long long> start_ticks(int pid) {
  const auto fields = read_stat(pid);
  if (!fields) return std::nullopt;
  return fields->start_ticks;
}

std::optional<double> start_time(int pid) {
  const auto ticks = start_ticks(pid);
  if (!ticks) return std::nullopt;
  return boot_time() + static_cast<double>(*ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace qv::system
