#include "files/log_rotation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "files/file_contents.hpp"
#include "files/rename_no_replace.hpp"

namespace qv::files {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw core::SystemError(err, what + " " + path + ": " + std::strerror(err));
}

}  // namespace

bool rotate_log(const std::string& path, std::uintmax_t limit, const std::string& stamp) {
  // lstat: a link in place of the log is left alone, since the rename would
  // move the link and not the file it points at.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail("cannot inspect", path, errno);
  }
  if (!S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uintmax_t>(st.st_size) <= limit) return false;

  rename_no_replace(path, path + "." + stamp);
  core::UniqueFd fresh(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
  // EEXIST: a writer appending concurrently made the new log first; that is
  // the empty log wanted here, so the rotation stands.
  if (!fresh && errno != EEXIST) fail("cannot create", path, errno);
  return true;
}

void append_line(const std::string& path, const std::string& line) {
  // One buffer, one write: O_APPEND places it whole at the end, so concurrent
  // writers never split each other's lines; a write that fails half-way
  // (a full disk) is cut back, so no torn line stays for the next to join.
  append_file(path, line + "\n", 0, 0644);
}

}  // namespace qv::files
