#pragma once
// Whole-file reads, safe replacement and appends, as bytes: text encodings
// are the caller's business.
#include <sys/types.h>

#include <string>

#include "core/interrupt.hpp"

namespace qv::files {

// Everything in the file; core::SystemError when it cannot be read.
std::string read_file(const std::string& path);

// Replaces the content of the file at `path` (made when missing; a link is
// followed to the file it names) with `data`: written beside it and renamed
// over it, so a failed write leaves the old content whole. An existing file
// keeps its owner, group and permission bits: where a new file could not
// have them (a writer other than root, of the file's group) or where the
// folder takes no new file but the file may be written, the file itself is
// rewritten in place (rewrite_in_place), which keeps its other names too;
// `check` runs while that waits for another rewrite of the file.
void replace_file(const std::string& path, const std::string& data, const core::InterruptCheck& check = {});

// Adds `data` at the end of the file at `path` (made with `mode`, less the
// umask, when missing) in one write. The first `bom_length` bytes of `data`
// are left out when the file already has content: a byte-order mark belongs
// at the start only. A failed write cuts the file back to its old length.
// The old content that a stopped rewrite in place kept aside goes back first
// (put_back_interrupted_rewrite; `check` runs while that waits for a lock).
void append_file(const std::string& path, const std::string& data, std::size_t bom_length = 0,
                 mode_t mode = 0666, const core::InterruptCheck& check = {});

}  // namespace qv::files
