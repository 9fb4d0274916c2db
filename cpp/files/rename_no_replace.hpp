#pragma once
// A rename that never replaces what is already at the new name.
#include <string>

namespace qv::files {

// Renames `from` to `to`, failing with EEXIST (core::SystemError) when `to`
// exists. renameat2 RENAME_NOREPLACE where the file system has it; elsewhere
// link + unlink for files and a checked rename for folders.
void rename_no_replace(const std::string& from, const std::string& to);

}  // namespace qv::files
