#include "files/in_place_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/errors.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "files/fault_hook.hpp"
#include "files/os_error.hpp"

namespace qv::files {
namespace {

// The whole content put at the start of the file, and the file cut to it
// and flushed; the errno of the first step that failed, else 0.
int put_content(int fd, const std::string& data) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  if (int err = write_fully(fd, data.data(), data.size())) return err;
  if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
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

void rewrite_in_place(const std::string& target, const std::string& path, const std::string& data) {
  if (int err = injected_failure(FileOp::write, path)) throw os_error(err, path);
  // Read and write where allowed, so that a failed write can be undone; a
  // file the writer may only write is rewritten all the same.
  core::UniqueFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  std::optional<std::string> old;
  if (fd) {
    old = core::read_all(fd.get());
  } else if (errno == EACCES) {
    fd.reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  }
  if (!fd) throw os_error(errno, path);
  const int err = put_content(fd.get(), data);
  if (err == 0) {
    if (fd.close() != 0) throw os_error(errno, path);
    return;
  }
  if (old && put_content(fd.get(), *old) == 0) throw os_error(err, path);
  throw core::SystemError(err, std::string(std::strerror(err)) + ": '" + path +
                                   "' (written in place and left incomplete)");
}

}  // namespace qv::files
