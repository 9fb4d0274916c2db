#pragma once
// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose
// default action ends the process on the spot, in the middle of a rewrite.
// While a FileSizeSignalHeld lives, such a write only fails with EFBIG in
// this thread, whatever the process does with the signal: the writer can
// then put the old content back and report the error.
#include <signal.h>

namespace qv::files {

class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld();
  ~FileSizeSignalHeld();  // drops the signal that its writes raised
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t old_mask_;
  bool held_ = false;  // false when the caller blocked the signal already
};

}  // namespace qv::files
