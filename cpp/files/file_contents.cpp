#include "files/file_contents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "files/fault_hook.hpp"
#include "files/in_place_write.hpp"
#include "files/os_error.hpp"
#include "files/size_limit_signal.hpp"
#include "files/temporary_file.hpp"

namespace qv::files {

std::string read_file(const std::string& path) {
  require_no_nul(path);
  if (int err = injected_failure(FileOp::read, path)) throw os_error(err, path);
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw os_error(errno, path);
  struct stat st{};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) throw os_error(EISDIR, path);
  auto data = core::read_all(fd.get());
  if (!data) throw os_error(errno ? errno : EIO, path);
  return std::move(*data);
}

void replace_file(const std::string& path, const std::string& data, const core::InterruptCheck& check) {
  require_no_nul(path);
  if (path.empty()) throw os_error(ENOENT, path);
  FileSizeSignalHeld size_limit;
  const std::string target = resolve_links(path);
  struct stat old{};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) throw os_error(EISDIR, path);
  if (existed && !S_ISREG(old.st_mode)) {
    // A device or a pipe cannot be replaced: write into it, as opening would.
    if (int err = injected_failure(FileOp::write, path)) throw os_error(err, path);
    core::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) throw os_error(errno, path);
    if (int err = write_fully(fd.get(), data.data(), data.size())) throw os_error(err, path);
    return;
  }
  std::optional<TemporaryFile> out;
  try {
    out.emplace(target);
  } catch (const core::SystemError& e) {
    // A folder closed to the writer whose file is open to it: the file
    // itself takes the new content.
    if (!existed || (e.code() != EACCES && e.code() != EPERM)) throw;
    rewrite_in_place(target, path, data, check);
    return;
  }
  if (existed) {
    // Only root may give a file away, and a group member may not give it to
    // a group of its own: a file that the new one cannot stand in for as the
    // same owner's takes the new content itself.
    if (::fchown(out->fd(), old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM) throw os_error(errno, path);
      out.reset();
      rewrite_in_place(target, path, data, check);
      return;
    }
    // After the owner: a change of owner drops the set-id bits.
    if (::fchmod(out->fd(), old.st_mode & 07777) != 0) throw os_error(errno, path);
  }
  out->write(data.data(), data.size());
  out->commit(true, existed);
}

void append_file(const std::string& path, const std::string& data, std::size_t bom_length, mode_t mode,
                 const core::InterruptCheck& check) {
  require_no_nul(path);
  if (int err = injected_failure(FileOp::write, path)) throw os_error(err, path);
  FileSizeSignalHeld size_limit;
  put_back_interrupted_rewrite(path, check);
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
  if (!fd) throw os_error(errno, path);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw os_error(errno, path);
  const std::size_t skip = st.st_size > 0 ? std::min(bom_length, data.size()) : 0;
  std::size_t done = skip;
  while (done < data.size()) {
    const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // Cut back only what this call added: a grown file whose length is not
      // ours alone has another writer's lines in it too.
      struct stat now{};
      if (S_ISREG(st.st_mode) && ::fstat(fd.get(), &now) == 0 &&
          now.st_size == st.st_size + static_cast<off_t>(done - skip))
        (void)::ftruncate(fd.get(), st.st_size);
      throw os_error(err, path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fd.close() != 0) throw os_error(errno, path);
}

}  // namespace qv::files
