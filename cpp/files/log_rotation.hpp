#pragma once
// The UI Automation log: rotation at start-up and appended lines.
#include <cstdint>
#include <string>

namespace qv::files {

// When `path` is a file larger than `limit` bytes, renames it to
// `path + "." + stamp` without ever replacing an existing file
// (renameat2 RENAME_NOREPLACE) and creates an empty file of the old name.
// Answers whether it rotated; raises core::SystemError on a failed step.
bool rotate_log(const std::string& path, std::uintmax_t limit, const std::string& stamp);

// Appends `line` and a line end to `path` (created 0644 when missing) in one
// write, so lines from several threads or processes never interleave; a
// failed write leaves the log as it was (files::append_file).
void append_line(const std::string& path, const std::string& line);

}  // namespace qv::files
