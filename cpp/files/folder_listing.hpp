#pragma once
// One folder's files, sub-folders or both, as names or as full paths.
#include <string>
#include <vector>

namespace qv::files {

enum class Listing { files_and_folders, files, folders };

// The entries of `folder` of the kinds asked for, in listing order; kinds
// follow links, so a broken link is neither. Full paths are `folder`, "/"
// and the name as plain text (the root "/" adds no second slash). Empty when
// `folder` is no folder; core::SystemError when it cannot be listed.
std::vector<std::string> list_folder(const std::string& folder, Listing which, bool with_path);

Listing listing_from_name(const std::string& name);  // "fileandfolder", "file", "folder"

}  // namespace qv::files
