#include "files/tree_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/unique_fd.hpp"
#include "files/fault_hook.hpp"
#include "files/os_error.hpp"
#include "files/path_rules.hpp"

namespace qv::files {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Opens and reads a folder, by its name in the open folder `parent_fd` when
// that is given (one look-up instead of the whole path's), else by `path`;
// the descriptor stays open for the caller's look-ups relative to it. False
// with errno set when it cannot be listed.
bool read_folder(const std::string& path, int parent_fd, const char* name, core::UniqueFd& fd,
                 std::vector<WalkEntry>& entries) {
  if (int err = injected_failure(FileOp::list, path)) {
    errno = err;
    return false;
  }
  fd.reset(parent_fd >= 0 ? ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                          : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  const int dup_fd = ::dup(fd.get());
  if (dup_fd < 0) return false;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dup_fd));
  if (!dir) {
    ::close(dup_fd);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    WalkEntry& entry = entries.emplace_back();
    entry.name = name;
    unsigned char type = e->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(fd.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.is_link = S_ISLNK(st.st_mode);
        if (entry.is_link && ::fstatat(fd.get(), e->d_name, &st, 0) != 0) st.st_mode = 0;
        entry.is_folder = S_ISDIR(st.st_mode);
        entry.is_file = S_ISREG(st.st_mode);
      }
    } else {
      entry.is_folder = type == DT_DIR;
      entry.is_file = type == DT_REG;
    }
    errno = 0;
  }
  return errno == 0;
}

// Folders deeper than this are opened by their whole path, so a very deep
// tree never runs out of descriptors.
constexpr unsigned kHeldLevels = 128;

void walk_folder(const std::string& path, int parent_fd, const char* name, unsigned depth,
                 const WalkVisitor& visit, const core::InterruptCheck& check, unsigned& visited) {
  if (check && ++visited % 64 == 0) check();
  std::vector<WalkEntry> entries;
  core::UniqueFd fd;
  if (!read_folder(path, parent_fd, name, fd, entries)) return;
  visit(path, fd.get(), entries);
  if (depth >= kHeldLevels) fd.reset();
  for (const auto& entry : entries) {
    if (entry.is_folder && !entry.is_link)
      walk_folder(join(path, entry.name), fd.get(), entry.name.c_str(), depth + 1, visit, check, visited);
  }
}

}  // namespace

void walk_tree(const std::string& top, const WalkVisitor& visit, const core::InterruptCheck& check) {
  if (top.find('\0') != std::string::npos) return;
  unsigned visited = 0;
  walk_folder(top, -1, nullptr, 0, visit, check, visited);
}

std::vector<WalkEntry> list_entries(const std::string& folder) {
  require_no_nul(folder);
  core::UniqueFd fd;
  std::vector<WalkEntry> entries;
  if (!read_folder(folder, -1, nullptr, fd, entries)) throw os_error(errno, folder);
  return entries;
}

}  // namespace qv::files
