#include "system/process_executable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/errors.hpp"

namespace qv::system {

std::optional<std::string> read_executable_link(int pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
}

std::string executable_path(int pid) {
  if (pid <= 0) throw core::SystemError(ESRCH, "no process with id " + std::to_string(pid));
  if (auto target = read_executable_link(pid)) return *target;
  const int err = errno;
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
    throw core::SystemError(ESRCH, "no process with id " + std::to_string(pid));
  }
  // The process is there but has no program file to show.
  if (err == ENOENT) return {};
  throw core::SystemError(err, "cannot read the executable of process " + std::to_string(pid));
}

}  // namespace qv::system
