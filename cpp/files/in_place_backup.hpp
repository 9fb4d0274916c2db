#pragma once
// The old content of a file that is rewritten in place, kept on disk while
// the new bytes go over the old: a writer stopped in the middle (killed, a
// crash, a full disk) leaves it behind, and the next rewrite of that file
// puts it back before it goes on.
//
// A backup lives beside its file (".NAME.qvbak") where the folder takes it,
// else in the user's private folder $XDG_STATE_HOME/qvrpa/in-place-backups
// (~/.local/state/... made 0700), named after the machine, the device, the
// inode and the birth time. It starts with a short text record (the file's device, inode,
// birth time and path, and the old length) before the old bytes. A backup is
// used only when the current user owns it, it is a regular file (never
// followed through a link) of mode 0600 with one name, and its record names
// the very file being written: one planted by another user in a shared
// folder is left alone. Restoring copies the bytes back into the file, so a
// backup on another file system serves as well as one beside the file.
//
// Every call here expects the caller to hold the rewrite lock on the file
// (an exclusive flock of it): a backup met under that lock is one whose
// writer has gone.
#include <sys/types.h>

#include <string>

#include "core/unique_fd.hpp"

namespace qv::files {

class InPlaceBackup {
 public:
  // Puts back, into the regular file open for reading and writing as `fd`
  // (found at `target`, named `path` by the caller), the old content that a
  // stopped writer left a backup of, then removes that backup.
  // core::SystemError when the old content cannot be put back: the backup
  // then stays and the file is not to be written.
  static void restore_left_behind(int fd, const std::string& target, const std::string& path);

  // Copies the content of the file open as `fd` into a new backup, flushed
  // to the disk with its name before it returns; `new_size`, the length the
  // file is about to get, tells whether the file's own file system has room
  // for both. core::SystemError naming `path` when no place takes it (a full
  // disk, no folder to keep it in).
  InPlaceBackup(int fd, const std::string& target, const std::string& path, off_t new_size);
  InPlaceBackup(const InPlaceBackup&) = delete;
  InPlaceBackup& operator=(const InPlaceBackup&) = delete;

  // Puts the old content back into `fd`: its first `changed` bytes (those a
  // failed rewrite may have reached) and its old length, flushed. The errno
  // of the first step that failed, else 0.
  int restore(int fd, off_t changed) const;

  // Removes the backup once the file's new content is on the disk.
  void remove();

  // Where the backup is, for error texts.
  std::string location() const;

 private:
  core::UniqueFd folder_fd_;
  std::string folder_;
  std::string name_;
  core::UniqueFd fd_;
  off_t header_ = 0;
  off_t size_ = 0;
};

}  // namespace qv::files
