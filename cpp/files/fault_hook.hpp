#pragma once
// Refusals that a test running as root cannot provoke (a file that may not be
// removed, a folder that may not be listed): a test names an operation and a
// path, and the file layer's next such calls fail with the given errno as if
// the system had refused. Nothing is injected unless a test asks.
#include <string>

namespace qv::files {

enum class FileOp { unlink, rmdir, rename, mkdir, write, read, list, sync };

// `target` is a whole path or the last component of one; `err` an errno.
void inject_failure(FileOp op, const std::string& target, int err);
void clear_injected_failures();

// The errno to fail `op` on `path` with, or 0 to go ahead.
int injected_failure(FileOp op, const std::string& path);

FileOp file_op_from_name(const std::string& name);  // "unlink", "rmdir", ...

}  // namespace qv::files
