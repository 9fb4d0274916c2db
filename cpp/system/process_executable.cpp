#include "system/process_executable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/errors.hpp"

namespace qv::system {

std::string executable_path(int pid) {
  const std::string folder = "/proc/" + std::to_string(pid);
  if (pid <= 0) throw core::SystemError(ESRCH, "no process with id " + std::to_string(pid));
  const std::string link = folder + "/exe";
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n >= 0 && static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    if (n >= 0) {
      target.resize(target.size() * 2);
      continue;
    }
    const int err = errno;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      throw core::SystemError(ESRCH, "no process with id " + std::to_string(pid));
    }
    // The process is there but has no program file to show.
    if (err == ENOENT) return {};
    throw core::SystemError(err, "cannot read the executable of process " + std::to_string(pid));
  }
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
}

}  // namespace qv::system
