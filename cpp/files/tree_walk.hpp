#pragma once
// A top-down walk of a folder tree: each folder, then the folders below it
// one after another in listing order. Links to folders are reported as
// folders but never entered; a folder that cannot be listed is skipped.
#include <functional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::files {

struct WalkEntry {
  std::string name;
  bool is_folder = false;  // links followed
  bool is_file = false;    // a regular file, links followed
  bool is_link = false;
};

// `folder` is the walked path as the caller gave it for the top and the
// join of its parent's path and its name below; `dir_fd` is open on it
// during the call. `check` runs now and then and may throw to end the walk.
using WalkVisitor =
    std::function<void(const std::string& folder, int dir_fd, const std::vector<WalkEntry>& entries)>;
void walk_tree(const std::string& top, const WalkVisitor& visit, const core::InterruptCheck& check = {});

// The entries of one folder in listing order, without "." and "..";
// core::SystemError when it cannot be listed.
std::vector<WalkEntry> list_entries(const std::string& folder);

}  // namespace qv::files
