#pragma once
// Writing a file's new content into the file itself rather than into a new
// file renamed over it: for a file the writer may write but may not replace
// as it is (a folder closed to the writer, an owner or group that a new file
// could not have).
#include <string>

namespace qv::files {

// Puts `data` in place of the content of the regular file `target`: the new
// bytes over the old from the start, the length cut to theirs, then flushed
// to the disk. Owner, group, mode and the file's other names stay. A write
// that fails puts the old bytes back when they could be read first; the
// core::SystemError then reads like any failed write of `path` (the name the
// caller used), or says that the file was left incomplete.
void rewrite_in_place(const std::string& target, const std::string& path, const std::string& data);

// Writes all of `data` at the descriptor's offset; the errno of the first
// failed write, 0 once everything is written.
int write_fully(int fd, const char* data, std::size_t size);

}  // namespace qv::files
