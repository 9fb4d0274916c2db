#include "files/in_place_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/unique_fd.hpp"
#include "files/fault_hook.hpp"
#include "files/in_place_backup.hpp"
#include "files/os_error.hpp"
#include "files/size_limit_signal.hpp"
#include "files/temporary_file.hpp"

namespace qv::files {
namespace {

// The new content over the old from the start, in slices (a reader or a
// signal never waits on one huge write), the length cut to it, flushed.
// The errno of the first step that failed, else 0; `reached` tells how far
// the file may have been changed.
int put_content(int fd, const std::string& data, off_t& reached) {
  constexpr std::size_t kSlice = 1 << 20;
  reached = 0;
  while (static_cast<std::size_t>(reached) < data.size()) {
    const std::size_t want = std::min(kSlice, data.size() - static_cast<std::size_t>(reached));
    const ssize_t n = ::pwrite(fd, data.data() + reached, want, reached);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A refused write may still have changed part of the slice.
      reached += static_cast<off_t>(want);
      return errno;
    }
    reached += n;
  }
  // The cut drops the old bytes past the new length: from here on a failure
  // (the flush) leaves every old byte to put back.
  reached = std::numeric_limits<off_t>::max();
  if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// The rewrite lock: other rewrites of the file, by any user, wait for this
// one, and a backup met under the lock is one whose writer has gone. A file
// system without locks (some network mounts) is written without. A program
// that holds its own lock of the file all along must not hold the command
// for ever: the wait has a bound, after which the file is left as it was.
constexpr double kLockWait = 5.0;

void lock(int fd, const std::string& path, const core::InterruptCheck& check, const char* what) {
  const core::Deadline deadline(kLockWait);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
    if (errno != EWOULDBLOCK && errno != EINTR) throw os_error(errno, path);
    if (deadline.expired())
      throw core::SystemError(EWOULDBLOCK, std::string(std::strerror(EWOULDBLOCK)) + ": '" + path +
                                               "' (another process holds a lock on the file" + what +
                                               "; it was left as it was)");
    core::interruptible_sleep(0.02, check);
  }
}

[[noreturn]] void left_incomplete(int err, const std::string& path, const std::string& kept) {
  std::string text = std::string(std::strerror(err)) + ": '" + path + "' (written in place and left incomplete";
  if (!kept.empty()) text += "; its old content is kept in '" + kept + "' and goes back by the next write";
  throw core::SystemError(err, text + ")");
}

}  // namespace

int write_fully(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

void put_back_interrupted_rewrite(const std::string& path, const core::InterruptCheck& check) {
  const std::string target = resolve_links(path);
  core::UniqueFd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Most files have no backup: their changes take no lock, as ever, and a
  // program's own lock of the file stops nothing.
  if (!InPlaceBackup::left_behind(fd.get(), target)) return;
  FileSizeSignalHeld size_limit;
  lock(fd.get(), path, check, ", and the old content that a stopped rewrite kept aside must go back first");
  InPlaceBackup::restore_left_behind(fd.get(), target, path);
}

void rewrite_in_place(const std::string& target, const std::string& path, const std::string& data,
                      const core::InterruptCheck& check) {
  if (int err = injected_failure(FileOp::write, path)) throw os_error(err, path);
  FileSizeSignalHeld size_limit;
  // Read and write where allowed, so that the old content can be kept; a
  // file the writer may only write is rewritten all the same.
  bool readable = true;
  core::UniqueFd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd && errno == EACCES) {
    readable = false;
    fd.reset(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!fd) throw os_error(errno, path);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw os_error(errno, path);
  if (!S_ISREG(st.st_mode)) throw os_error(EINVAL, path);
  lock(fd.get(), path, check, "");

  std::optional<InPlaceBackup> backup;
  if (readable) {
    InPlaceBackup::restore_left_behind(fd.get(), target, path);
    backup.emplace(fd.get(), target, path, data);
  }
  off_t reached = 0;
  const int err = put_content(fd.get(), data, reached);
  if (err == 0) {
    if (backup) backup->remove();
    if (fd.close() != 0) throw os_error(errno, path);
    return;
  }
  if (!backup) left_incomplete(err, path, "");
  if (backup->restore(fd.get(), reached) != 0) left_incomplete(err, path, backup->location());
  backup->remove();
  throw os_error(err, path);
}

}  // namespace qv::files
