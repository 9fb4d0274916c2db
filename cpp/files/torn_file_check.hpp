#pragma once
// What a file holds next to the backup that a stopped rewrite in place of it
// left: only where that tells how to put its old content back may the
// backup go back into it. A file changed otherwise (repaired by its owner,
// rewritten or cut through another of its names) keeps what it holds.
#include "files/in_place_record.hpp"

namespace qv::files {

struct SinceStop {
  enum class Kind {
    // Still as a stopped rewrite (or a stopped put-back of its backup) left
    // it: the old content goes back in its place.
    as_left,
    // As one left it up to `length`, with bytes added after them since (an
    // append through another name, a plain ">>"): the old content goes back
    // with those bytes after it.
    added_to,
    // Anything else, or a file that could be either of those with different
    // outcomes: no put-back is sound.
    changed,
  };
  Kind kind = Kind::changed;
  off_t length = 0;
};

// Judges the file open as `fd` against the backup open as `backup`,
// described by `record`, page by page: each page of what a rewrite left
// holds either its old bytes or the new bytes whose digest the backup holds,
// the old bytes after the new content's end; a power cut may leave the new
// pages written in any order. A rewrite leaves the file only at the lengths
// it passes through: cutting, the old length or the new one; growing, the
// old one, the new one or a page boundary between. A put-back that makes a
// cut file long again leaves zeros past the new content's end until it has
// copied the old bytes there. Bytes after such a length count as added only
// when the file up to it holds what a rewrite leaves, no longer length
// explains the file, and they differ from what a rewrite leaves within the
// page where they start. core::SystemError when either file cannot be read.
SinceStop since_stop(int fd, int backup, const BackupRecord& record);

}  // namespace qv::files
