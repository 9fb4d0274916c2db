#include "system/processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/errors.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"

namespace qv::system {
namespace {

// The kernel keeps at most this many characters of a program's name in comm.
constexpr std::size_t kCommLimit = 15;

std::string proc_path(int pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// A whole /proc file; none when the process is gone or the file unreadable.
std::optional<std::string> read_proc_file(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return core::read_all(fd.get());
}

std::string base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> exe_target(int pid) {
  std::string link = proc_path(pid, "exe");
  std::string target(4096, '\0');
  ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  // The link of a program whose file was removed after it started.
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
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
  bool ended = false;  // a zombie, or on its way out
};

std::optional<StatusInfo> read_status(int pid) {
  auto status = read_proc_file(proc_path(pid, "status"));
  if (!status) return std::nullopt;
  auto uid = status_field(*status, "Uid");
  auto state = status_field(*status, "State");
  if (!uid || !state || state->empty()) return std::nullopt;
  StatusInfo info;
  info.uid = static_cast<unsigned>(std::strtoul(uid->c_str(), nullptr, 10));
  info.ended = (*state)[0] == 'Z' || (*state)[0] == 'X';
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

}  // namespace

std::optional<std::string> image_name(int pid) {
  if (pid <= 0) return std::nullopt;
  auto comm = read_proc_file(proc_path(pid, "comm"));
  if (!comm) return std::nullopt;
  if (comm->ends_with('\n')) comm->pop_back();
  if (comm->size() != kCommLimit) return comm;

  if (auto cmdline = read_proc_file(proc_path(pid, "cmdline"))) {
    std::string argv0(cmdline->c_str());  // up to the first NUL
    std::string name = base_name(argv0);
    if (name.starts_with(*comm)) return name;
  }
  if (auto exe = exe_target(pid)) {
    std::string name = base_name(*exe);
    if (name.starts_with(*comm)) return name;
  }
  return comm;
}

std::vector<ProcessInfo> processes() {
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
    found.push_back(ProcessInfo{*pid, status->uid, std::move(*name)});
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
  const int self = static_cast<int>(::getpid());
  const unsigned uid = ::getuid();
  int signalled = 0;
  for (const auto& process : processes()) {
    if (process.pid == self || process.uid != uid || process.name != name) continue;
    auto status = read_status(process.pid);
    if (!status || status->ended) continue;
    if (::kill(process.pid, SIGKILL) == 0) ++signalled;
  }
  return signalled;
}

}  // namespace qv::system
