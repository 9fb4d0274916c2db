#pragma once
// Copies between two open files with bounded memory, whatever their size.
#include <sys/types.h>

namespace qv::files {

struct CopyResult {
  off_t copied = 0;      // bytes of the source span done, holes included
  int err = 0;           // the errno that stopped the copy, 0 when done
  bool reading = false;  // whether reading the source failed (else writing)
};

// Copies the bytes of `from` starting at `from_at` (`length` of them, or up
// to its end when `length` is negative) into `to` at `to_at`: in the kernel
// where it can (copy_file_range), else through one fixed buffer. The file
// offsets of both stay where they were (a pipe is read in order). Holes of the source are skipped
// where `to` holds nothing yet (`to_blank`: they stay holes) and are made
// zeros otherwise; `to` is made long enough to end where the copied span ends.
CopyResult copy_span(int from, off_t from_at, int to, off_t to_at, off_t length, bool to_blank);

}  // namespace qv::files
