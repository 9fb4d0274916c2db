#pragma once
// What a path names, links followed, the way the file commands test paths:
// a path that cannot be examined counts as missing.
#include <cstdint>
#include <string>

namespace qv::files {

enum class Kind { missing, file, folder, other };

Kind kind_of(const std::string& path);        // links followed
bool exists_as_entry(const std::string& path);  // the entry itself, a broken link included
bool is_link(const std::string& path);

const char* kind_name(Kind kind);  // "missing", "file", "folder", "other"

// Size in bytes of a regular file; core::Error "Invalid File Path" when the
// path names something else, core::SystemError when it cannot be examined.
std::uint64_t file_size(const std::string& path);

}  // namespace qv::files
