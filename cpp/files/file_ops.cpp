/*
 * Folders are made from the top down and removed from the bottom up. Making one recurses into the
 * missing parent before the folder itself; removing a tree empties each folder through its open
 * descriptor, then removes its name from the parent. Where injected_failure is consulted, a
 * nonzero errno from it is thrown in place of making the system call.
 */
#include "files/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.hpp"
#include "files/fault_hook.hpp"
#include "files/os_error.hpp"
#include "files/path_facts.hpp"
#include "files/path_rules.hpp"
#include "files/tree_walk.hpp"

namespace qv::files {
namespace {

void make_folder(const std::string& path) {
  if (int err = injected_failure(FileOp::mkdir, path)) throw os_error(err, path);
  if (::mkdir(path.c_str(), 0777) != 0) throw os_error(errno, path);
}

// Empties the folder open as `fd` (reached as `path`); links are removed as
// entries, never followed.
void remove_below(int fd, const std::string& path) {
  // Names are gathered in full before anything is removed, so the folder does not change under
  // readdir.
  std::vector<WalkEntry> entries;
  {
    if (int err = injected_failure(FileOp::list, path)) throw os_error(err, path);
    // closedir closes the descriptor its stream holds; the copy leaves `fd` open for the calls
    // below.
    const int dup_fd = ::dup(fd);
    if (dup_fd < 0) throw os_error(errno, path);
    DIR* dir = ::fdopendir(dup_fd);
    if (!dir) {
      ::close(dup_fd);
      throw os_error(errno, path);
    }
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared first and saved before closedir can change it.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back({name});
    }
    const int err = errno;
    ::closedir(dir);
    if (err) throw os_error(err, path);
  }
  for (const auto& entry : entries) {
    const std::string child = join(path, entry.name);
    struct stat st{};
    if (::fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw os_error(errno, child);
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if a link has replaced the folder since fstatat.
      core::UniqueFd sub(
          ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) throw os_error(errno, child);
      remove_below(sub.get(), child);
      if (int err = injected_failure(FileOp::rmdir, child)) throw os_error(err, child);
      if (::unlinkat(fd, entry.name.c_str(), AT_REMOVEDIR) != 0) throw os_error(errno, child);
    } else {
      if (int err = injected_failure(FileOp::unlink, child)) throw os_error(err, child);
      if (::unlinkat(fd, entry.name.c_str(), 0) != 0) throw os_error(errno, child);
    }
  }
}

}  // namespace

void create_folders(const std::string& path, bool exist_ok) {
  require_no_nul(path);
  auto parts = split(path);
  // "a/b/" splits into "a/b" and an empty name; the second split gives "a" and "b".
  if (parts.second.empty()) parts = split(parts.first);
  const std::string& head = parts.first;
  const std::string& tail = parts.second;
  if (!head.empty() && !tail.empty() && kind_of(head) == Kind::missing) {
    try {
      create_folders(head, true);
    } catch (const core::SystemError& e) {
      if (e.code() != EEXIST) throw;  // made by someone else meanwhile
    }
    // For "a/b/." the recursion has already made "a/b", and mkdir on "a/b/." would fail.
    if (tail == ".") return;
  }
  try {
    make_folder(path);
  } catch (const core::SystemError&) {
    // Looking after the failure lets a folder made by another process meanwhile count as success.
    if (!exist_ok || kind_of(path) != Kind::folder) throw;
  }
}

void delete_file(const std::string& path) {
  require_no_nul(path);
  if (int err = injected_failure(FileOp::unlink, path)) throw os_error(err, path);
  if (::unlink(path.c_str()) != 0) throw os_error(errno, path);
}

void delete_tree(const std::string& path) {
  require_no_nul(path);
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) throw os_error(errno, path);
  if (S_ISLNK(st.st_mode)) throw core::SystemError(ENOTDIR, "Cannot call rmtree on a symbolic link");
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw os_error(errno, path);
  remove_below(fd.get(), path);
  fd.reset();
  if (int err = injected_failure(FileOp::rmdir, path)) throw os_error(err, path);
  if (::rmdir(path.c_str()) != 0) throw os_error(errno, path);
}

}  // namespace qv::files
