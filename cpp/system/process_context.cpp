/*
 * Reads an entry of a process's /proc directory, as a whole file or as a link's target; a failed
 * open or readlink gives none.
 */
#include "system/process_context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/read_all.hpp"
#include "core/unique_fd.hpp"

namespace qv::system {
namespace {

std::string proc_path(int pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

}  // namespace

std::optional<std::string> read_proc_file(int pid, const char* entry) {
  core::UniqueFd fd(::open(proc_path(pid, entry).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return core::read_all(fd.get());
}

std::optional<std::string> read_proc_link(int pid, const char* entry) {
  const std::string link = proc_path(pid, entry);
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target without an error, so a full buffer may hold only part of it:
    // 4096 of 4096 bytes means another try with 8192.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace qv::system
