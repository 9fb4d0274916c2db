#pragma once
// Whether a file is still as a rewrite in place left it when it was stopped:
// only then may its backup go back into it. A file changed since (repaired
// by its owner, rewritten or added to through another of its names) keeps
// what it holds now.
#include "files/in_place_record.hpp"

namespace qv::files {

// Whether the file open as `fd` is, page by page, what a rewrite stopped at
// some point leaves: each page holds either its old bytes (kept in the
// backup open as `backup`, described by `record`) or the new bytes whose
// digest the backup holds, with the old bytes after the new content's end;
// its length lies between the old and the new one. A power cut may leave the
// new pages written in any order: that passes too. core::SystemError when
// either file cannot be read.
bool as_left_by_stopped_rewrite(int fd, int backup, const BackupRecord& record);

}  // namespace qv::files
