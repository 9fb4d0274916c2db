/*
 * Finds a process's program file through its exe link, with a quiet form and a throwing one that
 * sorts the quiet one's failures by errno.
 */
#include "system/process_executable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/errors.hpp"
#include "system/process_context.hpp"

namespace qv::system {

std::optional<std::string> read_executable_link(int pid) {
  auto target = read_proc_link(pid, "exe");
  if (!target) return std::nullopt;
  constexpr std::string_view deleted = " (deleted)";
  // The kernel adds this mark once the file is removed: "/opt/app (deleted)" becomes "/opt/app".
  if (target->ends_with(deleted)) target->resize(target->size() - deleted.size());
  return target;
}

std::string executable_path(int pid) {
  if (pid <= 0) throw core::SystemError(ESRCH, "no process with id " + std::to_string(pid));
  if (auto target = read_executable_link(pid)) return *target;
  // Saved at once, since the stat below may overwrite the errno that tells why the link failed.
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
