#pragma once
// Writing a file's new content into the file itself rather than into a new
// file renamed over it: for a file the writer may write but may not replace
// as it is (a folder closed to the writer, an owner or group that a new file
// could not have).
#include <cstddef>
#include <string>

#include "core/interrupt.hpp"

namespace qv::files {

// Puts `data` in place of the content of the regular file `target`: the new
// bytes over the old from the start, the length cut to theirs, then flushed
// to the disk. Owner, group, mode and the file's other names stay.
//
// The old content is first copied to a backup on the disk (InPlaceBackup)
// and removed only once the new content is flushed: a write that fails
// (a full disk, the file size limit) puts the old bytes back, and a writer
// killed in the middle leaves the backup for the next rewrite of the file,
// which puts it back before it goes on while the file is still as that
// writer left it. Rewrites of one file take turns (an exclusive flock of it;
// `check` runs while one waits for another). A lock held by anyone for more
// than a few seconds fails the write with EWOULDBLOCK, the file untouched.
// Memory stays bounded whatever the file's size.
// A file the writer may write but not read cannot be kept aside: it is
// rewritten all the same, and a failure then says it was left incomplete.
// Errors are core::SystemError reading like any failed write of `path` (the
// name the caller used).
void rewrite_in_place(const std::string& target, const std::string& path, const std::string& data,
                      const core::InterruptCheck& check = {});

// Puts back the old content of the regular file at `path` (a link followed)
// where a rewrite in place was stopped and left it torn, before a command
// reads the file to change it or adds to it: what it read or added would
// otherwise stand on the torn content, and the backup would go once it
// writes. Nothing happens, and no lock is taken, where no backup of the file
// lies (a file that is missing, not this writer's to write, or whole). Where
// one does, the rewrite lock is waited for as a rewrite waits (`check` runs
// meanwhile); bytes added to the file since stay after the old content.
// core::SystemError when the old content cannot be put back (EIO, naming
// where it is kept, when the file has changed otherwise since), EWOULDBLOCK
// when the lock stays held.
void put_back_interrupted_rewrite(const std::string& path, const core::InterruptCheck& check = {});

// Writes all of `data` at the descriptor's offset; the errno of the first
// failed write, 0 once everything is written.
int write_fully(int fd, const char* data, std::size_t size);

}  // namespace qv::files
