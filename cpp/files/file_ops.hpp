#pragma once
// Making folders and removing files and folder trees.
#include <string>

namespace qv::files {

// Makes `path` with every missing folder above it (mode 0777 less the
// umask). With `exist_ok` false an existing `path` is an error (EEXIST).
// core::SystemError at the first folder that cannot be made; the folders
// made before it stay.
void create_folders(const std::string& path, bool exist_ok = false);

// Removes one directory entry: a file, or a link itself.
void delete_file(const std::string& path);

// Removes a folder and everything below it, depth first, never following a
// link (a link is removed, not what it points at). Refuses a link in place
// of the folder itself. Stops at the first entry that cannot be removed;
// what was removed before stays removed.
void delete_tree(const std::string& path);

}  // namespace qv::files
