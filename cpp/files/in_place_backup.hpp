#pragma once
// The old content of a file that is rewritten in place, kept on disk while
// the new bytes go over the old: a writer stopped in the middle (killed, a
// crash, a full disk) leaves it behind, and the next rewrite of that file
// puts it back before it goes on, while the file is still as the stopped
// writer left it.
//
// A backup lives beside its file where the folder takes it, else in the
// user's private folder $XDG_STATE_HOME/qvrpa/in-place-backups
// (~/.local/state/... made 0700); both names come from the file's identity
// (inode and birth time; beside the file ".qvrpa-INODE-BIRTH.qvbak", in the
// private folder "MACHINE-DEVICE-INODE-BIRTH.qvbak"), so that any name or
// link of the file finds it. For a backup beside the file, the private folder
// also holds a symbolic link to it ("MACHINE-DEVICE-INODE-BIRTH.qvbak-beside"),
// which the file's names in other folders follow. The layout is in
// in_place_record.hpp. A backup is used only when the current user owns it,
// it is a regular file (never followed through a link) of mode 0600 with one
// name, and its record names the very file being written: one planted by
// another user in a shared folder is left alone. Restoring copies the bytes
// back into the file, so a backup on another file system serves as well as
// one beside the file.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace qv::files {

class InPlaceBackup {
 public:
  // Whether a backup of the regular file open as `fd` (found at `target`)
  // lies where a writer leaves one. Looked for without any lock: its writer
  // may still be at work.
  static bool left_behind(int fd, const std::string& target);

  // Puts back, into the regular file open for reading and writing as `fd`
  // (found at `target`, named `path` by the caller), the old content that a
  // stopped writer left a backup of, then removes that backup. Bytes added
  // to the file after what the writer left stay after the old content. A
  // backup is removed only once it went back: where the file has changed
  // otherwise since that writer stopped, or cannot be told from such a file,
  // the backup gets a name that says it was not put back
  // ("NAME.not-put-back.qvbak") and core::SystemError (EIO) names it, the
  // file untouched. The caller holds the rewrite lock on the file (an
  // exclusive flock of it): a backup met under that lock is one whose writer
  // has gone. core::SystemError too when the old content cannot be put back:
  // the backup then stays and the file is not to be written.
  static void restore_left_behind(int fd, const std::string& target, const std::string& path);

  // Copies the content of the file open as `fd` into a new backup, with the
  // page digests of `data`, the content the file is about to get; flushed to
  // the disk with its name before it returns. core::SystemError naming
  // `path` when no place takes it (a full disk, no folder to keep it in).
  InPlaceBackup(int fd, const std::string& target, const std::string& path, std::string_view data);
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
  core::UniqueFd pointer_folder_fd_;
  std::string pointer_name_;
};

}  // namespace qv::files
