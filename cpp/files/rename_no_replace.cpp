#include "files/rename_no_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.hpp"
#include "files/fault_hook.hpp"
#include "files/os_error.hpp"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qv::files {
namespace {

[[noreturn]] void fail(const std::string& from, const std::string& to, int err) {
  throw core::SystemError(err, "cannot rename " + from + " to " + to + ": " + std::strerror(err));
}

}  // namespace

void rename_no_replace(const std::string& from, const std::string& to) {
  require_no_nul(from);
  require_no_nul(to);
  if (int err = injected_failure(FileOp::rename, from)) fail(from, to, err);
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
      0)
    return;
  if (errno != EINVAL && errno != ENOSYS) fail(from, to, errno);
  // EINVAL also means "a folder into itself"; the fallbacks below meet that
  // case with their own refusal.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) throw core::SystemError(errno, "cannot remove " + from);
    return;
  }
  if (errno != EPERM) fail(from, to, errno);
  // link(2) refuses folders: test for the name, then rename. Only a process
  // racing for the very same name in this instant can slip in between.
  struct stat st{};
  if (::lstat(to.c_str(), &st) == 0) fail(from, to, EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) fail(from, to, errno);
}

}  // namespace qv::files
