/*
 * Adds up file lengths during a tree walk; a file with several hard links in the tree counts once
 * per name.
 */
#include "files/folder_size.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "files/os_error.hpp"
#include "files/path_rules.hpp"
#include "files/tree_walk.hpp"

namespace qv::files {

std::uint64_t folder_size(const std::string& top, const core::InterruptCheck& check) {
  std::uint64_t total = 0;
  walk_tree(
      top,
      [&](const std::string& folder, int dir_fd, const std::vector<WalkEntry>& entries) {
        for (const auto& entry : entries) {
          if (entry.is_folder) continue;
          struct stat st{};
          // Flag 0 follows links, and the name is resolved against the open folder, not the full
          // path.
          if (::fstatat(dir_fd, entry.name.c_str(), &st, 0) != 0)
            throw os_error(errno, join(folder, entry.name));
          total += static_cast<std::uint64_t>(st.st_size);
        }
      },
      check);
  return total;
}

}  // namespace qv::files
